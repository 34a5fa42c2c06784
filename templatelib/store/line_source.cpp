#include "templatelib/store/line_source.h"

#include <climits>
#include <cstring>

bool FileLineSource::Next(tString& line) {
  if (stream_ == nullptr) return false;
  if (line.Buffer() == nullptr || line.Capacity() < kInitialLineRoom) {
    if (line.Reserve(kInitialLineRoom) != kS_OK) return false;
  }
  int32_t length = 0;
  for (;;) {
    char* at = line.Buffer() + length;
    const int32_t room = line.Capacity() - length;
    if (std::fgets(at, room, stream_) == nullptr) {
      if (length == 0) return false;  // nothing more: end of the stream or an error
      break;                          // a last line without a line feed
    }
    const int32_t got = static_cast<int32_t>(std::strlen(at));
    length += got;
    // Complete when it ends in a line feed, or fgets stopped short of the
    // room (end of the stream, or a NUL inside the line).
    if ((got > 0 && at[got - 1] == '\n') || got < room - 1) break;
    if (line.Capacity() > INT32_MAX / 2) return false;
    if (line.Reserve(line.Capacity() * 2) != kS_OK) return false;
  }
  ++lineNumber_;
  lineLength_ = length;
  return true;
}

bool BufferLineSource::Next(tString& line) {
  if (buffer_ == nullptr) return false;
  if (NextToken(buffer_, position_, line, '\n') != kS_OK) return false;
  ++lineNumber_;
  lineLength_ = line.Length();
  return true;
}
