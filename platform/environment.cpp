#include "platform/environment.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

bool GetEnvironment(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  value = v;
  return true;
}

bool SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  // The C runtime keeps its own copy of the environment; keep both in step.
  std::string entry = std::string(name) + "=" + (value != nullptr ? value : "");
  bool ok = _putenv(entry.c_str()) == 0;
  SetEnvironmentVariableA(name, value);
  return ok;
#else
  return value != nullptr ? setenv(name, value, 1) == 0 : unsetenv(name) == 0;
#endif
}

std::string ExpandEnvironment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out.push_back(text[i++]);
      continue;
    }
    size_t close = text.find('%', i + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    std::string name(text.substr(i + 1, close - i - 1));
    std::string value;
    if (!name.empty() && GetEnvironment(name.c_str(), value)) {
      out += value;
      i = close + 1;
    } else {
      // Left as written; the closing '%' may open the next reference.
      out.append(text.substr(i, close - i));
      i = close;
    }
  }
  return out;
}

}  // namespace platform
