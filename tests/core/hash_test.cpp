#include "templatelib/core/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "templatelib/core/attribute.h"

namespace {

TEST(tHash, ReferenceValues) {
  struct Case {
    const char* key;
    uint32_t hash;
    int32_t bin;
  } cases[] = {
      {"ABC", 0xFCF38900u, 256},
      {"SYSTEM.ROWNUMBER", 0xD37BAD97u, 407},
      {"", 0x8402B921u, 289},
  };
  tHash index;
  index.Setup(1024);
  for (const Case& c : cases) {
    EXPECT_EQ(tHash::Hash(c.key, std::strlen(c.key)), c.hash) << c.key;
    EXPECT_EQ(index.HashKey(c.key), c.bin) << c.key;
  }
  // Upper-casing happens before hashing; a null key is the empty key.
  EXPECT_EQ(index.HashKey("abc"), 256);
  EXPECT_EQ(index.HashKey("System.RowNumber"), 407);
  EXPECT_EQ(index.HashKey(nullptr), 289);
}

TEST(tHash, SignedBytesAndLongKeysAreStable) {
  // Bytes from 0x80 up are signed; keys of 12 bytes and more go through
  // the block loop. Same text, same hash, whatever the case.
  std::string long_key = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  tHash index;
  index.Setup(1 << 16);
  EXPECT_EQ(index.HashKey(long_key.c_str()), index.HashKey(upper.c_str()));
  EXPECT_NE(tHash::Hash("\xe9", 1), tHash::Hash("\x69", 1));
}

TEST(tHash, SetupBinCounts) {
  struct Case {
    uint32_t n;
    int32_t bins;
  } cases[] = {{1000, 1024}, {1024, 1024}, {1025, 2048}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {5000, 8192}};
  for (const Case& c : cases) {
    tHash index;
    index.Setup(c.n);
    EXPECT_EQ(index.BinCount(), c.bins) << c.n;
    EXPECT_EQ(index.EntryCount(), 0);
  }
}

// Rows are plain attributes; the index points at them.
class HashIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& r : rows) r = new tAttribute<char>();
    index.Setup(1024);
  }
  void TearDown() override {
    index.Clear();
    for (auto* r : rows) {
      EXPECT_EQ(r->indexEntries, 0u);
      delete r;
    }
  }
  // Three distinct keys that land in one bin of 1,024.
  std::vector<std::string> CollidingKeys(int n) {
    std::vector<std::string> keys;
    int32_t bin = index.HashKey("k0");
    for (int i = 0; keys.size() < static_cast<size_t>(n); ++i) {
      std::string k = "k" + std::to_string(i);
      if (index.HashKey(k.c_str()) == bin) keys.push_back(k);
    }
    return keys;
  }
  tHash index;
  tAttribute<char>* rows[4];
};

TEST_F(HashIndexTest, AddReportsPlaces) {
  auto keys = CollidingKeys(3);
  int32_t position = 0;
  ASSERT_EQ(index.Add(keys[0].c_str(), rows[0], true, &position), kS_OK);
  EXPECT_EQ(position, 1);
  ASSERT_EQ(index.Add(keys[1].c_str(), rows[1], true, &position), kS_OK);
  EXPECT_EQ(position, 1);
  ASSERT_EQ(index.Add(keys[2].c_str(), rows[2], true, &position), kS_OK);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(index.EntryCount(), 3);
  EXPECT_EQ(index.ChainLength(index.HashKey(keys[0].c_str())), 3);
  // The same key and row again: no new entry, its place reported.
  ASSERT_EQ(index.Add(keys[0].c_str(), rows[0], true, &position), kS_OK);
  EXPECT_EQ(position, 1);
  ASSERT_EQ(index.Add(keys[2].c_str(), rows[2], true, &position), kS_OK);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(index.EntryCount(), 3);
  // Same key, another row: a second entry (match on value).
  ASSERT_EQ(index.Add(keys[0].c_str(), rows[3], true, &position), kS_OK);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(index.EntryCount(), 4);
  // Without value matching the first entry with the key is re-pointed.
  ASSERT_EQ(index.Add(keys[1].c_str(), rows[3], false, &position), kS_OK);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(index.EntryCount(), 4);
  EXPECT_EQ(rows[1]->indexEntries, 0u);
  EXPECT_EQ(rows[3]->indexEntries, 2u);
}

TEST_F(HashIndexTest, FindFirstFindNextWalkOneKey) {
  auto keys = CollidingKeys(2);
  index.Add(keys[0].c_str(), rows[0], true, nullptr);
  index.Add(keys[1].c_str(), rows[1], true, nullptr);
  index.Add(keys[0].c_str(), rows[2], true, nullptr);
  std::string upper = keys[0];
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ASSERT_EQ(index.FindFirst(upper.c_str()), kS_OK);
  EXPECT_EQ(index.FindNext(), rows[0]);
  EXPECT_EQ(index.FindNext(), rows[2]);
  EXPECT_EQ(index.FindNext(), nullptr);
  EXPECT_EQ(index.Find(keys[1].c_str()), rows[1]);

  // A key whose chain holds other keys only.
  auto more = CollidingKeys(3);
  EXPECT_EQ(index.FindFirst(more[2].c_str()), kE_FAIL);
  EXPECT_EQ(index.FindNext(), nullptr);

  tHash empty;
  EXPECT_EQ(empty.FindFirst("x"), kS_FALSE);
  EXPECT_EQ(empty.FindNext(), nullptr);
}

