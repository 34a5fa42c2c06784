/*
 * Exercises tObjectQueue, a first-in-first-out queue of object pointers whose constructor takes a
 * capacity, whether Pop waits on an empty queue, and whether a full queue grows. The
 * single-threaded tests check order across the wrap of the ring, refusal or growth when full, and
 * batch pushes. The threaded tests check that a waiting Pop is woken by Push, drains what is left
 * after Close, and returns null once Close or SetBlocking(false) releases it.
 */
#include "templatelib/core/object_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Objects are just distinct addresses into one array.
std::vector<int> MakeItems(int n) {
  // The values are never read; each object is only a distinct address.
  std::vector<int> items(n);
  for (int i = 0; i < n; ++i) items[i] = i;
  return items;
}

TEST(tObjectQueue, NonBlockingFifoAndEmptyPop) {
  // Capacity 4, Pop does not wait and the queue does not grow, so an empty Pop returns null at
  // once.
  tObjectQueue<int> q(4, false, false);
  auto items = MakeItems(4);
  EXPECT_EQ(q.Pop(), nullptr);
  for (int round = 0; round < 3; ++round) {  // rounds make the ring wrap
    ASSERT_EQ(q.Push(&items[0]), kS_OK);
    ASSERT_EQ(q.Push(&items[1]), kS_OK);
    ASSERT_EQ(q.Push(&items[2]), kS_OK);
    EXPECT_EQ(q.Pop(), &items[0]);
    ASSERT_EQ(q.Push(&items[3]), kS_OK);
    // Three are held: the slot freed by the first Pop was taken again by the fourth push.
    EXPECT_EQ(q.Count(), 3);
    EXPECT_EQ(q.Pop(), &items[1]);
    EXPECT_EQ(q.Pop(), &items[2]);
    EXPECT_EQ(q.Pop(), &items[3]);
    EXPECT_EQ(q.Pop(), nullptr);
  }
  // A null object is refused, so a null from Pop can only mean that nothing was taken.
  EXPECT_EQ(q.Push(nullptr), kE_POINTER);
}

TEST(tObjectQueue, FullQueueRefusesUnlessGrowable) {
  const int n = kObjectQueueDefaultCapacity;
  auto items = MakeItems(n + 1);
  tObjectQueue<int> fixed(n, false, false);
  for (int i = 0; i < n; ++i) ASSERT_EQ(fixed.Push(&items[i]), kS_OK);
  // The push past capacity fails and leaves the capacity as it was.
  EXPECT_EQ(fixed.Push(&items[n]), kE_FAIL);
  EXPECT_EQ(fixed.Capacity(), n);

  tObjectQueue<int> growable(n, false, true);
  for (int i = 0; i <= n; ++i) ASSERT_EQ(growable.Push(&items[i]), kS_OK);
  // One push past capacity grows the ring by 512 slots, not by doubling: n becomes n + 512.
  EXPECT_EQ(growable.Capacity(), n + 512);
  for (int i = 0; i <= n; ++i) ASSERT_EQ(growable.Pop(), &items[i]) << i;
  EXPECT_EQ(growable.Pop(), nullptr);
}

// Growth when the ring has wrapped: the oldest objects sit at the end of
// the ring and the newest at its start.
TEST(tObjectQueue, GrowthKeepsOrderWhenWrapped) {
  // Each offset moves the start of the ring before it fills. With 0 it never wraps; with 7 only
  // one slot is left before the end.
  for (int offset : {0, 1, 5, 7}) {
    const int capacity = 8;
    auto items = MakeItems(64);
    tObjectQueue<int> q(capacity, false, true);
    int next_in = 0, next_out = 0;
    for (int i = 0; i < offset; ++i) ASSERT_EQ(q.Push(&items[next_in++]), kS_OK);
    for (int i = 0; i < offset; ++i) ASSERT_EQ(q.Pop(), &items[next_out++]);
    while (next_in - next_out < capacity + 3) ASSERT_EQ(q.Push(&items[next_in++]), kS_OK);
    // Eleven objects held in a ring of 8 forced exactly one growth, to 8 + 512 = 520.
    EXPECT_EQ(q.Capacity(), capacity + 512);
    while (next_out < next_in) ASSERT_EQ(q.Pop(), &items[next_out++]) << "offset " << offset;
    EXPECT_EQ(q.Pop(), nullptr);
  }
}

