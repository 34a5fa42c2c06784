// A status sink for tests: keeps every line posted to it, from any thread,
// until the test takes them.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "status/status_sink.h"

namespace testsupport {

class StatusLines final : public tStatusSink {
 public:
  void Post(const char* line) override {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.emplace_back(line);
  }

  // Every line posted since the last call, oldest first.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;  // guarded by mu_
};

}  // namespace testsupport
