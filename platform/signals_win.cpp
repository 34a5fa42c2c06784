#include "platform/signals.h"

#include <atomic>

#include <windows.h>

namespace platform {
namespace {

std::atomic<int> g_stopEvent{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      // 0 is CTRL_C_EVENT's own number: store event + 1 so the flag is set.
      g_stopEvent.store(static_cast<int>(event) + 1, std::memory_order_relaxed);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool InstallStopRequestHandlers() {
  // A process started with CREATE_NEW_PROCESS_GROUP ignores Ctrl-C until
  // this is undone; a stand-alone tool wants it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

bool StopRequested() { return g_stopEvent.load(std::memory_order_relaxed) != 0; }

int StopRequestNumber() {
  int v = g_stopEvent.load(std::memory_order_relaxed);
  return v == 0 ? 0 : v - 1;
}

}  // namespace platform