// A batch goes in order behind what is there: up to the capacity of a
// fixed queue (the count says how many), all of it into a growable one,
// also across the end of a wrapped ring.
TEST(tObjectQueue, PushManyKeepsOrderAndStopsWhenFull) {
  auto items = MakeItems(40);
  std::vector<int*> batch;
  for (auto& item : items) batch.push_back(&item);
  tObjectQueue<int> fixed(8, false, false);
  ASSERT_EQ(fixed.Push(batch[0]), kS_OK);
  ASSERT_EQ(fixed.Pop(), batch[0]);  // the ring now starts one slot in
  // Three fit. The next call offers 10 but only 5 slots are free (8 - 3), and PushMany returns how
  // many went in.
  EXPECT_EQ(fixed.PushMany(batch.data(), 3), 3);
  EXPECT_EQ(fixed.PushMany(batch.data() + 3, 10), 5);
  // The queue is full, so nothing goes in and the count is 0.
  EXPECT_EQ(fixed.PushMany(batch.data() + 8, 1), 0);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(fixed.Pop(), batch[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(fixed.Pop(), nullptr);

  tObjectQueue<int> growable(8, false, true);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(growable.Push(batch[static_cast<size_t>(i)]), kS_OK);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(growable.Pop(), batch[static_cast<size_t>(i)]);
  // All 40 go in, with the ring starting at slot 5 and growing across its end.
  EXPECT_EQ(growable.PushMany(batch.data(), 40), 40);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(growable.Pop(), batch[static_cast<size_t>(i)]) << i;
}

TEST(tObjectQueue, CapacityOneGrows) {
  auto items = MakeItems(3);
  // Even a capacity of 1 grows to hold three objects in order.
  tObjectQueue<int> q(1, false, true);
  for (auto& item : items) ASSERT_EQ(q.Push(&item), kS_OK);
  for (auto& item : items) EXPECT_EQ(q.Pop(), &item);
}

TEST(tObjectQueue, BlockingPopWaitsAndCloseReleases) {
  tObjectQueue<int> q(16, true, true);
  auto items = MakeItems(1000);
  std::vector<int*> received;
  // On a blocking queue an empty Pop waits, so this loop ends only on the null that follows Close.
  std::thread consumer([&] {
    while (int* item = q.Pop()) received.push_back(item);
  });
  std::thread producer([&] {
    for (auto& item : items) ASSERT_EQ(q.Push(&item), kS_OK);
  });
  producer.join();
  q.Close();  // the consumer drains what is left, then gets null
  consumer.join();
  ASSERT_EQ(received.size(), items.size());
  // One producer and one consumer, so the order of the pushes survives intact.
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(received[i], &items[i]);
  EXPECT_TRUE(q.IsClosed());
}

TEST(tObjectQueue, SetNonBlockingReleasesWaiter) {
  tObjectQueue<int> q(4, true, false);
  std::atomic<bool> returned{false};
  std::thread consumer([&] {
    // Whether SetBlocking(false) comes before or after this Pop starts waiting, Pop returns null
    // because nothing was pushed.
    EXPECT_EQ(q.Pop(), nullptr);
    returned = true;
  });
  q.SetBlocking(false);
  consumer.join();
  EXPECT_TRUE(returned);
}

TEST(tObjectQueue, ManyProducersAndConsumers) {
  tObjectQueue<int> q(64, true, true);
  const int per_producer = 2000;
  // Each producer gets its own array, so every pushed address is distinct.
  std::vector<std::vector<int>> items(3, MakeItems(per_producer));
  std::atomic<int> received{0};
  std::vector<std::thread> threads;
  // Two consumers only count what they take; only the total is checked, not the order across
  // producers.
  for (int c = 0; c < 2; ++c) {
    threads.emplace_back([&] {
      while (q.Pop() != nullptr) received.fetch_add(1);
    });
  }
  std::vector<std::thread> producers;
  for (auto& list : items) {
    producers.emplace_back([&q, &list] {
      for (auto& item : list) EXPECT_EQ(q.Push(&item), kS_OK);
    });
  }
  for (auto& p : producers) p.join();
  q.Close();
  for (auto& t : threads) t.join();
  EXPECT_EQ(received.load(), 3 * per_producer);
  EXPECT_EQ(q.Count(), 0);
}

}  // namespace
