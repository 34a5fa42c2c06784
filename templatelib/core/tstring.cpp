/*
 * Implements tString, which either owns a malloc'd buffer or borrows one (borrowed_), where
 * capacity_ is the number of usable bytes. Only an owned buffer is ever freed. Growth goes through
 * Grow, which doubles and keeps the text, Reserve, which is exact and keeps the text, and
 * Reallocate, which discards the text. The file also holds free helpers on plain C texts:
 * comparing and searching without regard to case, reading delimited tokens and fields, trimming,
 * and converting between wide and narrow text.
 */
#include "templatelib/core/tstring.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "templatelib/core/debug_print.h"

namespace {


// Tests for the six C whitespace characters directly, so the result does not depend on the locale.
inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length of a text as a signed 32-bit count; texts are bounded by the
// 32-bit capacity of tString, so longer ones are refused by the callers.
inline int64_t TextLength(const char* text) { return static_cast<int64_t>(std::strlen(text)); }

}  // namespace

// An allocation failure is not reported here: Reallocate then leaves the string without a buffer.
tString::tString(const char* text) { Assign(text); }

tString::tString(const tString& other) { Assign(other); }

// The source is left with no buffer and not borrowed, so its destructor frees nothing.
tString::tString(tString&& other) noexcept
    : text_(other.text_), capacity_(other.capacity_), borrowed_(other.borrowed_) {
  other.text_ = nullptr;
  other.capacity_ = 0;
  other.borrowed_ = false;
}

tString& tString::operator=(const tString& other) {
  if (this != &other) Assign(other);
  return *this;
}

// The own buffer is freed before it is replaced; a borrowed one is simply dropped.
tString& tString::operator=(tString&& other) noexcept {
  if (this != &other) {
    FreeOwnBuffer();
    text_ = other.text_;
    capacity_ = other.capacity_;
    borrowed_ = other.borrowed_;
    other.text_ = nullptr;
    other.capacity_ = 0;
    other.borrowed_ = false;
  }
  return *this;
}

tString::~tString() { FreeOwnBuffer(); }

// Leaves text_ dangling; every caller overwrites text_ right after.
void tString::FreeOwnBuffer() {
  if (!borrowed_ && text_ != nullptr) std::free(text_);
}

// room becomes the capacity. A null text gives an empty string that is not borrowed.
void tString::Borrow(char* text, int32_t room) {
  FreeOwnBuffer();
  text_ = text;
  capacity_ = text != nullptr ? room : 0;
  borrowed_ = text != nullptr;
}

int32_t tString::Length() const { return text_ != nullptr ? static_cast<int32_t>(std::strlen(text_)) : 0; }

// The old contents are discarded. `bytes` is what malloc gets and `capacity` is what is recorded,
// so Assign's extra 8 bytes stay as slack beyond the recorded capacity.
bool tString::Reallocate(int32_t bytes, int32_t capacity) {
  FreeOwnBuffer();
  borrowed_ = false;
  text_ = static_cast<char*>(std::malloc(static_cast<size_t>(bytes)));
  if (text_ == nullptr) {
    capacity_ = 0;
    return false;
  }
  text_[0] = '\0';
  capacity_ = capacity;
  return true;
}

// Doubling example: capacity 40 and need 50 give 80, while need 100 gives 100. An empty string
// gets exactly `need`. The contents are copied, so a borrowed text turns into an owned copy.
HResult tString::Grow(int32_t need) {
  if (need <= capacity_ && text_ != nullptr) return kS_OK;
  int64_t target = capacity_ > 0 ? static_cast<int64_t>(capacity_) * 2 : 0;
  if (target < need) target = need;
  if (target > INT32_MAX) target = INT32_MAX;
  char* grown = static_cast<char*>(std::malloc(static_cast<size_t>(target)));
  if (grown == nullptr) return kE_OUTOFMEMORY;
  if (text_ != nullptr) {
    std::memcpy(grown, text_, std::strlen(text_) + 1);
  } else {
    grown[0] = '\0';
  }
  FreeOwnBuffer();
  borrowed_ = false;
  text_ = grown;
  capacity_ = static_cast<int32_t>(target);
  return kS_OK;
}

