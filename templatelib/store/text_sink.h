// A buffered text output over one or two files: every piece goes into a
// memory buffer that is written to each file when it fills up and on
// Flush(). The first failing write makes the sink fail for good, so a
// writer can put all its text and check once at the end.
//
// Belongs to one thread at a time; the files stay the caller's.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/output_file.h"

namespace store {

class TextSink {
 public:
  static constexpr size_t kBufferSize = 256 * 1024;

  explicit TextSink(platform::WritableFile* first, platform::WritableFile* second = nullptr);

  void Put(const char* text, size_t size) {
    if (buffer_.size() + size > kBufferSize) Drain();
    buffer_.append(text, size);
  }
  void Put(const char* text) { Put(text, std::strlen(text)); }
  void PutBlanks(size_t count) {
    while (count > 0) {
      const size_t n = count < kBlankRun ? count : kBlankRun;
      Put(kBlanks, n);
      count -= n;
    }
  }

  // Writes what is buffered; false when any write so far has failed.
  bool Flush();
  bool Ok() const { return ok_; }

 private:
  static constexpr size_t kBlankRun = 64;
  static const char kBlanks[kBlankRun + 1];
  void Drain();

  platform::WritableFile* files_[2];
  std::string buffer_;
  bool ok_ = true;
};

}  // namespace store
