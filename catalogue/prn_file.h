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

namespace platform {
class FileEnv;
}

// Writes the file in place of any earlier one (platform::WriteFileReplacing:
// a new file beside it renamed over the name, so a link at the name is
// replaced, never followed, and a failed write leaves the old file) and
// posts "Created PRN File: %s", or posts "Error - Creating PRN File: %s" and
// returns kE_FAIL when the file cannot be created, written, flushed or
// renamed. `env` (null: the real file system) is a test seam.
HResult WritePrnFile(platform::FileEnv* env = nullptr);

// The file's content for the current VariableTable.
std::string PrnFileText();
