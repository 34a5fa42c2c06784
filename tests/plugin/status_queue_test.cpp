/*
 * Checks the process-wide status queue through PostStatusMessage and DrainStatusMessages. Lines
 * come out in posting order, and a drain hands each line over once and returns how many it handed
 * over. A line longer than 9999 characters is cut to that length. Posts from several threads all
 * arrive, and each thread's lines keep their order. Each test first drains with a null callback,
 * so lines left by earlier tests do not count.
 */
#include "plugin/status_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(StatusQueue, KeepsLinesInOrderAndDrainsThemOnce) {
  DrainStatusMessages(nullptr);
  PostStatusMessage("Created PRN File: %s", "a/b.prn");
  PostStatusMessage(" ");
  PostStatusMessage("%s", "100% literal");  // outside text goes in as an argument
  std::vector<std::string> seen;
  EXPECT_EQ(DrainStatusMessages([&](const char* t) { seen.emplace_back(t); }), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"Created PRN File: a/b.prn", " ", "100% literal"}));
  EXPECT_EQ(DrainStatusMessages(nullptr), 0);
}

TEST(StatusQueue, CutsVeryLongLinesTo9999Characters) {
  DrainStatusMessages(nullptr);
  std::string longText(20000, 'x');
  PostStatusMessage("%s", longText.c_str());
  size_t length = 0;
  DrainStatusMessages([&](const char* t) { length = std::string(t).size(); });
  EXPECT_EQ(length, 9999u);
}

TEST(StatusQueue, GrowsBeyondItsFirstCapacityAndTakesPostsFromManyThreads) {
  DrainStatusMessages(nullptr);
  constexpr int kThreads = 4, kEach = 300;  // 1,200 lines: the ring must grow past 256 slots
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) PostStatusMessage("%d:%d", t, i);
    });
  }
  for (auto& th : threads) th.join();

  std::vector<int> next(kThreads, 0);
  int total = DrainStatusMessages([&](const char* text) {
    int t = 0, i = 0;
    ASSERT_EQ(std::sscanf(text, "%d:%d", &t, &i), 2);
    EXPECT_EQ(i, next[t]) << "lines of one thread arrive in the order posted";
    next[t] = i + 1;
  });
  EXPECT_EQ(total, kThreads * kEach);
}
