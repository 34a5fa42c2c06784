// The variable file "XPlaneVarFile.csv": the user's list of simulator
// variables to stream, one per line, six comma-separated columns
// (XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units) after a
// header line that is never interpreted. There is no quoting: every comma
// separates columns, and columns keep their surrounding blanks. Lines may be
// of any length and end in LF or CR LF.
//
// Loading builds VariableTable (catalogue/variable_table.h) and binds every
// entry to the simulator with XPLMFindDataRef. Simulator thread only, during
// start-up, before any reader of the table exists.
#pragma once

#include <string>
#include <string_view>

#include "templatelib/core/status.h"

// Writes the default file (header and twelve position and attitude
// variables) when the file does not exist, then reads it into a fresh
// VariableTable (any earlier table is released first). Returns kS_OK;
// kE_FAIL when the file can neither be found nor created or cannot be read
// (the table is then empty); kE_POINTER when the table cannot be allocated.
// An existing file that cannot be read is never overwritten.
HResult LoadVariableFile();

// Builds VariableTable from the text of a variable file (both passes,
// column splitting, binding and type selection). Releases any earlier table
// first. Returns kS_OK, or kE_POINTER when memory runs out (table empty).
HResult BuildVariableTable(std::string_view fileText);

// The default file's content, lines ending in CR LF.
std::string DefaultVariableFileText();
