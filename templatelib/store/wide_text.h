// Conversions between the store's narrow text and the wide text of the
// archive component's interface (tStrCpy with room for the whole text).
// Pure functions; thread-safe as far as the C runtime's conversions are.
#pragma once

#include <string>

namespace store {

std::wstring Widen(const char* text);
std::string Narrow(const wchar_t* text);

}  // namespace store
