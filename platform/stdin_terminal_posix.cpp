/*
 * Asks isatty about the standard input descriptor; only a return of exactly 1 counts as a
 * terminal.
 */
#include "platform/stdin_terminal.h"

#include <unistd.h>

namespace platform {

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

}  // namespace platform
