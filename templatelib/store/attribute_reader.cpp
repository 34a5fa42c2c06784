// The reader of the configuration text: lines into attributes.
#include <cstring>

#include "templatelib/core/debug_print.h"
#include "templatelib/store/attribute_glue.h"
#include "templatelib/store/config_source.h"
#include "templatelib/store/line_source.h"
#include "templatelib/store/text_words.h"

bool tConfigSource<char>::ParseAttributeBlock(LineSource& source, Attribute* parent, int32_t depth) {
  Attribute* current = parent;
  while (source.Next(line_)) {
    const char* text = line_.c_str();
    const char* first = store::SkipSpace(text);
    if (*first == '\0') continue;
    if (store::HasInnerCarriageReturn(text, source.LineLength())) {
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
        const int32_t line = source.LineNumber();
        DebugPrint("tConfigSource::ParseAttributeBlock, unmatched \"}\" at line %d; "
                   "reading stopped there and the rest of the file was not loaded\n",
                   static_cast<int>(line));
        // Only blank lines after it: nothing was left unread.
        while (source.Next(line_)) {
          if (*store::SkipSpace(line_.c_str()) != '\0') {
            StopReading(line, "a \"}\" that closes no block, with more text after it");
            break;
          }
        }
      }
      return true;
    }
    // An attribute line: the name is the first word, the value the rest of
    // the line without the white space around it.
    const char* nameEnd = store::SkipWord(first);
    const char* valueStart = store::SkipSpace(nameEnd);
    const char* valueEnd = text + source.LineLength();
    while (valueEnd > valueStart && store::IsSpace(valueEnd[-1])) --valueEnd;

    Attribute* attribute = store::glue::Acquire();
    if (attribute == nullptr) return false;
    if (store::glue::Init(attribute, first, static_cast<int32_t>(nameEnd - first), valueStart,
                          static_cast<int32_t>(valueEnd - valueStart), parent) != kS_OK ||
        store::glue::AddChild(parent, attribute) != kS_OK) {
      store::glue::Release(attribute);
      return false;
    }
    current = attribute;
  }
  return true;
}
