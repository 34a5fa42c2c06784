// Baseline for the stream's frame timing: a thread that does nothing but
// wake every 20 ms with the plain system sleep (to an absolute deadline 20 ms
// after its previous wake, so it slips as the stream's schedule does), for
// S seconds. Prints the same interval line as tarvik-listen --stats, so the
// two can be read side by side: what the machine's scheduler gives any
// thread, against what the stream achieves.
//
// Usage: sleep_jitter [SECONDS]   (default 30)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  const auto interval = std::chrono::milliseconds(20);
  std::vector<double> gaps;
  gaps.reserve(static_cast<size_t>(seconds * 50) + 16);
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  auto last = Clock::now();
  while (last < end) {
    std::this_thread::sleep_until(last + interval);
    const auto now = Clock::now();
    gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  if (gaps.empty()) return 1;
  std::sort(gaps.begin(), gaps.end());
  auto at = [&](double q) { return gaps[std::min(gaps.size() - 1, static_cast<size_t>(q * (gaps.size() - 1) + 0.5))]; };
  std::printf("sleep_jitter: wakes %zu, interval ms p50 %.3f p99 %.3f max %.3f\n", gaps.size(), at(0.5), at(0.99),
              gaps.back());
  return 0;
}
