// The lines of a configuration text held in memory (a whole file, or an
// archive member read in one piece), handed out in place for the reader to
// cut into names and values.
//
// A line is the bytes up to its line feed (the last line may lack one). Its
// text ends at the line feed or at its first NUL, whichever comes first:
// what follows a NUL on the same line is not read. A carriage return stays
// in the text; the reader strips it with the other trailing white space.
//
// The source counts the lines it has returned, so that the reader can say
// where it stopped. When the text could not be read to its end (a read
// error, a size limit), the source returns the complete lines that were
// read and then reports the failure (Failed, FailureReason).
//
// A source and its text belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class LineSource {
 public:
  // `text` holds `size` bytes and stays alive and unchanged by others while
  // in use. `failure` (may be null) is why the text ends early: then only
  // the lines ending in a line feed are returned.
  LineSource(char* text, size_t size, const char* failure = nullptr);

  // The next line: its first byte and the end of its text (not
  // terminated). False when no line is left.
  bool Next(char*& start, char*& end);

  // Number of lines returned so far (the number of the line read last).
  int32_t LineNumber() const { return lineNumber_; }
  // True when the text ended early; FailureReason() says why.
  bool Failed() const { return failure_ != nullptr && next_ >= limit_; }
  const char* FailureReason() const { return failure_ != nullptr ? failure_ : ""; }

 private:
  char* next_;
  char* limit_;
  bool hasNul_;
  const char* failure_;
  int32_t lineNumber_ = 0;
};
