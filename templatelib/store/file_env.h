// The file operations of configuration saves are the platform's one
// file-writing path (platform/output_file.h); the table store names them
// here so that its callers and tests can hand in an environment of their
// own (a test seam that makes any write, flush, close or rename fail).
#pragma once

#include "platform/output_file.h"

namespace store {

using platform::FileEnv;
using platform::WritableFile;

}  // namespace store
