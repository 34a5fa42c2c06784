#include "templatelib/store/line_source.h"

#include <cstdlib>
#include <cstring>

#include "templatelib/store/text_words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes read from the file at a time: small enough to stay in the
// processor's cache while its lines are parsed.
constexpr size_t kPiece = 256 * 1024;

}  // namespace

LineSource::LineSource(std::FILE* file, int64_t maxBytes, size_t sizeHint) : file_(file), maxBytes_(maxBytes) {
  // One byte more than the file says, so that its end is seen without a
  // second block.
  capacity_ = sizeHint > 0 ? sizeHint + 1 : kPiece;
  text_ = static_cast<char*>(std::malloc(capacity_ + 1));
  if (text_ == nullptr) {
    capacity_ = 0;
    atEnd_ = true;
    failure_ = "a line too long to hold in memory";
  }
}

LineSource::LineSource(char* text, size_t size)
    : text_(text), capacity_(size), filled_(size), atEnd_(true) {
  hasNul_ = std::memchr(text, '\0', size) != nullptr;
}

LineSource::~LineSource() {
  for (auto& block : full_) std::free(block.first);
  std::free(text_);
}

char* LineSource::TakeBlock(size_t& bytes) {
  if (!full_.empty()) {
    auto block = full_.back();
    full_.pop_back();
    bytes = block.second;
    return block.first;
  }
  char* text = text_;
  bytes = text != nullptr ? capacity_ + 1 : 0;
  text_ = nullptr;
  capacity_ = filled_ = next_ = 0;
  return text;
}

bool LineSource::ReadMore() {
  if (atEnd_ || file_ == nullptr) return false;
  if (filled_ == capacity_) {
    // The file is longer than it said: the text goes on in a new block,
    // which starts with the line not yet handed out. The full block stays
    // where it is (its lines are borrowed).
    const size_t partial = filled_ - next_;
    const size_t grown = partial * 2 + kPiece;
    char* block = static_cast<char*>(std::malloc(grown + 1));
    bool kept = block != nullptr;
    if (kept) {
      try {
        full_.emplace_back(text_, capacity_ + 1);
      } catch (...) {
        kept = false;
      }
    }
    if (!kept) {
      std::free(block);
      atEnd_ = true;
      failure_ = "a line too long to hold in memory";
      return false;
    }
    std::memcpy(block, text_ + next_, partial);
    text_ = block;
    capacity_ = grown;
    filled_ = partial;
    next_ = 0;
  }
  size_t want = capacity_ - filled_;
  if (want > kPiece) want = kPiece;
  const size_t got = std::fread(text_ + filled_, 1, want, file_);
  if (got > 0 && std::memchr(text_ + filled_, '\0', got) != nullptr) hasNul_ = true;
  filled_ += got;
  if (static_cast<int64_t>(filled_) > maxBytes_) {
    atEnd_ = true;
    failure_ = "the file grew beyond the size limit while it was read";
    return false;
  }
  if (got == 0) {
    atEnd_ = true;
    if (std::ferror(file_)) failure_ = "a read error";
    return false;
  }
  return true;
}

char* LineSource::FindLineFeed(char* from, bool& carriageReturn) {
  char* const limit = text_ + filled_;
  if (from >= limit) return nullptr;
  const size_t span = static_cast<size_t>(limit - from);
  char* lineFeed = static_cast<char*>(std::memchr(from, '\n', span));
  // A carriage return before the line feed (or anywhere in a piece
  // without one) is noted; the caller decides whether it is inside the
  // text. (The line is in cache after the first search.)
  const size_t searched = lineFeed != nullptr ? static_cast<size_t>(lineFeed - from) : span;
  if (std::memchr(from, '\r', searched) != nullptr) carriageReturn = true;
  return lineFeed;
}

bool LineSource::Next(char*& start, char*& end, const char*& damage) {
  if (text_ == nullptr) return false;
  size_t searched = 0;  // bytes of the line searched already
  bool carriageReturn = false;
  char* lineFeed = nullptr;
  for (;;) {
    lineFeed = FindLineFeed(text_ + next_ + searched, carriageReturn);
    if (lineFeed != nullptr) break;
    searched = filled_ - next_;
    if (!ReadMore()) break;
  }
  if (lineFeed == nullptr) {
    // The last line has no line feed: taken only when the whole text was read.
    if (next_ >= filled_ || failure_ != nullptr) return false;
  }
  start = text_ + next_;
  char* lineEnd = lineFeed != nullptr ? lineFeed : text_ + filled_;
  end = lineEnd;
  damage = nullptr;
  if (hasNul_) {
    char* nul = static_cast<char*>(std::memchr(start, '\0', static_cast<size_t>(lineEnd - start)));
    if (nul != nullptr) {
      end = nul;
      damage = store::kNulByte;
    }
  }
  if (damage == nullptr && carriageReturn) {
    // Inside the text: before its last non-white character.
    char* last = end;
    while (last > start && store::IsSpace(last[-1])) --last;
    if (std::memchr(start, '\r', static_cast<size_t>(last - start)) != nullptr) damage = store::kInnerCarriageReturn;
  }
  next_ = lineFeed != nullptr ? static_cast<size_t>(lineFeed + 1 - text_) : filled_;
  ++lineNumber_;
  return true;
}
