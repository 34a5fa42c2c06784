// The parameter definition file "BrevXPlane.prn": for every parameter number
// of the stream, its name, nominal rate, data type code and, for blobs, the
// byte size. Numbers 1 and 2 are the two halves of the time stamp; entry i
// of VariableTable follows as number i + 3 when it resolved, so a skipped
// entry leaves the same gap in the file as in the stream. Lines end in
// CR LF on every system.
//
// Simulator thread only, during start-up, after LoadVariableFile.
#pragma once

#include <string>

#include "templatelib/core/status.h"

// Writes the file over any earlier one and posts "Created PRN File: %s", or
// posts "Error - Creating PRN File: %s" and returns kE_FAIL when the file
// cannot be opened, written or closed.
HResult WritePrnFile();

// The file's content for the current VariableTable.
std::string PrnFileText();
