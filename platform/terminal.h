// Facts about the standard streams of a command-line tool.
#pragma once

namespace platform {

// True when standard output is an interactive terminal (console).
bool StdoutIsTerminal();

// Lets the terminal interpret ANSI escape sequences (cursor moves, clearing)
// written to standard output. False when it cannot.
bool EnableTerminalEscapes();

}  // namespace platform
