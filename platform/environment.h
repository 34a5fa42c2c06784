// Environment expansion with the Windows rule: every %NAME% whose variable is
// defined is replaced by its value; an undefined %NAME% (and a lone '%')
// stays exactly as written. Thread-safe as far as the C runtime's getenv is.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string ExpandEnvironment(std::string_view text);

// The value of an environment variable; false when it is not defined.
bool GetEnvironment(const char* name, std::string& value);

// Sets (or, with a null value, removes) a variable of this process's
// environment. Not thread-safe with respect to concurrent readers.
bool SetEnvironment(const char* name, const char* value);

}  // namespace platform
