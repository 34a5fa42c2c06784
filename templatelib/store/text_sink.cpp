/*
 * Buffers text and appends it to each non-null file when the buffer would overflow and on Flush.
 */
#include "templatelib/store/text_sink.h"

namespace store {

const char TextSink::kBlanks[kBlankRun + 1] = "                                                                ";

TextSink::TextSink(platform::WritableFile* first, platform::WritableFile* second) : files_{first, second} {
  buffer_.reserve(kBufferSize);
}

// The buffer is emptied even after a failure; once ok_ is false, nothing more is written.
void TextSink::Drain() {
  if (ok_ && !buffer_.empty()) {
    for (platform::WritableFile* file : files_) {
      if (file != nullptr && !file->Append(buffer_.data(), buffer_.size())) ok_ = false;
    }
  }
  buffer_.clear();
}

bool TextSink::Flush() {
  Drain();
  return ok_;
}

}  // namespace store
