// Writes the ground station's configuration file at start-up, in two
// stages:
//   1. only when the file does not exist: the built-in template with the
//      layout (desktop, user, analysis window, nine strip charts);
//   2. every start: load the file, replace the plug-in's own parameter rows
//      (group "_BrevManaged_") by rows built from the variable table, and
//      save it.
// Every outcome is reported as a status line.
// Only the managed rows of ParameterDefaults and the managed row of
// ParameterDefaultsState change on later starts; whatever the ground
// station or its operator changed elsewhere stays.
//
// Safety of the user's file:
//   - a file that exists is never replaced by a new one, also when it cannot
//     be read (a folder, FIFO or device at its name, a link someone else
//     placed, a file beyond the size limit); a file that does not load, or
//     whose reading stopped before its end (a damaged file), is left exactly
//     as it is, with its backup, and the simulator's log names the file, the
//     line and the reason;
//   - a new file appears complete or not at all (the template is prepared
//     beside it and the finished configuration saved over the name);
//   - before an existing file is saved over, its previous content is kept
//     as "<file>.bak" beside it (one generation), so the backup is always
//     the last file that loaded completely; if that backup cannot be
//     written, the file is not touched;
//   - every file is written through platform::WriteFileReplacing: a link at
//     a name is replaced, never followed; a scratch name held by someone
//     else is replaced by a unique one, and the log says so.
//
// Thread-safety: start-up only (the simulator thread), before the listener
// starts; nothing else may use the table store meanwhile. The backup copy
// runs on a thread of its own while the rows are made (it touches no
// table), and the save waits for it.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/variable_table.h"
#include "status/status_sink.h"
#include "templatelib/core/status.h"

namespace platform {
class FileEnv;
}

namespace configgen {

// The backup kept of `path` before it is saved over.
std::string BackupPathOf(const std::string& path);

// What one generation did.
struct GenerationReport {
  bool created = false;         // the first stage wrote a new file
  bool loaded = false;          // the file loaded for the second stage
  bool backedUp = false;        // the previous content went to the backup
  bool saved = false;           // the second stage saved the file
  int32_t damagedAtLine = 0;    // the file's reading stopped at this line (0: it did not)
  int64_t parameterRows = 0;    // managed rows written
};

// Generates the configuration file at `path` (the first stage only when
// nothing is there) for the `count` entries of `table`, posting what it did
// to `status`. kS_OK, or kE_FAIL when the file could not be loaded, backed
// up or saved. `env` (null: the real file system) serves every file
// written; the backup is written on a thread of the generation's own while
// the new rows are made, so `env` is used from two threads, one at a time.
HResult GenerateConfigurationFile(const std::string& path, const VariableEntry* table, int32_t count,
                                  tStatusSink& status, GenerationReport* report = nullptr,
                                  platform::FileEnv* env = nullptr);

}  // namespace configgen
