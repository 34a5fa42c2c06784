// Test helper: captures every line sent to the debugger output channel
// while it lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_output.h"

class CaptureDebug {
 public:
  CaptureDebug() {
    platform::SetDebugOutputSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~CaptureDebug() { platform::SetDebugOutputSink({}); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }
  std::string All() {
    std::string all;
    for (const auto& l : Lines()) all += l;
    return all;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};
