#include "plugin/status_queue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Longest status line kept, in characters (the terminator comes on top).
constexpr int kMaxStatusText = 9999;

// The queue lives as long as the library is loaded; at unload it frees the
// texts still in it, oldest first.
struct StatusQueueHolder {
  tObjectQueue<char> queue{256, /*blocking=*/true, /*growable=*/true};
  ~StatusQueueHolder() {
    queue.SetBlocking(false);
    while (char* text = queue.Pop()) delete[] text;
  }
};

StatusQueueHolder& Holder() {
  static StatusQueueHolder holder;
  return holder;
}

}  // namespace

tObjectQueue<char>& StatusMessageQueue() { return Holder().queue; }

void PostStatusMessage(const char* format, ...) {
  char buffer[kMaxStatusText + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  size_t length = std::strlen(buffer);
  char* text = new (std::nothrow) char[length + 1];
  if (text == nullptr) return;  // dropped, as a failed allocation must not stop the caller
  std::memcpy(text, buffer, length + 1);
  if (StatusMessageQueue().Push(text) != 0) delete[] text;
}

int DrainStatusMessages(const std::function<void(const char*)>& consume) {
  tObjectQueue<char>& queue = StatusMessageQueue();
  int taken = 0;
  // One consumer: when Count() says a line is there, Pop does not block.
  while (queue.Count() > 0) {
    char* text = queue.Pop();
    if (text == nullptr) break;
    if (consume) consume(text);
    delete[] text;
    ++taken;
  }
  return taken;
}
