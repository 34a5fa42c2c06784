// Line sources for the configuration reader: one line per call from a text
// file (FileLineSource) or from a text held in memory (BufferLineSource).
// Each source counts the lines it has returned, so that the reader can tell
// where it stopped.
//
// A source and the line buffer it fills belong to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "templatelib/core/tstring.h"

class LineSource {
 public:
  virtual ~LineSource() = default;
  // Reads the next line into `line`; false when no line is left (or the
  // line cannot be held). Line ends are the caller's to strip.
  virtual bool Next(tString& line) = 0;
  // Number of lines returned so far (the number of the line read last).
  int32_t LineNumber() const { return lineNumber_; }
  // Length of the line read last (up to its first NUL).
  int32_t LineLength() const { return lineLength_; }
  // True when Next returned false for another reason than the end of the
  // text (a read error, a line that could not be held, a size limit);
  // FailureReason() then says which.
  bool Failed() const { return failure_ != nullptr; }
  const char* FailureReason() const { return failure_ != nullptr ? failure_ : ""; }

 protected:
  bool Fail(const char* reason) {
    failure_ = reason;
    return false;
  }
  int32_t lineNumber_ = 0;
  int32_t lineLength_ = 0;
  const char* failure_ = nullptr;
};

// Reads whole lines of any length from a stream. The line buffer starts at
// 200 bytes and doubles until the line, with its line feed, fits; the line
// feed stays in the line. Reading more than `maxBytes` in all fails. The
// stream stays the caller's.
class FileLineSource final : public LineSource {
 public:
  static constexpr int32_t kInitialLineRoom = 200;
  explicit FileLineSource(std::FILE* stream, int64_t maxBytes = INT64_MAX) : stream_(stream), room_(maxBytes) {}
  bool Next(tString& line) override;

 private:
  std::FILE* stream_;
  int64_t room_;  // bytes still allowed
};

// Returns the text of a buffer up to each line feed (without it; a carriage
// return stays). The buffer must stay alive and unchanged while in use.
class BufferLineSource final : public LineSource {
 public:
  explicit BufferLineSource(const char* buffer) : buffer_(buffer) {}
  bool Next(tString& line) override;

 private:
  const char* buffer_;
  int32_t position_ = 0;
};
