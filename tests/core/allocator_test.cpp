#include "templatelib/core/allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "tests/core/capture_debug.h"

namespace {

std::atomic<int> g_destroyed{0};

struct PoolObject {
  PoolObject() : self(this) {}
  ~PoolObject() { g_destroyed.fetch_add(1); }
  PoolObject* self;
  int content = 0;
};

TEST(tAllocator, RecyclesThroughTheFreeList) {
  tAllocator<PoolObject> pool;
  PoolObject* a = pool.Acquire();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->self, a);
  EXPECT_EQ(pool.FreshCount(), 1);
  a->content = 7;
  pool.Release(a);
  PoolObject* again = pool.Acquire();
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->content, 7);  // handed out as released
  EXPECT_EQ(pool.FreshCount(), 1);
  EXPECT_FALSE(pool.DeletionThreadRunning());
  delete again;
}

TEST(tAllocator, OverflowGoesToTheDeletionThread) {
  g_destroyed = 0;
  const int capacity = 8;
  tAllocator<PoolObject> pool(capacity);
  std::vector<PoolObject*> objects;
  for (int i = 0; i < capacity + 3; ++i) objects.push_back(pool.Acquire());
  EXPECT_EQ(pool.FreshCount(), capacity + 3);
  for (int i = 0; i < capacity; ++i) pool.Release(objects[i]);
  EXPECT_FALSE(pool.DeletionThreadRunning());  // nothing overflowed yet
  for (int i = capacity; i < capacity + 3; ++i) pool.Release(objects[i]);
  EXPECT_TRUE(pool.DeletionThreadRunning());
  EXPECT_EQ(pool.FreeCount(), capacity);
  pool.Shutdown();  // destroys what was queued, joins the thread
  EXPECT_EQ(g_destroyed.load(), 3);
  EXPECT_FALSE(pool.DeletionThreadRunning());
  // A later discard starts a thread again.
  pool.Discard(pool.Acquire());
  EXPECT_TRUE(pool.DeletionThreadRunning());
  pool.Shutdown();
  EXPECT_EQ(g_destroyed.load(), 4);
}

// A batch fills the free list as single releases would; the rest goes to
// the deletion thread.
TEST(tAllocator, ReleaseManyOverflowsToTheDeletionThread) {
  g_destroyed = 0;
  const int capacity = 8;
  tAllocator<PoolObject> pool(capacity);
  std::vector<PoolObject*> objects;
  for (int i = 0; i < capacity + 3; ++i) objects.push_back(pool.Acquire());
  pool.Release(objects[0]);
  pool.ReleaseMany(objects.data() + 1, capacity + 2);
  EXPECT_EQ(pool.FreeCount(), capacity);
  pool.Shutdown();
  EXPECT_EQ(g_destroyed.load(), 3);
  // Handed out again in the order they came back.
  for (int i = 0; i < capacity; ++i) EXPECT_EQ(pool.Acquire(), objects[static_cast<size_t>(i)]);
  for (int i = 0; i < capacity; ++i) delete objects[static_cast<size_t>(i)];
}

TEST(tAllocator, FullSizedFreeListOverflow) {
  g_destroyed = 0;
  tAllocator<PoolObject> pool;
  EXPECT_EQ(pool.FreeCapacity(), 65536);
  std::vector<PoolObject*> objects(65537);
  for (auto& o : objects) o = pool.Acquire();
  for (int i = 0; i < 65536; ++i) pool.Release(objects[i]);
  EXPECT_FALSE(pool.DeletionThreadRunning());
  pool.Release(objects[65536]);
  EXPECT_TRUE(pool.DeletionThreadRunning());
  // The object is destroyed in the background; wait a bounded time.
  for (int i = 0; i < 5000 && g_destroyed.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(g_destroyed.load(), 1);
  pool.Shutdown();
  pool.DrainFreeList();
  EXPECT_EQ(g_destroyed.load(), 65537);
}

// Several threads acquire, release and discard at once while the deletion
// thread runs; every object is destroyed exactly once (ASan/TSan check the
// rest).
TEST(tAllocator, ConcurrentReleaseAndDiscard) {
  g_destroyed = 0;
  int created = 0;
  {
    tAllocator<PoolObject> pool(32);
    std::vector<std::thread> threads;
    std::atomic<int> discarded{0};
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&pool, &discarded, t] {
        std::vector<PoolObject*> held;
        for (int round = 0; round < 200; ++round) {
          for (int i = 0; i < 10; ++i) {
            PoolObject* o = pool.Acquire();
            ASSERT_NE(o, nullptr);
            o->content = t;
            held.push_back(o);
          }
          for (size_t i = 0; i < held.size(); ++i) {
            if ((i + round) % 3 == 0) {
              pool.Discard(held[i]);
              discarded.fetch_add(1);
            } else {
              pool.Release(held[i]);
            }
          }
          held.clear();
        }
      });
    }
    for (auto& th : threads) th.join();
    created = pool.FreshCount();
  }  // destructor: shutdown and free list drained
  EXPECT_EQ(g_destroyed.load(), created);
}

}  // namespace

namespace {

std::atomic<int> g_thrown{0};

struct ThrowingObject {
  ThrowingObject() : self(this) {}
  // Throws once for an object marked so; destroying goes on regardless.
  ~ThrowingObject() noexcept(false) {
    if (throws) {
      g_thrown.fetch_add(1);
      throw 1;
    }
  }
  ThrowingObject* self;
  bool throws = false;
};

// An exception while the deletion thread destroys one object is reported
// and the thread goes on with the next object (an exception escaping the
// thread would end the process).
TEST(tAllocator, DeletionThreadSurvivesAThrowingDestructor) {
  CaptureDebug debug;
  g_thrown = 0;
  tAllocator<ThrowingObject> pool;
  ThrowingObject* bad = pool.Acquire();
  bad->throws = true;
  pool.Discard(bad);
  pool.Discard(pool.Acquire());
  pool.Discard(pool.Acquire());
  pool.Shutdown();  // the thread drained the queue and ended on its own
  EXPECT_EQ(g_thrown.load(), 1);
  EXPECT_NE(debug.All().find("tAllocator: Exception occured while deleting a single element at x"), std::string::npos);
}

}  // namespace
