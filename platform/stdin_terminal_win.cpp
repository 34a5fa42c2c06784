/*
 * On Windows the C runtime's _isatty is asked about stdin's descriptor, and any nonzero result
 * means a console.
 */
#include "platform/stdin_terminal.h"

#include <io.h>
#include <stdio.h>

namespace platform {

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

}  // namespace platform
