#include "templatelib/store/line_source.h"

#include <cstring>

LineSource::LineSource(char* text, size_t size, const char* failure)
    : next_(text), limit_(text + size), hasNul_(std::memchr(text, '\0', size) != nullptr), failure_(failure) {
  if (failure_ != nullptr) {
    // Only what ends in a line feed was read whole.
    while (limit_ > text && limit_[-1] != '\n') --limit_;
  }
}

bool LineSource::Next(char*& start, char*& end) {
  if (next_ >= limit_) return false;
  start = next_;
  char* lineFeed = static_cast<char*>(std::memchr(next_, '\n', static_cast<size_t>(limit_ - next_)));
  char* lineEnd = lineFeed != nullptr ? lineFeed : limit_;
  end = lineEnd;
  if (hasNul_) {
    char* nul = static_cast<char*>(std::memchr(start, '\0', static_cast<size_t>(lineEnd - start)));
    if (nul != nullptr) end = nul;
  }
  next_ = lineFeed != nullptr ? lineFeed + 1 : limit_;
  ++lineNumber_;
  return true;
}
