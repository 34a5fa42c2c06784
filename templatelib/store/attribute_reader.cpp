// The reader of the configuration text: lines into attributes. The text is
// cut in place: each attribute borrows its name and value from the text
// block (a NUL is written after each), which the tree's root keeps.
#include <cstdint>
#include <cstring>

#include "templatelib/core/debug_print.h"
#include "templatelib/store/config_source.h"
#include "templatelib/store/line_source.h"
#include "templatelib/store/text_words.h"

namespace {

// Eight bytes at `p` as one word (any alignment).
inline uint64_t Word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

inline char* SkipSpaceUpTo(char* p, const char* end) {
  // Indentation comes in runs of blanks: eight at a time first.
  constexpr uint64_t kBlanks = kOnes * ' ';
  while (end - p >= 8 && Word(p) == kBlanks) p += 8;
  while (p < end && store::IsSpace(*p)) ++p;
  return p;
}

inline char* SkipWordUpTo(char* p, const char* end) {
  // Eight bytes at a time while none of them is below '!' (white space is
  // among those bytes; the rest are found one by one).
  while (end - p >= 8) {
    const uint64_t w = Word(p);
    if (((w - kOnes * 0x21) & ~w & kHighs) != 0) break;
    p += 8;
  }
  while (p < end && !store::IsSpace(*p)) ++p;
  return p;
}

// Gives a (fresh or recycled) attribute the name [name, nameEnd) and the
// value [value, valueEnd) of a line, borrowed in place, state Unchanged and
// no other content. valueEnd may equal nameEnd (an empty value right after
// the name): the two then share the terminator, which is all an empty
// buffer of one byte is ever written with.
void Init(tAttribute<char>* a, char* name, char* nameEnd, char* value, char* valueEnd) {
  *nameEnd = '\0';
  *valueEnd = '\0';
  a->name.Borrow(name, static_cast<int32_t>(nameEnd - name) + 1);
  a->value.Borrow(value, static_cast<int32_t>(valueEnd - value) + 1);
  a->previousValue.Clear();
  a->state = kStateUnchanged;
  a->count = 0;
  a->parent = nullptr;
}

}  // namespace

bool tConfigSource<char>::ParseAttributeBlock(LineSource& source, Attribute* parent, int32_t depth) {
  Attribute* current = parent;
  char* line = nullptr;
  char* end = nullptr;
  const char* damage = nullptr;
  while (source.Next(line, end, damage)) {
    if (damage != nullptr) {
      StopReading(source.LineNumber(), damage);
      return true;
    }
    char* first = SkipSpaceUpTo(line, end);
    if (first == end) continue;
    if (*first == '{') {
      if (depth + 1 >= kMaxBlockDepth) {
        DebugPrint("tConfigSource::ParseAttributeBlock, blocks nested deeper than %d levels at line %d; "
                   "the file is not loaded\n",
                   static_cast<int>(kMaxBlockDepth), static_cast<int>(source.LineNumber()));
        return false;
      }
      if (!ParseAttributeBlock(source, current, depth + 1)) return false;
      if (stopped_) return true;
      continue;
    }
    if (*first == '}') {
      if (depth == 0) {
        const int32_t stopLine = source.LineNumber();
        DebugPrint("tConfigSource::ParseAttributeBlock, unmatched \"}\" at line %d; "
                   "reading stopped there and the rest of the file was not loaded\n",
                   static_cast<int>(stopLine));
        // Only blank lines after it: nothing was left unread.
        while (source.Next(line, end, damage)) {
          if (SkipSpaceUpTo(line, end) != end || damage != nullptr) {
            StopReading(stopLine, "a \"}\" that closes no block, with more text after it");
            break;
          }
        }
      }
      return true;
    }
    // An attribute line: the name is the first word, the value the rest of
    // the line without the white space around it.
    char* nameEnd = SkipWordUpTo(first, end);
    char* valueStart = SkipSpaceUpTo(nameEnd, end);
    char* valueEnd = end;
    while (valueEnd > valueStart && store::IsSpace(valueEnd[-1])) --valueEnd;

    Attribute* attribute = batch_ != nullptr ? batch_->New() : AcquireAttribute();
    if (attribute == nullptr) return false;
    Init(attribute, first, nameEnd, valueStart, valueEnd);
    if (parent->AddChild(attribute) != kS_OK) {
      ReleaseAttribute(attribute);
      return false;
    }
    current = attribute;
  }
  return true;
}
