// The --datarefs file: extra datarefs with constant or linearly moving
// values, so that tests can predict every value a plug-in reads.
//
//   # comment                    (lines starting with '#'; blank lines skipped)
//   NAME TYPE VALUES [ramp RATES]
//
// TYPE is int, float, double, intarray, floatarray or data, or several joined
// by '+' (int+float), or ifd (= int+float+double). VALUES is a comma-separated
// list of numbers (C syntax, so 0x41 works), where N*V stands for N copies of
// V and a lone '-' is the empty list; for data it may also be a double-quoted
// text whose characters are the bytes (no escapes). A type set without an
// array or data kind takes exactly one value. RATES is one rate for every
// element or one per element: element i at simulated time t is
// VALUES[i] + RATES[i] * t.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "simhost/dataref_table.h"

namespace simhost {

// Parses `text` (the contents of `fileName`) and appends its definitions to
// *out. On the first bad line returns false with *error "FILE:LINE: reason"
// and leaves *out as it was.
bool ParseDataRefText(std::string_view text, const std::string& fileName, std::vector<DataRefDef>* out,
                      std::string* error);

// Reads and parses a file.
bool LoadDataRefFile(const std::string& path, std::vector<DataRefDef>* out, std::string* error);

// Parses a type set ("int+float", "ifd", ...); 0 when it is not one.
XPLMDataTypeID ParseTypeSet(std::string_view text);

}  // namespace simhost
