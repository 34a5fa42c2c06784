// Whether standard input is an interactive terminal (console), so that a
// command-line tool can decide between a prompt and reading a stream.
#pragma once

namespace platform {

bool StdinIsTerminal();

}  // namespace platform