TEST_F(HashIndexTest, RemoveItem) {
  index.Add("a", rows[0], true, nullptr);
  EXPECT_EQ(index.RemoveItem("a", rows[1]), kS_FALSE);  // another row
  EXPECT_EQ(index.EntryCount(), 1);
  EXPECT_EQ(index.RemoveItem("A", rows[0]), kS_OK);
  EXPECT_EQ(index.EntryCount(), 0);
  EXPECT_EQ(index.RemoveItem("a", rows[0]), kS_FALSE);
  tHash no_bins;
  EXPECT_EQ(no_bins.RemoveItem("a", rows[0]), kE_FAIL);
}

// Removing the entry a lookup is about to visit must not leave the lookup
// on a released node.
TEST_F(HashIndexTest, RemovalDuringLookupMovesTheLookupOn) {
  index.Add("k", rows[0], true, nullptr);
  index.Add("k", rows[1], true, nullptr);
  index.Add("k", rows[2], true, nullptr);
  ASSERT_EQ(index.FindFirst("k"), kS_OK);
  EXPECT_EQ(index.FindNext(), rows[0]);
  ASSERT_EQ(index.RemoveItem("k", rows[1]), kS_OK);  // the next one
  EXPECT_EQ(index.FindNext(), rows[2]);
  EXPECT_EQ(index.FindNext(), nullptr);
  ASSERT_EQ(index.FindFirst("k"), kS_OK);
  index.Clear();
  EXPECT_EQ(index.FindNext(), nullptr);
}

// Two key columns of one row that hold the same key (letter case aside)
// share an entry; it goes only when both filings are taken back.
TEST_F(HashIndexTest, FilingsOfOneValueUnderOneKeyShareAnEntry) {
  ASSERT_EQ(index.Add("a", rows[0], true, nullptr), kS_OK);
  ASSERT_EQ(index.Add("A", rows[0], true, nullptr), kS_OK);
  ASSERT_EQ(index.Add("a", rows[1], true, nullptr), kS_OK);
  EXPECT_EQ(index.EntryCount(), 2);
  EXPECT_EQ(rows[0]->indexEntries, 1u);
  ASSERT_EQ(index.RemoveItem("a", rows[0]), kS_OK);
  EXPECT_EQ(index.EntryCount(), 2);
  ASSERT_EQ(index.FindFirst("a"), kS_OK);
  EXPECT_EQ(index.FindNext(), rows[0]);
  EXPECT_EQ(index.FindNext(), rows[1]);
  EXPECT_EQ(index.FindNext(), nullptr);
  ASSERT_EQ(index.RemoveItem("A", rows[0]), kS_OK);
  EXPECT_EQ(index.EntryCount(), 1);
  EXPECT_EQ(index.Find("a"), rows[1]);
  EXPECT_EQ(index.RemoveItem("a", rows[0]), kS_FALSE);
}

// Whatever order rows are filed in, a lookup meets them in the order of
// their place among the children.
TEST_F(HashIndexTest, ChainsFollowTheOrderOfTheRows) {
  auto keys = CollidingKeys(2);
  for (int i = 0; i < 4; ++i) rows[i]->order = static_cast<uint64_t>(10 * (i + 1));
  for (int i : {2, 0, 3, 1}) {
    ASSERT_EQ(index.Add(keys[0].c_str(), rows[i], true, nullptr), kS_OK);
    ASSERT_EQ(index.Add(keys[1].c_str(), rows[3 - i], true, nullptr), kS_OK);
  }
  for (const std::string& key : keys) {
    ASSERT_EQ(index.FindFirst(key.c_str()), kS_OK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(index.FindNext(), rows[i]) << key << " " << i;
    EXPECT_EQ(index.FindNext(), nullptr);
  }
}

TEST_F(HashIndexTest, AddOrReplaceAndRemoveAllOf) {
  index.AddOrReplace("n", rows[0]);
  index.AddOrReplace("N", rows[1]);  // same key: re-pointed
  EXPECT_EQ(index.EntryCount(), 1);
  EXPECT_EQ(index.Find("n"), rows[1]);
  index.AddOrReplace("m", rows[1]);
  index.Add("x", rows[1], true, nullptr);
  EXPECT_EQ(rows[1]->indexEntries, 3u);
  EXPECT_EQ(index.RemoveAllOf(rows[1]), 3);
  EXPECT_EQ(index.EntryCount(), 0);
  tHash no_bins;
  no_bins.AddOrReplace("n", rows[0]);  // nothing without bins
  EXPECT_EQ(no_bins.EntryCount(), 0);
}

}  // namespace
