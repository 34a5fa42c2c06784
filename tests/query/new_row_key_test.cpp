/*
 * Checks the row keys NewRowKey writes: the text matches the shape of counter, time, host and
 * process id, the counter rises by one from one call to the next, and keys stay distinct when
 * several threads ask at once.
 */
#include "templatelib/query/new_row_key.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_info.h"

namespace {

// counter - Www Mmm d hh:mm:ss yyyy (no blanks) @ host - pid
const std::regex kKeyShape(R"(^(\d+)-(Sun|Mon|Tue|Wed|Thu|Fri|Sat)(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)(\d{1,2})(\d\d:\d\d:\d\d)(\d{4})@(.+)-(\d+)$)");

TEST(NewRowKey, HasCounterTimeHostAndProcessFields) {
  tString key;
  ASSERT_EQ(NewRowKey(key), kS_OK);
  std::smatch m;
  std::string text = key.c_str();
  ASSERT_TRUE(std::regex_match(text, m, kKeyShape)) << text;
  std::string host = platform::HostName();
  // The expected host is the host name cut to its first 499 characters, or noHostName when the
  // name is empty.
  host = host.empty() ? std::string("noHostName") : host.substr(0, 499);
  for (char& c : host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) c = '_';
  }
  // The host group is greedy, so a host holding '-' still matches; group 8 is the digits after the
  // last '-'.
  EXPECT_EQ(m[7].str(), host);
  EXPECT_EQ(std::stoul(m[8].str()), platform::ProcessId());
  for (char c : text) EXPECT_FALSE(std::isspace(static_cast<unsigned char>(c))) << text;
}

TEST(NewRowKey, CounterCountsUpByOne) {
  tString a, b;
  ASSERT_EQ(NewRowKey(a), kS_OK);
  ASSERT_EQ(NewRowKey(b), kS_OK);
  // strtoul stops at the first '-', so each value is just the leading counter field.
  unsigned long first = std::strtoul(a.c_str(), nullptr, 10);
  unsigned long second = std::strtoul(b.c_str(), nullptr, 10);
  EXPECT_EQ(second, first + 1);
}

TEST(NewRowKey, KeysAreUniqueAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::mutex mu;
  std::set<std::string> keys;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      tString key;
      for (int i = 0; i < kPerThread; ++i) {
        ASSERT_EQ(NewRowKey(key), kS_OK);
        std::lock_guard<std::mutex> lock(mu);
        keys.insert(key.c_str());
      }
    });
  }
  for (auto& t : threads) t.join();
  // With 4 threads of 500 keys each, the set must hold 2000 keys; any duplicate leaves it smaller.
  EXPECT_EQ(keys.size(), static_cast<size_t>(kThreads * kPerThread));
}

}  // namespace
