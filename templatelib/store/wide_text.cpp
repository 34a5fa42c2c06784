/*
 * Converts whole texts between narrow and wide form through tStrCpy; a null input or any result
 * other than kS_OK gives an empty string.
 */
#include "templatelib/store/wide_text.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <vector>

#include "templatelib/core/tstring.h"

namespace store {

std::wstring Widen(const char* text) {
  if (text == nullptr) return std::wstring();
  std::vector<wchar_t> buffer(std::strlen(text) + 1);
  if (tStrCpy(buffer.data(), text, static_cast<int32_t>(buffer.size())) != kS_OK) return std::wstring();
  return std::wstring(buffer.data());
}

std::string Narrow(const wchar_t* text) {
  if (text == nullptr) return std::string();
  // MB_LEN_MAX bytes for each wide character plus the terminator: three wide characters get 3 *
  // MB_LEN_MAX + 1 bytes.
  std::vector<char> buffer(std::wcslen(text) * MB_LEN_MAX + 1);
  if (tStrCpy(buffer.data(), text, static_cast<int32_t>(buffer.size())) != kS_OK) return std::string();
  return std::string(buffer.data());
}

}  // namespace store
