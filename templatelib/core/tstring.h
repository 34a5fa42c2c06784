// tString: an owned, NUL-terminated narrow text buffer with a signed 32-bit
// capacity, the string type of the whole system; plus the text helpers the
// table store, the catalogue and the shell use.
//
// Invariants: when Buffer() is not null it holds a terminated string and
// Capacity() >= Length() + 1. A string without a buffer reads as "". The
// capacity only grows: reusing a working string does not reallocate. On an
// allocation failure an operation returns kE_OUTOFMEMORY and leaves the
// string without a buffer; nothing is thrown.
//
// A string may borrow its buffer (Borrow): Capacity() bytes that belong to
// someone else (the text block of a loaded configuration, see
// text_arena.h) and that this string alone writes to. Writes that fit stay
// in place; anything that needs more room moves the text into a buffer of
// the string's own. A borrowed buffer is never freed by the string, and
// must outlive it or be dropped first (Release).
//
// Not thread-safe: a string belongs to one thread at a time.
//
// Upper-casing below changes only 'a'..'z'; white space is the C-locale
// isspace set (blank, \t, \n, \v, \f, \r).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "templatelib/core/status.h"

class tString {
 public:
  tString() = default;
  explicit tString(const char* text);
  tString(const tString& other);
  tString(tString&& other) noexcept;
  tString& operator=(const tString& other);
  tString& operator=(tString&& other) noexcept;
  ~tString();

  const char* c_str() const { return text_ != nullptr ? text_ : ""; }
  char* Buffer() { return text_; }  // may be null
  const char* Buffer() const { return text_; }
  int32_t Capacity() const { return capacity_; }
  int32_t Length() const;
  bool Empty() const { return text_ == nullptr || text_[0] == '\0'; }

  // Copies `source`. Growth: need = length + 1; when need exceeds the
  // capacity the buffer is replaced by one of need + 8 bytes and the
  // capacity becomes need. A null source empties the string (a string
  // without a buffer stays without one) and succeeds.
  HResult Assign(const char* source);
  HResult Assign(const tString& source);
  // Appends `text` (null appends nothing), growing as needed; keeps the text
  // on an allocation failure.
  HResult Append(const char* text);
  HResult Append(const char* text, int32_t count);  // at most count bytes
  HResult AppendChar(char c);
  // Makes room for `capacity` bytes (terminator included), keeping the text.
  // The capacity only grows.
  HResult Reserve(int32_t capacity);
  // printf-style formatting into the string, growing as needed. When
  // formatting fails for another reason than room, the text becomes
  // "Format Error" and the result is kE_FAIL. Never pass outside text as
  // the format.
  HResult Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  HResult FormatV(const char* format, va_list args);
  // Empties the text and keeps the buffer.
  void Clear();
  // Cuts the text to `length` characters (no-op when already shorter).
  void Truncate(int32_t length);
  // Drops the buffer (capacity 0); a borrowed one is only let go.
  void Release();
  // Takes `room` bytes at `text` (a terminated string of at most room - 1
  // characters) as the buffer, without owning them; the own buffer, if
  // any, is freed. A null text leaves the string without a buffer.
  void Borrow(char* text, int32_t room);
  bool Borrowed() const { return borrowed_; }

 private:
  // Replaces the buffer by a fresh one holding `bytes` bytes, text lost.
  // Capacity is set to `capacity`. Returns false (no buffer) on failure.
  bool Reallocate(int32_t bytes, int32_t capacity);
  // Grows to at least `need` bytes keeping the text.
  HResult Grow(int32_t need);

  // Frees the buffer when it is the string's own.
  void FreeOwnBuffer();

  char* text_ = nullptr;
  int32_t capacity_ = 0;
  bool borrowed_ = false;  // text_ belongs to someone else
};

// Copies the characters from `start` up to, not including, `end` (both in
// one text) into `destination`. A slice with start after end is logged,
// gives the empty text and succeeds. A NUL inside the slice ends the copy.
HResult CopyStringSlice(tString& destination, const char* start, const char* end);

// C-locale upper-casing of one character: only 'a' to 'z' change.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the two texts are equal comparing upper-cased characters.
// REQUIRES: both non-null.
bool EqualNoCase(const char* a, const char* b);

// Position (from 0) of `item` among the `delimiter`-separated items of
// `list`, compared as whole items without regard to case; -1 when absent or
// when either text is null.
int32_t FindItemNoCase(const char* list, const char* item, char delimiter);
// The same for the `length` characters at `item` (not terminated there).
int32_t FindItemNoCase(const char* list, const char* item, size_t length, char delimiter);

// First occurrence of `pattern` in `text` comparing upper-cased characters;
// null when either is null or `text` is empty. An empty pattern matches at
// the start of a non-empty text.
const char* FindNoCase(const char* text, const char* pattern);

// Orders two texts trimmed of white space at both ends: a shorter trimmed
// text first (-1), a longer last (1), whatever the characters; equal
// lengths compare upper-cased characters and give the difference of the
// first differing pair (0 when equal). Null orders before everything.
int32_t CompareTrimmedNoCase(const char* a, const char* b);

// Reads the token that starts at `position` up to the next `delimiter` or
// the end of `source` into `destination` (which gets at least 25 bytes and
// doubles as needed) and moves `position` past the delimiter. Tokens may be
// empty. At the end of the text the destination becomes empty and the
// result is kE_FAIL.
HResult NextToken(const char* source, int32_t& position, tString& destination, char delimiter);

// Copies field `index` (from 0) of a text whose fields are separated by
// single `delimiter` characters. An empty field is valid. When the text has
// fewer fields the destination is empty and the result is kE_FAIL.
HResult GetField(const char* text, uint32_t index, char delimiter, tString& destination);

// Removes leading and trailing white space in place; returns `text`.
char* Trim(char* text);

// Wide/narrow conversions for the archive interface (C runtime
// wcrtomb/mbrtowc in the current locale). `length` is the size of the
// destination in elements including the terminator, or -1 when the caller
// guarantees room for the whole conversion. A character that cannot be
// converted ends the converted part; the rest up to the source's length is
// filled with 'X', the fact is logged, and the result is still kS_OK.
// The destination is always terminated.
HResult tStrCpy(char* destination, const wchar_t* source, int32_t length);
HResult tStrCpy(wchar_t* destination, const char* source, int32_t length);
