// The parameter definition file "BrevXPlane.prn": for every parameter number
// of the stream, its name, nominal rate, data type code and, for blobs, the
// byte size. Numbers 1 and 2 are the two halves of the time stamp; entry i
// of the variable table follows as number i + 3 when it resolved, so a skipped
// entry leaves the same gap in the file as in the stream. Lines end in
// CR LF on every system.
//
// Simulator thread only, during start-up, after LoadVariableFile.
#pragma once

#include <string>

#include "catalogue/variable_table.h"
#include "status/status_sink.h"
#include "templatelib/core/status.h"

namespace platform {
class FileEnv;
}

// Writes the file for `table` at `path`, in place of any earlier one
// (platform::WriteFileReplacing: a new file beside it renamed over the name,
// so a link at the name is replaced, never followed, and a failed write
// leaves the old file), and posts "Created PRN File: %s" to `status`, or
// posts "Error - Creating PRN File: %s" and returns kE_FAIL when the file
// cannot be created, written, flushed or renamed. `env` (null: the real file
// system) is a test seam.
HResult WritePrnFile(const std::string& path, const tVariableTable& table, tStatusSink& status,
                     platform::FileEnv* env = nullptr);

// The file's content for `table`.
std::string PrnFileText(const tVariableTable& table);
