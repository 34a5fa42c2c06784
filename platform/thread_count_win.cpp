/*
 * Counts threads on Windows from a system-wide thread snapshot, keeping only the entries owned by
 * this process; -1 when the snapshot can't be taken or yields no first entry.
 */
#include "platform/thread_count.h"

#include <windows.h>
#include <tlhelp32.h>

namespace platform {

int CountProcessThreads() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  int count = 0;
  if (Thread32First(snap, &te)) {
    do {
      if (te.th32OwnerProcessID == self) ++count;
      // The size field is set again before each Thread32Next, which expects it filled in on every
      // call.
      te.dwSize = sizeof te;
    } while (Thread32Next(snap, &te));
  } else {
    count = -1;
  }
  CloseHandle(snap);
  return count;
}

}  // namespace platform