HResult tString::Assign(const char* source) {
  if (source == nullptr) {
    if (text_ != nullptr) text_[0] = '\0';
    return kS_OK;
  }
  // need counts the terminator. The limit leaves room for the 8 bytes Reallocate adds.
  int64_t need = TextLength(source) + 1;
  if (need > INT32_MAX - 8) return kE_OUTOFMEMORY;
  if (source >= text_ && text_ != nullptr && source < text_ + capacity_) {
    // Assigning a part of our own text: the buffer is big enough already.
    std::memmove(text_, source, static_cast<size_t>(need));
    return kS_OK;
  }
  // A large enough buffer is reused and overwritten in place, a borrowed one included.
  if (need > capacity_ || text_ == nullptr) {
    if (!Reallocate(static_cast<int32_t>(need + 8), static_cast<int32_t>(need))) return kE_OUTOFMEMORY;
  }
  std::memcpy(text_, source, static_cast<size_t>(need));
  return kS_OK;
}

HResult tString::Assign(const tString& source) {
  if (&source == this) return kS_OK;
  if (source.text_ == nullptr) {
    if (text_ != nullptr) text_[0] = '\0';
    return kS_OK;
  }
  return Assign(source.text_);
}

// INT32_MAX as the count means "up to the NUL".
HResult tString::Append(const char* text) {
  if (text == nullptr) return kS_OK;
  return Append(text, INT32_MAX);
}

// The bytes appended are the lesser of `count` and the text's length. Example: "xy" plus
// ("abcdef", 3) needs 2+3+1 = 6 bytes and gives "xyabc".
HResult tString::Append(const char* text, int32_t count) {
  if (text == nullptr || count <= 0) return kS_OK;
  size_t add = 0;
  while (add < static_cast<size_t>(count) && text[add] != '\0') ++add;
  int64_t have = Length();
  int64_t need = have + static_cast<int64_t>(add) + 1;
  if (need > INT32_MAX) return kE_OUTOFMEMORY;
  // `text` may point into our own buffer: remember its offset.
  std::ptrdiff_t inside = -1;
  // Grow may free the buffer that `text` points into, so the source is found again by its offset
  // afterwards.
  if (text_ != nullptr && text >= text_ && text < text_ + capacity_) inside = text - text_;
  HResult hr = Grow(static_cast<int32_t>(need));
  if (hr != kS_OK) return hr;
  const char* from = inside >= 0 ? text_ + inside : text;
  std::memmove(text_ + have, from, add);
  text_[have + static_cast<int64_t>(add)] = '\0';
  return kS_OK;
}

// Appending '\0' adds nothing, because Append stops at the NUL.
HResult tString::AppendChar(char c) {
  char one[2] = {c, '\0'};
  return Append(one, 1);
}

// Gives exactly the capacity asked for, without doubling; a request of 0 or less on a string
// without a buffer gets 1 byte.
HResult tString::Reserve(int32_t capacity) {
  if (capacity <= capacity_ && text_ != nullptr) return kS_OK;
  if (capacity <= 0) capacity = 1;
  if (capacity <= capacity_) capacity = capacity_;
  char* grown = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
  if (grown == nullptr) return kE_OUTOFMEMORY;
  if (text_ != nullptr) {
    std::memcpy(grown, text_, std::strlen(text_) + 1);
  } else {
    grown[0] = '\0';
  }
  FreeOwnBuffer();
  borrowed_ = false;
  text_ = grown;
  capacity_ = capacity;
  return kS_OK;
}

HResult tString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  HResult hr = FormatV(format, args);
  va_end(args);
  return hr;
}

// Formats into the current buffer first, which is at least 64 bytes. vsnprintf reports the full
// length, so one exact reallocation and a second pass always suffice. Each pass uses a fresh
// va_copy because a va_list can be consumed only once.
HResult tString::FormatV(const char* format, va_list args) {
  if (format == nullptr) return kE_POINTER;
  if (text_ == nullptr || capacity_ < 1) {
    if (!Reallocate(64, 64)) return kE_OUTOFMEMORY;
  }
  va_list copy;
  va_copy(copy, args);
  int written = std::vsnprintf(text_, static_cast<size_t>(capacity_), format, copy);
  va_end(copy);
  if (written < 0) {
    Assign("Format Error");
    return kE_FAIL;
  }
  if (written < capacity_) return kS_OK;
  if (written >= INT32_MAX - 8) {
    Assign("Format Error");
    return kE_FAIL;
  }
  // Example: capacity 64 and a 100-character output give written = 100, so the buffer becomes 101
  // bytes.
  if (!Reallocate(written + 1, written + 1)) return kE_OUTOFMEMORY;
  va_copy(copy, args);
  written = std::vsnprintf(text_, static_cast<size_t>(capacity_), format, copy);
  va_end(copy);
  if (written < 0 || written >= capacity_) {
    Assign("Format Error");
    return kE_FAIL;
  }
  return kS_OK;
}

