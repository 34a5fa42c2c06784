// Word scanning for the configuration reader. White space is the C-locale
// set: blank, tab, line feed, vertical tab, form feed, carriage return.
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <cstring>

namespace store {

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// The end of the word starting at `p` (p itself when none starts there).
inline const char* SkipWord(const char* p) {
  while (*p != '\0' && !IsSpace(*p)) ++p;
  return p;
}

inline bool EqualsNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// Why a line with a carriage return before its last non-white character
// (a line end of another system, a lone CR, that the reader does not take)
// stops the reading (LineSource tells such lines).
inline constexpr const char* kInnerCarriageReturn =
    "a carriage return inside the line (a line end of another system?)";

// Why a line holding a NUL byte (a damaged file: a block of zeros left by a
// crash, a binary file) stops the reading: a text of the tree ends at the
// NUL, so the rest of the line would be lost when the tree is saved.
inline constexpr const char* kNulByte = "a NUL byte inside the line (a damaged file?)";

}  // namespace store
