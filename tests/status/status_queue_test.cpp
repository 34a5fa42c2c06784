/*
 * Tests tStatusQueue through PostStatusMessage, which formats printf-style text into one queued
 * line, and Drain, which hands each queued line to a callback and returns how many it handed over.
 * The tests check that lines keep their order and are gone once drained, that long text is cut,
 * that a consumer that throws loses only the line it was given, and that several threads can post
 * at once.
 */
#include "status/status_queue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drains whatever is left into a vector, in the order Drain delivers it.
std::vector<std::string> TakeAll(tStatusQueue& queue) {
  std::vector<std::string> lines;
  queue.Drain([&](const char* line) { lines.emplace_back(line); });
  return lines;
}

TEST(StatusQueue, KeepsLinesInOrderAndDrainsThemOnce) {
  tStatusQueue queue;
  PostStatusMessage(queue, "Created PRN File: %s", "a/b.prn");
  PostStatusMessage(queue, " ");
  PostStatusMessage(queue, "%s", "100% literal");  // outside text goes in as an argument
  std::vector<std::string> seen;
  EXPECT_EQ(queue.Drain([&](const char* t) { seen.emplace_back(t); }), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"Created PRN File: a/b.prn", " ", "100% literal"}));
  // The first drain emptied the queue, so this one finds nothing and returns 0 without calling the
  // null consumer.
  EXPECT_EQ(queue.Drain(nullptr), 0);
}

TEST(StatusQueue, CutsVeryLongLinesTo9999Characters) {
  tStatusQueue queue;
  std::string longText(20000, 'x');
  PostStatusMessage(queue, "%s", longText.c_str());
  std::vector<std::string> lines = TakeAll(queue);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 9999u);
}

TEST(StatusQueue, AConsumerThatThrowsLosesOnlyItsLine) {
  tStatusQueue queue;
  PostStatusMessage(queue, "first");
  PostStatusMessage(queue, "second");
  EXPECT_THROW(queue.Drain([](const char*) { throw std::runtime_error("log is gone"); }), std::runtime_error);
  // "first" was taken out of the queue before its consumer threw, so only "second" is left.
  EXPECT_EQ(TakeAll(queue), std::vector<std::string>{"second"});
}

TEST(StatusQueue, GrowsBeyondItsFirstCapacityAndTakesPostsFromManyThreads) {
  tStatusQueue queue;
  constexpr int kThreads = 4, kEach = 300;  // 1,200 lines: the ring must grow past 256 slots
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &queue] {
      for (int i = 0; i < kEach; ++i) PostStatusMessage(queue, "%d:%d", t, i);
    });
  }
  for (auto& th : threads) th.join();

  std::vector<int> next(kThreads, 0);
  int total = queue.Drain([&](const char* text) {
    int t = 0, i = 0;
    ASSERT_EQ(std::sscanf(text, "%d:%d", &t, &i), 2);
    // Lines of different threads may interleave, so only the order within each thread is checked,
    // through the next index expected for each thread.
    EXPECT_EQ(i, next[t]) << "lines of one thread arrive in the order posted";
    next[t] = i + 1;
  });
  EXPECT_EQ(total, kThreads * kEach);
}

}  // namespace