// Keeps the buffer for reuse.
void tString::Clear() {
  if (text_ != nullptr) text_[0] = '\0';
}

// Only shortens; a length at or beyond the current one changes nothing.
void tString::Truncate(int32_t length) {
  if (text_ == nullptr || length < 0) return;
  if (length < Length()) text_[length] = '\0';
}

// Leaves the string with no buffer at all; a borrowed buffer is not freed.
void tString::Release() {
  FreeOwnBuffer();
  text_ = nullptr;
  capacity_ = 0;
  borrowed_ = false;
}

// Copies the half-open range [start, end). A reversed range is logged and yields an empty
// destination with kS_OK.
HResult CopyStringSlice(tString& destination, const char* start, const char* end) {
  if (start != nullptr && end != nullptr && start > end) {
    DebugPrint("tString::CopyStringSlice encountered corrupted slice (Start>End)!\n");
    destination.Clear();
    return kS_OK;
  }
  if (start == nullptr || end == nullptr) return kE_POINTER;
  // One byte for the terminator and one spare. Example: a 5-byte slice needs 7.
  int64_t need = static_cast<int64_t>(end - start) + 2;
  if (need > INT32_MAX) return kE_OUTOFMEMORY;
  if (destination.Capacity() < need || destination.Buffer() == nullptr) {
    // Releasing before Reserve avoids copying the old contents into the new buffer.
    destination.Release();
    HResult hr = destination.Reserve(static_cast<int32_t>(need));
    if (hr != kS_OK) return hr;
  }
  // A NUL inside the slice ends the copy.
  const char* nul = static_cast<const char*>(std::memchr(start, '\0', static_cast<size_t>(end - start)));
  const size_t length = static_cast<size_t>((nul != nullptr ? nul : end) - start);
  char* out = destination.Buffer();
  std::memmove(out, start, length);
  out[length] = '\0';
  return kS_OK;
}

bool EqualNoCase(const char* a, const char* b) {
  // Texts compared are mostly written alike: only bytes that differ are
  // upper-cased.
  for (;; ++a, ++b) {
    const char ca = *a;
    const char cb = *b;
    if (ca != cb) {
      if (UpperAscii(ca) != UpperAscii(cb)) return false;
    } else if (ca == '\0') {
      return true;
    }
  }
}

int32_t FindItemNoCase(const char* list, const char* item, char delimiter) {
  if (item == nullptr) return -1;
  return FindItemNoCase(list, item, std::strlen(item), delimiter);
}

// Returns the index, from 0, of the first delimited entry with the same length and the same
// letters without regard to case, or -1. Example: list "Name|Age|age" with item "AGE" gives 1. An
// empty item matches an empty entry.
int32_t FindItemNoCase(const char* list, const char* item, size_t length, char delimiter) {
  if (list == nullptr || item == nullptr) return -1;
  int32_t index = 0;
  const char* p = list;
  while (true) {
    const char* end = std::strchr(p, delimiter);
    const size_t size = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (size == length) {
      size_t i = 0;
      while (i < length && UpperAscii(p[i]) == UpperAscii(item[i])) ++i;
      if (i == length) return index;
    }
    if (end == nullptr) return -1;
    p = end + 1;
    ++index;
  }
}

namespace {

// True when the `length` characters at `text` equal those at `pattern`
// compared upper-cased.
inline bool MatchesNoCase(const char* text, const char* pattern, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (UpperAscii(text[i]) != UpperAscii(pattern[i])) return false;
  }
  return true;
}

}  // namespace

const char* FindNoCase(const char* text, const char* pattern) {
  // An empty text finds nothing, even an empty pattern; otherwise an empty pattern matches at the
  // start.
  if (text == nullptr || pattern == nullptr || text[0] == '\0') return nullptr;
  const size_t m = std::strlen(pattern);
  if (m == 0) return text;
  const size_t n = std::strlen(text);
  if (m > n) return nullptr;
  // Candidates are the places of the pattern's first character in either
  // case; each is compared in full.
  const char upper = UpperAscii(pattern[0]);
  // For a byte that is not a letter, upper and lower are the same value.
  const char lower = (upper >= 'A' && upper <= 'Z') ? static_cast<char>(upper - 'A' + 'a') : upper;
  const size_t last = n - m;  // the last place the pattern can start
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i up = _mm_set1_epi8(upper);
  const __m128i low = _mm_set1_epi8(lower);
  // A chunk is taken only while all 16 of its positions can start a match (at most `last`), so the
  // load stays inside the text. Mask bits are tried from lowest to highest, so the leftmost match
  // wins. The remainder falls to the plain loop below.
  while (i + 16 <= last + 1) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, up), _mm_cmpeq_epi8(chunk, low))));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (MatchesNoCase(text + at + 1, pattern + 1, m - 1)) return text + at;
      mask &= mask - 1;
    }
    i += 16;
  }
