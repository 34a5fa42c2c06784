/*
 * Stores the number of each SIGINT or SIGTERM that arrives in one atomic, which StopRequested and
 * StopRequestNumber read.
 */
#include "platform/signals.h"

#include <atomic>
#include <csignal>

#include <signal.h>

namespace platform {
namespace {

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnStopSignal(int sig) { g_stopSignal.store(sig, std::memory_order_relaxed); }

}  // namespace

bool InstallStopRequestHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART resumes interrupted system calls where the system supports it, instead of failing
  // them with EINTR.
  sa.sa_flags = SA_RESTART;
  bool ok = sigaction(SIGINT, &sa, nullptr) == 0;
  // The call comes before && ok, so SIGTERM is installed even when SIGINT failed.
  ok = sigaction(SIGTERM, &sa, nullptr) == 0 && ok;
  return ok;
}

bool StopRequested() { return g_stopSignal.load(std::memory_order_relaxed) != 0; }

int StopRequestNumber() { return g_stopSignal.load(std::memory_order_relaxed); }

}  // namespace platform
