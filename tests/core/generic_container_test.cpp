/*
 * Tests tGenericContainer, an ordered list of object pointers, through its two ways of traversal:
 * the built-in walk, whose position is kept inside the container, and a separate
 * tGenericContainerIterator. The cases check append order, removal by cleanObject at the head,
 * middle and tail, removal of the current object during iteration, reuse of spare nodes after
 * Empty and removals, and deletion of owned objects when the container is destroyed, with or
 * without a custom deleter.
 */
#include "templatelib/core/generic_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/capture_debug.h"

namespace {

// The walk position lives in the container, so it must be reset first, and calling this moves that
// shared position.
std::vector<int*> Walk(tGenericContainer<int>& list) {
  std::vector<int*> seen;
  list.ResetWalk();
  while (int* p = list.WalkNext()) seen.push_back(p);
  return seen;
}

// An independent iterator, which leaves the container's built-in walk position untouched.
std::vector<int*> Iterate(tGenericContainer<int>& list) {
  std::vector<int*> seen;
  tGenericContainerIterator<int> it(&list);
  while (int* p = it.Next()) seen.push_back(p);
  return seen;
}

class ContainerTest : public ::testing::Test {
 protected:
  void Fill(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(list.Append(&items[i]), kS_OK);
  }
  std::vector<int*> Items(std::initializer_list<int> indexes) {
    std::vector<int*> out;
    for (int i : indexes) out.push_back(&items[i]);
    return out;
  }
  // Only the addresses matter: Fill appends them and Items maps indexes back to the same
  // addresses, so results compare by pointer identity.
  int items[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  tGenericContainer<int> list;
};

TEST_F(ContainerTest, AppendWalkAndIterateInOrder) {
  EXPECT_EQ(list.Append(nullptr), kE_POINTER);
  EXPECT_TRUE(Walk(list).empty());
  Fill(4);
  EXPECT_EQ(list.Count(), 4u);
  EXPECT_EQ(Walk(list), Items({0, 1, 2, 3}));
  EXPECT_EQ(Iterate(list), Items({0, 1, 2, 3}));
}

TEST_F(ContainerTest, CleanObjectCases) {
  Fill(5);
  int stranger = 42;
  EXPECT_EQ(list.cleanObject(&stranger), kE_FAIL);
  EXPECT_EQ(list.Count(), 5u);
  // While clearing, cleanObject reports success but removes nothing, as the unchanged count of 5
  // shows.
  list.SetClearing(true);
  EXPECT_EQ(list.cleanObject(&items[2]), kS_OK);  // nothing done while clearing
  EXPECT_EQ(list.Count(), 5u);
  list.SetClearing(false);

  EXPECT_EQ(list.cleanObject(&items[2]), kS_OK);  // middle
  EXPECT_EQ(list.cleanObject(&items[0]), kS_OK);  // head
  EXPECT_EQ(list.cleanObject(&items[4]), kS_OK);  // tail
  EXPECT_EQ(Walk(list), Items({1, 3}));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.cleanObject(&items[2]), kE_FAIL);  // already gone
  // The spare nodes are reused: appending does not disturb the order.
  ASSERT_EQ(list.Append(&items[7]), kS_OK);
  ASSERT_EQ(list.Append(&items[8]), kS_OK);
  EXPECT_EQ(Iterate(list), Items({1, 3, 7, 8}));
  EXPECT_EQ(list.cleanObject(&items[1]), kS_OK);
  EXPECT_EQ(list.cleanObject(&items[3]), kS_OK);
  EXPECT_EQ(list.cleanObject(&items[7]), kS_OK);
  EXPECT_EQ(list.cleanObject(&items[8]), kS_OK);  // head and tail
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(Walk(list).empty());
  ASSERT_EQ(list.Append(&items[9]), kS_OK);
  EXPECT_EQ(Walk(list), Items({9}));
}

TEST_F(ContainerTest, RemovingTheCurrentObjectWhileIterating) {
  // Remove every object the iterator returns that matches a pattern, both
  // with cleanObject and with RemoveCurrent, and check the survivors.
  for (bool use_remove_current : {false, true}) {
    for (unsigned mask = 0; mask < 64; ++mask) {
      tGenericContainer<int> l;
      for (int i = 0; i < 6; ++i) ASSERT_EQ(l.Append(&items[i]), kS_OK);
      std::vector<int*> seen, kept;
      tGenericContainerIterator<int> it(&l);
      while (int* p = it.Next()) {
        seen.push_back(p);
        // Each item's value equals its index, so bit i of mask selects item i; for example, mask 5
        // removes items 0 and 2 and keeps 1, 3, 4 and 5.
        if (mask & (1u << *p)) {
          ASSERT_EQ(use_remove_current ? it.RemoveCurrent() : l.cleanObject(p), kS_OK);
        } else {
          kept.push_back(p);
        }
      }
      // Removing the current object must not make the iterator skip or repeat any later object.
      ASSERT_EQ(seen, Items({0, 1, 2, 3, 4, 5})) << mask;
      ASSERT_EQ(Iterate(l), kept) << mask;
      ASSERT_EQ(l.Count(), kept.size());
    }
  }
}

TEST_F(ContainerTest, EmptyKeepsNodesForReuse) {
  Fill(3);
  list.Empty();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(Walk(list).empty());
  EXPECT_TRUE(Iterate(list).empty());
  Fill(5);
  EXPECT_EQ(Walk(list), Items({0, 1, 2, 3, 4}));
}

TEST(GenericContainerOwnership, DestroyDeletesOwnedObjectsOnlyUpToTail) {
  static int destroyed;
  destroyed = 0;
  struct Counted {
    ~Counted() { ++destroyed; }
  };
  {
    tGenericContainer<Counted> owner;
    owner.ownsObjects = true;
    // The node pushed here is taken by the first Append, which the pool count of 0 confirms.
    owner.nodePool = new tObjectQueue<tGenericContainerNode<Counted>>(16, false, false);
    owner.nodePool->Push(new tGenericContainerNode<Counted>());  // a pooled node gets used
    Counted* a = new Counted;
    Counted* b = new Counted;
    ASSERT_EQ(owner.Append(a), kS_OK);
    ASSERT_EQ(owner.Append(b), kS_OK);
    EXPECT_EQ(owner.nodePool->Count(), 0);
    owner.nodePool->Push(new tGenericContainerNode<Counted>());
    // Once detached, b is deleted by hand, so the container's destruction deletes only a, giving
    // 2.
    ASSERT_EQ(owner.cleanObject(b), kS_OK);  // no longer the container's
    delete b;
  }
  EXPECT_EQ(destroyed, 2);  // b by hand, a by the container; nodes freed (ASan)

  destroyed = 0;
  {
    tGenericContainer<Counted> with_deleter;
    with_deleter.ownsObjects = true;
    // The deleter adds 10 and then deletes, whose destructor adds 1 more, so one owned object
    // yields 11.
    with_deleter.deleter = [](Counted* c) {
      destroyed += 10;
      delete c;
    };
    ASSERT_EQ(with_deleter.Append(new Counted), kS_OK);
  }
  EXPECT_EQ(destroyed, 11);
}

}  // namespace
