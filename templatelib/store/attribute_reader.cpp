// The reader of the configuration text: lines into attributes. The text is
// cut in place: each attribute borrows its name and value from the text
// block (a NUL is written after each), which the tree's root keeps.
#include <cstring>

#include "templatelib/core/debug_print.h"
#include "templatelib/store/config_source.h"
#include "templatelib/store/line_source.h"
#include "templatelib/store/text_words.h"

namespace {

inline char* SkipSpaceUpTo(char* p, const char* end) {
  while (p < end && store::IsSpace(*p)) ++p;
  return p;
}

inline char* SkipWordUpTo(char* p, const char* end) {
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
  bool innerCarriageReturn = false;
  while (source.Next(line, end, innerCarriageReturn)) {
    char* first = SkipSpaceUpTo(line, end);
    if (first == end) continue;
    if (innerCarriageReturn) {
      StopReading(source.LineNumber(), store::kInnerCarriageReturn);
      return true;
    }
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
        while (source.Next(line, end, innerCarriageReturn)) {
          if (SkipSpaceUpTo(line, end) != end) {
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
