// Stop requests from outside the process: Ctrl-C and SIGINT/SIGTERM on POSIX;
// Ctrl-C, Ctrl-Break and console close on Windows. A program installs the
// handlers once and polls StopRequested() from its main loop.
// Thread-safe: the flag is a lock-free atomic set by the handler.
#pragma once

namespace platform {

// Installs the handlers (idempotent). False when they could not be installed.
bool InstallStopRequestHandlers();

// True once a stop was requested.
bool StopRequested();

// The signal (POSIX) or console event (Windows) number that requested the
// stop, or 0 when none was requested.
int StopRequestNumber();

}  // namespace platform