#endif
  for (; i <= last; ++i) {
    const char c = text[i];
    if ((c == upper || c == lower) && MatchesNoCase(text + i + 1, pattern + 1, m - 1)) return text + i;
  }
  return nullptr;
}

// Orders by trimmed length first, then by upper-cased bytes. Example: "  ab " against "ABC" is -1
// (2 < 3), and "ab" against " AB" is 0. A null text sorts before any text.
int32_t CompareTrimmedNoCase(const char* a, const char* b) {
  if (a == nullptr && b == nullptr) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  auto trimmed = [](const char* text, const char*& first) -> int64_t {
    while (*text != '\0' && IsSpace(*text)) ++text;
    first = text;
    const char* last = nullptr;
    for (const char* p = text; *p != '\0'; ++p) {
      if (!IsSpace(*p)) last = p;
    }
    return last == nullptr ? 0 : (last - first) + 1;
  };
  const char* fa = nullptr;
  const char* fb = nullptr;
  int64_t la = trimmed(a, fa);
  int64_t lb = trimmed(b, fb);
  if (la < lb) return -1;
  if (la > lb) return 1;
  for (int64_t i = 0; i < la; ++i) {
    int ca = static_cast<unsigned char>(UpperAscii(fa[i]));
    int cb = static_cast<unsigned char>(UpperAscii(fb[i]));
    if (ca != cb) return ca - cb;
  }
  return 0;
}

// Copies the text from `position` up to the delimiter and moves `position` past the delimiter.
// Example on "a,bc": position 0 gives "a" and 2, then "bc" and 4, then kE_FAIL, which ends a
// caller's loop. The destination is emptied before the arguments are checked.
HResult NextToken(const char* source, int32_t& position, tString& destination, char delimiter) {
  if (destination.Buffer() == nullptr || destination.Capacity() < 25) {
    destination.Release();
    if (destination.Reserve(25) != kS_OK) return kE_OUTOFMEMORY;
  }
  destination.Clear();
  if (source == nullptr) return kE_POINTER;
  if (position < 0) return kE_INVALIDARG;
  const char* p = source + position;
  if (*p == '\0') return kE_FAIL;
  const char* q = p;
  while (*q != '\0' && *q != delimiter) ++q;
  int64_t length = q - p;
  if (length > INT32_MAX - 1 || position + length + 1 > INT32_MAX) return kE_OUTOFMEMORY;
  // Double the buffer until it holds the token.
  int64_t capacity = destination.Capacity();
  while (length + 1 > capacity) capacity *= 2;
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  HResult hr = destination.Reserve(static_cast<int32_t>(capacity));
  if (hr != kS_OK) return hr;
  std::memcpy(destination.Buffer(), p, static_cast<size_t>(length));
  destination.Buffer()[length] = '\0';
  position += static_cast<int32_t>(length);
  if (*q == delimiter) position += 1;
  return kS_OK;
}

// Field indexes count from 0. Example: ("a|bb|c", 1, '|') gives "bb". Asking past the last field
// gives kE_FAIL and an empty destination.
HResult GetField(const char* text, uint32_t index, char delimiter, tString& destination) {
  if (destination.Buffer() == nullptr || destination.Capacity() < 25) {
    destination.Release();
    if (destination.Reserve(25) != kS_OK) return kE_OUTOFMEMORY;
  }
  destination.Clear();
  if (text == nullptr) return kE_POINTER;
  const char* p = text;
  if (delimiter == '\0') {  // one field: the whole text
    if (index > 0) return kE_FAIL;
  } else {
    // strchr scans a word at a time: rows are searched here for every
    // column a where clause reads.
    for (uint32_t field = 0; field < index; ++field) {
      const char* next = std::strchr(p, delimiter);
      if (next == nullptr) return kE_FAIL;  // fewer fields than asked for
      p = next + 1;
    }
  }
  const char* q = delimiter == '\0' ? nullptr : std::strchr(p, delimiter);
  if (q == nullptr) q = p + std::strlen(p);
  int64_t length = q - p;
  if (length > INT32_MAX - 1) return kE_OUTOFMEMORY;
  int64_t capacity = destination.Capacity();
  while (length + 1 > capacity) capacity *= 2;
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  HResult hr = destination.Reserve(static_cast<int32_t>(capacity));
  if (hr != kS_OK) return hr;
  std::memcpy(destination.Buffer(), p, static_cast<size_t>(length));
  destination.Buffer()[length] = '\0';
  return kS_OK;
}

