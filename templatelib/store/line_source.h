// The lines of a configuration text, handed out in place for the reader to
// cut into names and values: a whole file read into one block as the lines
// are asked for (a piece at a time, so that each line is read while the
// piece is still in the processor's cache), or a text already in memory
// (an archive member read in one piece).
//
// A line is the bytes up to its line feed (the last line may lack one). Its
// text ends at the line feed or at its first NUL, whichever comes first:
// what follows a NUL on the same line is not read, and the line is told as
// damaged. A carriage return stays in the text; the reader strips it with
// the other trailing white space. One before the text's last non-white
// character (a line end of another system) makes the line damaged too.
//
// The source counts the lines it has returned, so that the reader can say
// where it stopped. When the text cannot be read to its end (a read error,
// a size limit, no memory), the source returns the complete lines read and
// then reports the failure (Failed, FailureReason).
//
// The text lies in blocks from malloc, each with a spare byte after its
// text for a terminator; a block never moves once a line of it has been
// handed out (a file longer than it said continues in a new block). The
// blocks stay the source's until TakeBlock. A source belongs to one thread
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

class LineSource {
 public:
  // The text of `file` (at most maxBytes), read as needed; `sizeHint` is
  // the size the file reports. The stream stays the caller's.
  LineSource(std::FILE* file, int64_t maxBytes, size_t sizeHint);
  // `size` bytes at `text` (from malloc, with a spare byte after them),
  // taken over.
  LineSource(char* text, size_t size);
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // The next line: its first byte and the end of its text (not
  // terminated). `damage` is null for a sound line, otherwise why the line
  // cannot be taken as it is (store::kNulByte, store::kInnerCarriageReturn).
  // False when no line is left.
  bool Next(char*& start, char*& end, const char*& damage);

  // Number of lines returned so far (the number of the line read last).
  int32_t LineNumber() const { return lineNumber_; }
  // True when the text ended early; FailureReason() says why.
  bool Failed() const { return failure_ != nullptr; }
  const char* FailureReason() const { return failure_ != nullptr ? failure_ : ""; }

  // Hands over one block (and its size in bytes), null when none is left;
  // the caller frees it.
  char* TakeBlock(size_t& bytes);

 private:
  // Reads the next piece of the file behind the text; false at the end or
  // on a failure.
  bool ReadMore();
  // The line feed at or after `from` in the text read so far, or null.
  char* FindLineFeed(char* from, bool& carriageReturn);

  std::vector<std::pair<char*, size_t>> full_;  // blocks before the current one
  std::FILE* file_ = nullptr;
  int64_t maxBytes_ = 0;
  char* text_ = nullptr;
  size_t capacity_ = 0;  // bytes of the block, the spare byte not counted
  size_t filled_ = 0;    // bytes read into the block
  size_t next_ = 0;      // offset of the next line
  bool atEnd_ = false;   // nothing more to read
  bool hasNul_ = false;  // the text read holds a NUL
  const char* failure_ = nullptr;
  int32_t lineNumber_ = 0;
};
