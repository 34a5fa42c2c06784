// Row keys that the query engine makes up for rows it adds:
// "<counter>-<time>@<host>-<process id>", for example
// "0-MonMar209:05:032015@fieldpc-4412".
//
//   counter  unsigned decimal; 0 for the first key of the process, one more
//            for every further key (wraps after 2^32 - 1)
//   time     the current local time as ctime text with every white-space
//            character removed
//   host     the machine's host name (at most 499 bytes; blanks and control
//            characters become '_', so that the key stays one word), or
//            "noHostName" until it could be looked up; once found it is kept
//   process  the process id, decimal
//
// Thread-safe: one process-wide mutex serialises the whole operation, so
// keys are unique across threads and engines.
#pragma once

#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

// Fills `key` with a new key. kS_OK, or kE_OUTOFMEMORY when `key` cannot
// hold it.
HResult NewRowKey(tString& key);
