#include "templatelib/store/line_source.h"

#include <climits>
#include <cstdint>
#include <cstring>

bool FileLineSource::Next(tString& line) {
  if (stream_ == nullptr || failure_ != nullptr) return false;
  if (line.Buffer() == nullptr || line.Capacity() < kInitialLineRoom) {
    if (line.Reserve(kInitialLineRoom) != kS_OK) return Fail("a line too long to hold in memory");
  }
  int32_t length = 0;
  for (;;) {
    char* at = line.Buffer() + length;
    const int32_t room = line.Capacity() - length;
    if (std::fgets(at, room, stream_) == nullptr) {
      if (std::ferror(stream_)) return Fail("a read error");
      if (length == 0) return false;  // the end of the stream
      break;                          // a last line without a line feed
    }
    const int32_t got = static_cast<int32_t>(std::strlen(at));
    length += got;
    room_ -= got;
    if (room_ < 0) return Fail("the file grew beyond the size limit while it was read");
    // Complete when it ends in a line feed, or fgets stopped short of the
    // room (end of the stream, or a NUL inside the line).
    if ((got > 0 && at[got - 1] == '\n') || got < room - 1) break;
    if (line.Capacity() > INT32_MAX / 2) return Fail("a line too long to hold in memory");
    if (line.Reserve(line.Capacity() * 2) != kS_OK) return Fail("a line too long to hold in memory");
  }
  ++lineNumber_;
  lineLength_ = length;
  return true;
}

bool BufferLineSource::Next(tString& line) {
  if (buffer_ == nullptr || failure_ != nullptr) return false;
  if (buffer_[position_] == '\0') return false;  // the end of the text
  if (NextToken(buffer_, position_, line, '\n') != kS_OK) return Fail("a line too long to hold in memory");
  ++lineNumber_;
  lineLength_ = line.Length();
  return true;
}