// Works in place and returns the same pointer, with the text moved to the front.
char* Trim(char* text) {
  if (text == nullptr) return nullptr;
  char* first = text;
  while (*first != '\0' && IsSpace(*first)) ++first;
  size_t length = std::strlen(first);
  while (length > 0 && IsSpace(first[length - 1])) --length;
  if (first != text) std::memmove(text, first, length);
  text[length] = '\0';
  return text;
}

namespace {

// Converts wide to narrow one character at a time into at most `room`
// bytes (terminator excluded). Returns false at the first character that
// cannot be converted; `written` then holds the converted prefix's size.
bool NarrowInto(char* destination, const wchar_t* source, size_t room, size_t& written) {
  std::mbstate_t state{};
  written = 0;
  for (const wchar_t* s = source; *s != L'\0'; ++s) {
    char piece[MB_LEN_MAX];
    size_t n = std::wcrtomb(piece, *s, &state);
    if (n == static_cast<size_t>(-1)) return false;
    // Running out of room is not a failure: the converted prefix is kept and true is returned.
    if (written + n > room) break;  // destination full: keep what fits
    std::memcpy(destination + written, piece, n);
    written += n;
  }
  return true;
}

bool WidenInto(wchar_t* destination, const char* source, size_t room, size_t& written) {
  std::mbstate_t state{};
  written = 0;
  const char* s = source;
  size_t left = std::strlen(source);
  while (left > 0) {
    if (written >= room) break;
    wchar_t c = 0;
    size_t n = std::mbrtowc(&c, s, left, &state);
    // An invalid or incomplete multibyte sequence counts as a failure; 0 means the NUL was
    // reached.
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return false;
    if (n == 0) break;
    destination[written++] = c;
    s += n;
    left -= n;
  }
  return true;
}

}  // namespace

// `length` is the destination's size including the terminator, and -1 means unbounded (MB_LEN_MAX
// bytes per wide character). Example: length 10 leaves 9 bytes of text.
HResult tStrCpy(char* destination, const wchar_t* source, int32_t length) {
  if (destination == nullptr || source == nullptr) return kE_POINTER;
  if (length == 0 || length < -1) return kE_INVALIDARG;
  size_t source_length = std::wcslen(source);
  size_t room = length == -1 ? source_length * MB_LEN_MAX : static_cast<size_t>(length) - 1;
  size_t written = 0;
  if (NarrowInto(destination, source, room, written)) {
    destination[written] = '\0';
    return kS_OK;
  }
  // The converted prefix stays; the rest up to the source's length is 'X'.
  size_t fill = source_length < room ? source_length : room;
  for (size_t i = written; i < fill; ++i) destination[i] = 'X';
  destination[written > fill ? written : fill] = '\0';
  DebugPrint("tStrCpy: wcstombs encountered a wide character that it couldn't convert. String truncated to (%s)\n",
             destination);
  return kS_OK;
}

HResult tStrCpy(wchar_t* destination, const char* source, int32_t length) {
  if (destination == nullptr || source == nullptr) return kE_POINTER;
  if (length == 0 || length < -1) return kE_INVALIDARG;
  size_t source_length = std::strlen(source);
  // Here room counts wide characters; -1 allows one per source byte.
  size_t room = length == -1 ? source_length : static_cast<size_t>(length) - 1;
  size_t written = 0;
  if (WidenInto(destination, source, room, written)) {
    destination[written] = L'\0';
    return kS_OK;
  }
  size_t fill = source_length < room ? source_length : room;
  // The converted prefix stays; the rest is filled with 'X'.
  for (size_t i = written; i < fill; ++i) destination[i] = L'X';
  destination[fill] = L'\0';
  DebugPrintW(L"tStrCpy: mbstowcs encounter a wide character that it couldn't convert. String truncated to (%ls)\n",
              destination);
  return kS_OK;
}
