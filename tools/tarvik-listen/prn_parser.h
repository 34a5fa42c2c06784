// Reading a parameter definition file (.prn) for the receiver: one line per
// parameter, "NUMBER NAME RATE TYPE [TAIL]", fields separated by blanks,
// where TAIL is "DataSize = N" for blobs or "SystemParamType = ..." for the
// two time words. A name may be empty or hold blanks: the number is the
// first field and the rate and type are the last two before the tail.
// Lines end in LF or CR LF. Outside text: every line is checked and a
// malformed one is reported with its line number, never trusted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace listen {

struct ParameterDefinition {
  uint32_t number = 0;
  std::string name;
  std::string rate;
  int type = 0;          // 0 int, 1 discrete, 2 float, 5 double, 7 blob, ...
  int64_t dataSize = -1; // from "DataSize = N"; -1 when absent
  std::string systemType;  // "MajorTime" / "MinorTime" for the time words
};

using ParameterTable = std::map<uint32_t, ParameterDefinition>;

// Parses the whole text into `table`. False with `error` ("line 4: ...")
// at the first malformed line or repeated number. Blank lines are skipped.
bool ParsePrnText(std::string_view text, ParameterTable& table, std::string& error);

// Reads and parses a file.
bool LoadPrnFile(const std::string& path, ParameterTable& table, std::string& error);

// The value size a parameter must have in a frame, or -1 when the type has
// no fixed size that the stream uses (a blob without DataSize).
int64_t ExpectedValueSize(const ParameterDefinition& definition);

}  // namespace listen
