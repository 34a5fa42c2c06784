// The variable file "XPlaneVarFile.csv": the user's list of simulator
// variables to stream, one per line, six comma-separated columns
// (XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units) after a
// header line that is never interpreted. There is no quoting: every comma
// separates columns, and columns keep their surrounding blanks. Lines may be
// of any length and end in LF, CR LF or a lone CR.
//
// Only a regular file of at most kMaxVariableFileBytes is read (never a
// folder, FIFO, device or a link someone else placed there; see
// platform::OpenRegularFile). When the name holds nothing, the default file
// is written the way every file of ours is (platform::WriteFileReplacing: a
// link that leads nowhere is replaced, never followed).
//
// Loading builds a variable table (catalogue/variable_table.h) and binds
// every entry to the simulator with XPLMFindDataRef. Simulator thread only,
// during start-up, before any reader of the table exists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/variable_table.h"
#include "status/status_sink.h"
#include "templatelib/core/status.h"

namespace platform {
class FileEnv;
}

// Largest variable file read: 64 MB, far above 100,000 variables.
inline constexpr int64_t kMaxVariableFileBytes = int64_t{64} * 1024 * 1024;

// What loading found at the variable file's name.
enum class VariableFileOutcome {
  kRead,        // the file was read: the table lists its variables
  kCreated,     // there was none: the default file was written and read
  kNotCreated,  // there was none, and the default file could not be written
  kUnreadable,  // the name holds something that could not be read (or memory
                // ran out): the list of variables is unknown
};

// Writes the default file (header and twelve position and attitude
// variables) at `path` when the name holds nothing, then reads the file into
// `table` (any earlier content is released first). Returns kS_OK; kE_FAIL
// when the file can neither be found nor created or cannot be read (the
// table is then empty); kE_POINTER when the table cannot be allocated. A
// file that exists but cannot be read is never overwritten; a line posted
// to `status` names it and the reason. `outcome` (optional) tells which case
// it was; `env` (null: the real file system) serves the default file's
// writing.
HResult LoadVariableFile(const std::string& path, tVariableTable& table, tStatusSink& status,
                         VariableFileOutcome* outcome = nullptr, platform::FileEnv* env = nullptr);

// Builds `table` from the text of a variable file (both passes, column
// splitting, binding and type selection). Releases its earlier content
// first. Returns kS_OK, or kE_POINTER when memory runs out (table empty).
HResult BuildVariableTable(std::string_view fileText, tVariableTable& table);

// The default file's content, lines ending in CR LF.
std::string DefaultVariableFileText();
