#include "status/status_queue.h"

#include <cstring>
#include <memory>
#include <new>

tStatusQueue::~tStatusQueue() {
  lines_.SetBlocking(false);
  while (char* line = lines_.Pop()) delete[] line;
}

void tStatusQueue::Post(const char* line) {
  size_t length = std::strlen(line);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) return;  // dropped: a failed allocation must not stop the caller
  std::memcpy(copy, line, length + 1);
  if (lines_.Push(copy) != 0) delete[] copy;
}

int tStatusQueue::Drain(const std::function<void(const char*)>& consume) {
  int taken = 0;
  // One consumer: when Count() says a line is there, Pop does not block.
  while (lines_.Count() > 0) {
    std::unique_ptr<char[]> line(lines_.Pop());
    if (line == nullptr) break;
    ++taken;
    if (consume) consume(line.get());
  }
  return taken;
}
