/*
 * Runs one detached reader thread that assembles lines from standard input, queues them under a
 * mutex and marks the end of input. The thread holds its own shared_ptr to the state, so the state
 * outlives the watcher object.
 */
#include "simhost/stdin_watcher.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace simhost {

struct StdinWatcher::State {
  std::mutex mu;
  std::vector<std::string> lines;  // guarded by mu
  bool ended = false;              // guarded by mu
};

StdinWatcher::StdinWatcher() : state_(std::make_shared<State>()) {}

void StdinWatcher::Start() {
  std::thread([state = state_] {
    std::string line;
    char buf[512];
    while (std::fgets(buf, sizeof buf, stdin) != nullptr) {
      line += buf;
      // fgets reads at most 511 characters at a time, so a longer line arrives in pieces and is
      // queued only once its newline is read.
      if (line.empty() || line.back() != '\n') continue;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      std::lock_guard<std::mutex> lock(state->mu);
      state->lines.push_back(std::move(line));
      line.clear();
    }
    {
      std::lock_guard<std::mutex> lock(state->mu);
      if (!line.empty()) state->lines.push_back(std::move(line));
      state->ended = true;
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }).detach();
}

bool StdinWatcher::Ended() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  // Stays false while lines are queued, so the last commands are taken before the run stops.
  return state_->ended && state_->lines.empty();
}

std::vector<std::string> StdinWatcher::TakeLines() {
  std::lock_guard<std::mutex> lock(state_->mu);
  std::vector<std::string> out;
  out.swap(state_->lines);
  return out;
}

}  // namespace simhost
