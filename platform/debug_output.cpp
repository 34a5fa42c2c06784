/*
 * Sends debug text either to a sink installed by SetDebugOutputSink or to the system channel. One
 * mutex guards both the sink and every write, so concurrent lines never interleave.
 */
#include "platform/debug_output.h"

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

// Function-local statics are built on first use, so output during other files' static
// initialisation still finds them.
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

DebugOutputSink& Sink() {
  static DebugOutputSink s;
  return s;
}

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    auto c = static_cast<unsigned long>(*p);
    // Each non-ASCII character becomes one '?', so L"aé" becomes "a?".
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

}  // namespace

void SetDebugOutputSink(DebugOutputSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}

void DebuggerOutput(const char* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    // The sink runs while the lock is held. A sink that calls back into these functions would
    // deadlock, because std::mutex is not recursive.
    Sink()(text);
    return;
  }
#ifdef _WIN32
  OutputDebugStringA(text);
#else
  std::fputs(text, stderr);
  std::fflush(stderr);
#endif
}

void DebuggerOutputW(const wchar_t* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    Sink()(Narrow(text));
    return;
  }
#ifdef _WIN32
  OutputDebugStringW(text);
#else
  std::fputs(Narrow(text).c_str(), stderr);
  std::fflush(stderr);
#endif
}

}  // namespace platform
