/*
 * Checks tString's buffer handling (growth, reuse, copy, move, append, reserve, clear and
 * printf-style formatting), then the free helpers that slice, search, compare, tokenize, split
 * fields, trim and convert between narrow and wide text. Tests that expect a diagnostic use
 * CaptureDebug and compare its exact text. The locale-dependent narrow-to-wide case accepts either
 * of its two outcomes.
 */
#include "templatelib/core/tstring.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "templatelib/core/debug_print.h"
#include "tests/core/capture_debug.h"

namespace {

// The buffer only grows. "hi" fits the 6-byte buffer, so the same pointer stays. "longer text"
// needs 11 + 1 = 12 bytes, so the capacity becomes exactly 12.
TEST(tStringAssign, GrowsOnlyAndRecordsNeedAsCapacity) {
  tString s;
  // A default tString owns no buffer, yet c_str still yields an empty text.
  EXPECT_EQ(s.Buffer(), nullptr);
  EXPECT_STREQ(s.c_str(), "");
  ASSERT_EQ(s.Assign("hello"), kS_OK);
  EXPECT_STREQ(s.c_str(), "hello");
  EXPECT_EQ(s.Capacity(), 6);  // need, not need + 8
  const char* buffer = s.Buffer();
  ASSERT_EQ(s.Assign("hi"), kS_OK);
  EXPECT_EQ(s.Buffer(), buffer);  // reused
  EXPECT_EQ(s.Capacity(), 6);
  ASSERT_EQ(s.Assign("longer text"), kS_OK);
  EXPECT_EQ(s.Capacity(), 12);
  EXPECT_STREQ(s.c_str(), "longer text");
}

// A null source empties the text but keeps an existing buffer, and it allocates nothing for a
// string that has none.
TEST(tStringAssign, NullSource) {
  tString with_buffer("abc");
  EXPECT_EQ(with_buffer.Assign(static_cast<const char*>(nullptr)), kS_OK);
  EXPECT_STREQ(with_buffer.c_str(), "");
  EXPECT_NE(with_buffer.Buffer(), nullptr);

  tString without;
  EXPECT_EQ(without.Assign(static_cast<const char*>(nullptr)), kS_OK);
  EXPECT_EQ(without.Buffer(), nullptr);
  EXPECT_TRUE(without.Empty());
}

// Both sources point into the string's own buffer, so Assign and Append must cope with overlap.
// Appending "cdef" to itself must give "cdefcdef".
TEST(tStringAssign, FromPartOfItself) {
  tString s("abcdef");
  ASSERT_EQ(s.Assign(s.c_str() + 2), kS_OK);
  EXPECT_STREQ(s.c_str(), "cdef");
  ASSERT_EQ(s.Append(s.c_str()), kS_OK);
  EXPECT_STREQ(s.c_str(), "cdefcdef");
}

TEST(tString, CopyMoveAppendReserveClear) {
  tString a("one");
  tString b(a);
  EXPECT_STREQ(b.c_str(), "one");
  // A copy gets its own buffer, while a move leaves the source without one.
  EXPECT_NE(a.Buffer(), b.Buffer());
  tString c(std::move(b));
  EXPECT_STREQ(c.c_str(), "one");
  EXPECT_EQ(b.Buffer(), nullptr);
  ASSERT_EQ(c.Append(", two"), kS_OK);
  ASSERT_EQ(c.Append(nullptr), kS_OK);
  EXPECT_STREQ(c.c_str(), "one, two");
  EXPECT_EQ(c.Length(), 8);
  // Reserve sets the capacity to exactly the request and keeps the text. A smaller request does
  // not shrink it, and Clear keeps the capacity too.
  ASSERT_EQ(c.Reserve(100), kS_OK);
  EXPECT_EQ(c.Capacity(), 100);
  EXPECT_STREQ(c.c_str(), "one, two");
  ASSERT_EQ(c.Reserve(10), kS_OK);
  EXPECT_EQ(c.Capacity(), 100);
  c.Clear();
  EXPECT_TRUE(c.Empty());
  EXPECT_EQ(c.Capacity(), 100);
  a = c;
  EXPECT_TRUE(a.Empty());
}

TEST(tStringFormat, GrowsToFitLongOutput) {
  tString s;
  std::string big(5000, 'q');
  // The 5000-character result forces the buffer to grow. The later short Format then reuses it;
  // "%05.1f" pads 2.0 to width 5 with zeros.
  ASSERT_EQ(s.Format("<%s|%d>", big.c_str(), 42), kS_OK);
  EXPECT_EQ(std::string(s.c_str()), "<" + big + "|42>");
  ASSERT_EQ(s.Format("%05.1f", 2.0), kS_OK);
  EXPECT_STREQ(s.c_str(), "002.0");
}

TEST(CopyStringSlice, Cases) {
  // The embedded NUL sits at index 3. Slices are [start, end), so text+1..text+3 is "bc".
  const char* text = "abc\0def";
  tString d("previous");
  EXPECT_EQ(CopyStringSlice(d, text + 1, text + 3), kS_OK);
  EXPECT_STREQ(d.c_str(), "bc");
  EXPECT_EQ(CopyStringSlice(d, text + 1, text + 1), kS_OK);
  EXPECT_STREQ(d.c_str(), "");
  EXPECT_EQ(CopyStringSlice(d, text, text + 7), kS_OK);  // NUL ends the copy
  EXPECT_STREQ(d.c_str(), "abc");
  EXPECT_EQ(CopyStringSlice(d, nullptr, text), kE_POINTER);

  // A start past the end empties the destination and logs, but still returns kS_OK.
  CaptureDebug capture;
  d.Assign("x");
  EXPECT_EQ(CopyStringSlice(d, text + 2, text + 1), kS_OK);
  EXPECT_STREQ(d.c_str(), "");
  EXPECT_EQ(capture.All(), "tString::CopyStringSlice encountered corrupted slice (Start>End)!\n");
}

TEST(FindNoCase, Cases) {
  const char* text = "select * FROM Tab";
  // The result points into the text: "FROM" starts at index 9 and "Tab" at index 14.
  EXPECT_EQ(FindNoCase(text, "from"), text + 9);
  EXPECT_EQ(FindNoCase(text, "tab"), text + 14);
  EXPECT_EQ(FindNoCase(text, "tabs"), nullptr);
  // An empty needle matches at the start of a non-empty text, but not in an empty text.
  EXPECT_EQ(FindNoCase(text, ""), text);
  EXPECT_EQ(FindNoCase("", ""), nullptr);
  EXPECT_EQ(FindNoCase(nullptr, "a"), nullptr);
  EXPECT_EQ(FindNoCase(text, nullptr), nullptr);
  // '[' and '{' differ by the same 32 as 'A' and 'a', so folding outside a-z would wrongly match
  // them.
  EXPECT_EQ(FindNoCase("a{b", "A[B"), nullptr);  // only a-z are folded
}

// The cases show that a shorter trimmed text sorts first whatever its letters ("zz" is below
// "abc", and "a b" is below "a  b"). They also show that null sorts below "" and that inner
// whitespace is not collapsed.
TEST(CompareTrimmedNoCase, Cases) {
  struct Case {
    const char* a;
    const char* b;
    int expected;  // sign only
  } cases[] = {
      {"  abc ", "ABC", 0},  {"zz", "abc", -1},  {"abc", "zz", 1},   {"   ", "", 0},
      {"\t\r\n", " ", 0},    {nullptr, nullptr, 0}, {nullptr, "", -1}, {"", nullptr, 1},
      {"abd", "ABC", 1},     {"a b", "A B", 0},  {"a b", "a  b", -1},
  };
  for (const Case& c : cases) {
    int r = CompareTrimmedNoCase(c.a, c.b);
    int sign = (r > 0) - (r < 0);
    EXPECT_EQ(sign, c.expected) << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
  }
  EXPECT_EQ(CompareTrimmedNoCase("abd", "abc"), 1);  // difference of the differing pair
}

TEST(NextToken, EmptyTokensAndEnd) {
  tString token;
  int32_t position = 0;
  const char* list = "a,,b";
  ASSERT_EQ(NextToken(list, position, token, ','), kS_OK);
  EXPECT_STREQ(token.c_str(), "a");
  // The first call reserves at least 25 characters for the token.
  EXPECT_GE(token.Capacity(), 25);
  // Two adjacent separators yield an empty token rather than being skipped.
  ASSERT_EQ(NextToken(list, position, token, ','), kS_OK);
  EXPECT_STREQ(token.c_str(), "");
  ASSERT_EQ(NextToken(list, position, token, ','), kS_OK);
  EXPECT_STREQ(token.c_str(), "b");
  // Past the last token the call fails and empties the token; an empty list fails on the first
  // call.
  EXPECT_EQ(NextToken(list, position, token, ','), kE_FAIL);
  EXPECT_STREQ(token.c_str(), "");

  position = 0;
  EXPECT_EQ(NextToken("", position, token, ','), kE_FAIL);
}

// The 100-character token grows the token past its initial 25. The trailing newline ends "short"
// without producing another empty token.
TEST(NextToken, LongTokenAndLines) {
  std::string long_token(100, 'k');
  std::string text = long_token + "\nshort\n";
  tString token;
  int32_t position = 0;
  ASSERT_EQ(NextToken(text.c_str(), position, token, '\n'), kS_OK);
  EXPECT_EQ(std::string(token.c_str()), long_token);
  ASSERT_EQ(NextToken(text.c_str(), position, token, '\n'), kS_OK);
  EXPECT_STREQ(token.c_str(), "short");
  EXPECT_EQ(NextToken(text.c_str(), position, token, '\n'), kE_FAIL);
}

TEST(GetField, Cases) {
  tString field;
  // Field indexes start at 0, and an index past the last field fails and empties the output.
  EXPECT_EQ(GetField("a|b|c", 1, '|', field), kS_OK);
  EXPECT_STREQ(field.c_str(), "b");
  EXPECT_EQ(GetField("a|b|c", 2, '|', field), kS_OK);
  EXPECT_STREQ(field.c_str(), "c");
  EXPECT_EQ(GetField("a|b|c", 3, '|', field), kE_FAIL);
  EXPECT_STREQ(field.c_str(), "");
  EXPECT_EQ(GetField("a||c", 1, '|', field), kS_OK);
  EXPECT_STREQ(field.c_str(), "");
  EXPECT_EQ(GetField("", 0, '|', field), kS_OK);
  std::string longer = "x|" + std::string(60, 'y');
  EXPECT_EQ(GetField(longer.c_str(), 1, '|', field), kS_OK);
  EXPECT_EQ(std::string(field.c_str()), std::string(60, 'y'));
  // 60 characters plus the terminator need 61 bytes, which exceeds 25 and then 50, so the capacity
  // doubles twice to 100.
  EXPECT_EQ(field.Capacity(), 100);  // 25 doubled twice
}

// Trim works in place: it writes a terminator after the last non-space and returns a pointer past
// the leading whitespace.
TEST(Trim, Cases) {
  char a[] = "  \t x y \r\n";
  EXPECT_STREQ(Trim(a), "x y");
  char b[] = "   ";
  EXPECT_STREQ(Trim(b), "");
  char c[] = "none";
  EXPECT_EQ(Trim(c), c);
  EXPECT_STREQ(c, "none");
  EXPECT_EQ(Trim(nullptr), nullptr);
}

TEST(tStrCpy, RoundTripAscii) {
  char narrow[16];
  EXPECT_EQ(tStrCpy(narrow, L"BREV/pfConfig", -1), kS_OK);
  EXPECT_STREQ(narrow, "BREV/pfConfig");
  wchar_t wide[16];
  EXPECT_EQ(tStrCpy(wide, "abc", -1), kS_OK);
  EXPECT_EQ(std::wcscmp(wide, L"abc"), 0);
  // Bounded by the destination's size.
  char small[4];
  // With a size of 4, three characters plus the terminator fit.
  EXPECT_EQ(tStrCpy(small, L"abcdef", 4), kS_OK);
  EXPECT_STREQ(small, "abc");
}

TEST(tStrCpy, UnconvertibleCharacterKeepsPrefixAndLogs) {
  // In the C locale a character far outside 8 bits cannot be converted.
  CaptureDebug capture;
  char narrow[16];
  EXPECT_EQ(tStrCpy(narrow, L"ab\x4e2d" L"cd", 16), kS_OK);
  // The two convertible characters are kept, and each of the remaining three positions becomes
  // 'X'. The call still returns kS_OK.
  EXPECT_STREQ(narrow, "abXXX");
  EXPECT_EQ(capture.All(),
            "tStrCpy: wcstombs encountered a wide character that it couldn't convert. String truncated to (abXXX)\n");
}

TEST(tStrCpy, NarrowToWideKeepsPrefixOrConvertsWhole) {
  // Whether a byte from 0x80 up converts depends on the runtime's C locale:
  // either the whole text converts, or the prefix stays and the rest is 'X'.
  CaptureDebug capture;
  wchar_t wide[16];
  EXPECT_EQ(tStrCpy(wide, "ab\xe9" "cd", 16), kS_OK);
  // An empty capture means the runtime converted the whole text.
  if (capture.All().empty()) {
    EXPECT_EQ(std::wcslen(wide), 5u);
    EXPECT_EQ(wide[0], L'a');
    EXPECT_EQ(wide[4], L'd');
  } else {
    EXPECT_EQ(std::wcscmp(wide, L"abXXX"), 0);
    EXPECT_EQ(capture.All(),
              "tStrCpy: mbstowcs encounter a wide character that it couldn't convert. String truncated to (abXXX)\n");
  }
}

TEST(DebugPrint, BoundedAndWide) {
  CaptureDebug capture;
  std::string huge(10000, 'z');
  DebugPrint("%s", huge.c_str());
  DebugPrintW(L"wide %ls %d\n", L"text", 7);
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // Each call gives one captured entry, and a 10000-character message keeps only its first 4095
  // characters.
  EXPECT_EQ(lines[0], std::string(4095, 'z'));
  EXPECT_EQ(lines[1], "wide text 7\n");
}

}  // namespace
