#include "templatelib/core/attribute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "templatelib/core/hash.h"
#include "templatelib/core/table_store.h"
#include "tests/core/table_fixture.h"

namespace {

std::vector<std::string> Names(tAttribute<char>* parent) {
  std::vector<std::string> names;
  if (parent->children == nullptr) return names;
  tAttribute<char>::ChildIterator it(parent->children);
  while (tAttribute<char>* child = it.Next()) names.push_back(child->name.c_str());
  return names;
}

TEST(tAttribute, CreateFindAndRemoveChildren) {
  tAttribute<char>* root = tAttribute<char>::CreateChild(nullptr, "Root", "V");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->isValidAttribute());
  EXPECT_EQ(root->state, kStateNew);
  auto* a = tAttribute<char>::CreateChild(root, "Table", "Alpha");
  auto* b = tAttribute<char>::CreateChild(root, "Table", "Beta");
  auto* c = tAttribute<char>::CreateChild(root, "Other", nullptr);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->parent, root);
  EXPECT_EQ(root->ChildCount(), 3u);
  EXPECT_EQ(root->FindChild("table", "beta"), b);
  EXPECT_EQ(root->FindChild("TABLE", nullptr), a);
  EXPECT_EQ(root->FindChild("Table", "Gamma"), nullptr);
  EXPECT_EQ(root->FindChild("other", ""), c);  // created with an empty value
  EXPECT_EQ(root->FindChild(nullptr, nullptr), nullptr);
  EXPECT_EQ(root->AddChild(nullptr), kE_POINTER);

  EXPECT_EQ(root->RemoveChild(a), kS_OK);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"Table", "Other"}));
  EXPECT_EQ(root->RemoveChild(a), kE_FAIL);  // no longer a child (and already gone)
  tAttribute<char> stranger;
  EXPECT_EQ(root->RemoveChild(&stranger), kE_FAIL);
  delete root;
}

TEST(tAttribute, IndexByNameFindsFirstWhateverTheValue) {
  tAttribute<char> parent;
  parent.SetIndex(new tHash(), kIndexKeyName);
  parent.index->Setup(16);
  auto* x1 = tAttribute<char>::CreateChild(&parent, "x", "one");
  tAttribute<char>::CreateChild(&parent, "y", "two");
  EXPECT_EQ(parent.FindChild("X", "no such value"), x1);
  EXPECT_EQ(parent.FindChild("z", nullptr), nullptr);
  auto* x2 = tAttribute<char>::CreateChild(&parent, "x", "three");  // replaces the entry
  EXPECT_EQ(parent.FindChild("x", nullptr), x2);
  EXPECT_EQ(x1->indexEntries, 0u);
  EXPECT_EQ(parent.RemoveChild(x2), kS_OK);
  EXPECT_EQ(parent.FindChild("x", nullptr), nullptr);  // no dangling entry
  EXPECT_EQ(parent.index->EntryCount(), 1);
}

TEST(tAttribute, RowStatesAndTexts) {
  struct Case {
    uint32_t state;
    const char* text;
  } cases[] = {{0, "Unchanged"}, {1, "New"}, {2, "Edited"}, {3, "Deleted"}, {4, "Any"}, {5, "Edited"}, {7, "Edited"}};
  for (const Case& c : cases) EXPECT_STREQ(StateText(c.state), c.text) << c.state;
}

TEST(tAttribute, DataTypeNames) {
  const char* names[] = {"int", "discrete", "float", "long", "ulong", "double", "ascii", "blob", "short", "ushort"};
  tString name;
  for (int code = 0; code < 10; ++code) {
    EXPECT_EQ(DataTypeName(code, name), kS_OK);
    EXPECT_STREQ(name.c_str(), names[code]);
  }
  EXPECT_EQ(DataTypeName(10, name), kE_FAIL);
  EXPECT_STREQ(name.c_str(), "none");
  EXPECT_EQ(DataTypeName(-1, name), kE_FAIL);
}

TEST(tAttribute, NormaliseFieldCount) {
  struct Case {
    const char* in;
    int32_t n;
    const char* out;
  } cases[] = {
      {"a|b|c|d", 2, "a|b"}, {"a", 3, "a||"}, {"a", 1, "a"}, {"a|b", 2, "a|b"},
      {"", 3, "||"},         {"a|b|", 2, "a|b"}, {"|||", 1, ""},
  };
  for (const Case& c : cases) {
    tString v(c.in);
    EXPECT_EQ(NormaliseFieldCount(v, c.n), kS_OK);
    EXPECT_STREQ(v.c_str(), c.out) << c.in << " n=" << c.n;
  }
  tString none;
  EXPECT_EQ(NormaliseFieldCount(none, 3), kS_OK);
  EXPECT_EQ(none.Buffer(), nullptr);
}

TEST(tAttribute, ColumnHelpers) {
  EXPECT_EQ(CountColumns("a|b|c"), 3);
  EXPECT_EQ(CountColumns(""), 0);
  EXPECT_EQ(CountColumns(nullptr), 0);
  EXPECT_EQ(FindColumnIndex("Name|Size", "size"), 1);
  EXPECT_EQ(FindColumnIndex("Name|Size", "Siz"), -1);
  EXPECT_EQ(FindColumnIndex("Name||Size", ""), 1);
}

// What a configuration line can hold: a name is one word that does not
// open or close a block; a value is one line; a field has no separator.
TEST(tAttribute, WritableNamesValuesAndFields) {
  struct Case {
    const char* text;
    bool name, value, field;
  } cases[] = {
      {"k-1.x@host", true, true, true},
      {"a b", false, true, true},
      {"a\tb", false, true, true},
      {"", false, true, true},
      {"}", false, true, true},
      {"{x", false, true, true},
      {"x}{", true, true, true},
      {"a|b", true, true, false},
      {"a\nb", false, false, false},
      {"a\rb", false, false, false},
      {"a\x1a", false, false, false},
      {"a\x01\x7f", true, true, true},
      {"\xc3\xa9", true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWritableName(c.text), c.name) << c.text;
    EXPECT_EQ(IsWritableValue(c.text), c.value) << c.text;
    EXPECT_EQ(IsWritableField(c.text), c.field) << c.text;
  }
  EXPECT_FALSE(IsWritableName(nullptr));
}

// RemoveChildrenByState for every state, with and without the pool, on an
// indexed table: the rows of that state go, the others stay in order, and
// no index entry points at a removed row.
class RemoveByState : public TableFixture, public ::testing::WithParamInterface<std::tuple<uint32_t, bool>> {};

TEST_P(RemoveByState, RemovesOnlyThatStateAndItsIndexEntries) {
  auto [state, with_pool] = GetParam();
  if (with_pool) EnsureAttributePool();
  MakeTable({{"r0", "a|1"}, {"r1", "b|2"}, {"r2", "c|3"}, {"r3", "d|4"}, {"r4", "e|5"}, {"r5", "f|6"}});
  uint32_t states[] = {0, 1, 2, 3, 3, 0};
  int i = 0;
  tAttribute<char>::ChildIterator it(ctx.table.contents->children);
  while (tAttribute<char>* row = it.Next()) row->state = states[i++];
  BuildIndex("Name,System.RowNumber");
  ASSERT_EQ(ctx.table.contents->index->EntryCount(), 12);

  ASSERT_EQ(ctx.table.contents->RemoveChildrenByState(state), kS_OK);
  std::vector<std::string> expected;
  for (int r = 0; r < 6; ++r) {
    if (state != kStateAny && states[r] != state) expected.push_back("r" + std::to_string(r));
  }
  EXPECT_EQ(RowKeys(), expected);
  EXPECT_EQ(ctx.table.contents->ChildCount(), expected.size());
  EXPECT_EQ(ctx.table.contents->index->EntryCount(), static_cast<int32_t>(2 * expected.size()));
  for (const auto& key : expected) EXPECT_EQ(ctx.table.contents->index->Find(key.c_str())->name.c_str(), key);
  // New rows reuse the removed objects and list nodes.
  tAttribute<char>* fresh = tAttribute<char>::CreateChild(ctx.table.contents, "n1", "z|9");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->state, kStateNew);
  EXPECT_EQ(fresh->count, 0);
  EXPECT_EQ(RowKeys().back(), "n1");
  if (with_pool) ShutdownTableStore();
}

INSTANTIATE_TEST_SUITE_P(AllStates, RemoveByState,
                         ::testing::Combine(::testing::Values(0u, 1u, 2u, 3u, 4u), ::testing::Bool()));

// Removed subtrees are destroyed on the deletion thread; shutting the
// store down destroys whatever is still queued and joins the thread.
TEST(AttributePoolTest, RemovedTreesAreDestroyedInTheBackground) {
  EnsureAttributePool();
  tAttribute<char>* root = tAttribute<char>::CreateChild(nullptr, "Root", "V");
  for (int t = 0; t < 20; ++t) {
    auto* table = tAttribute<char>::CreateChild(root, "Table", ("T" + std::to_string(t)).c_str());
    auto* contents = tAttribute<char>::CreateChild(table, "TableContents", "");
    contents->SetIndex(new tHash(), kIndexKeyName);
    contents->index->Setup(64);
    for (int r = 0; r < 50; ++r) tAttribute<char>::CreateChild(contents, ("K" + std::to_string(r)).c_str(), "a|b");
  }
  while (tAttribute<char>* table = root->FindChild("Table", nullptr)) ASSERT_EQ(root->RemoveChild(table), kS_OK);
  EXPECT_EQ(root->ChildCount(), 0u);
  EXPECT_TRUE(AttributePool()->DeletionThreadRunning());
  ShutdownTableStore();  // LeakSanitizer proves that every tree was destroyed
  EXPECT_EQ(AttributePool(), nullptr);
  EXPECT_EQ(HashNodePool(), nullptr);
  delete root;
}

}  // namespace

namespace {

std::vector<std::string> WalkNames(tAttribute<char>* parent) {
  std::vector<std::string> names;
  parent->children->ResetWalk();
  while (tAttribute<char>* child = parent->children->WalkNext()) names.push_back(child->name.c_str());
  return names;
}

// The children of an attribute lie in one array with holes where children
// were removed; the holes are squeezed out when no iterator is open. For
// every pattern of removals during an iteration (through the iterator and
// by cleanObject) and appends after it, iterations and the built-in walk
// give the children left, in order, and the count agrees.
TEST(AttributeChildren, RemovalsAndAppendsKeepTheOrder) {
  for (bool removeCurrent : {false, true}) {
    for (unsigned mask = 0; mask < 256; ++mask) {
      tAttribute<char> parent;
      std::vector<std::string> kept;
      for (int i = 0; i < 8; ++i) {
        ASSERT_NE(tAttribute<char>::CreateChild(&parent, ("c" + std::to_string(i)).c_str(), ""), nullptr);
      }
      {
        tAttribute<char>::ChildIterator it(parent.children);
        int i = 0;
        while (tAttribute<char>* child = it.Next()) {
          if (mask & (1u << i)) {
            ASSERT_EQ(removeCurrent ? parent.DetachCurrentChild(it) : parent.DetachChild(child), kS_OK);
            delete child;
          } else {
            kept.push_back(child->name.c_str());
          }
          ++i;
        }
        ASSERT_EQ(i, 8);
      }
      // Enough appends to fill the array and make it squeeze or grow.
      for (int i = 8; i < 20; ++i) {
        const std::string name = "c" + std::to_string(i);
        ASSERT_NE(tAttribute<char>::CreateChild(&parent, name.c_str(), ""), nullptr);
        kept.push_back(name);
      }
      ASSERT_EQ(Names(&parent), kept) << mask;
      ASSERT_EQ(WalkNames(&parent), kept) << mask;
      ASSERT_EQ(parent.ChildCount(), kept.size());
    }
  }
}

// The built-in walk goes on where it was when appends squeeze the holes
// out in the middle of it.
TEST(AttributeChildren, TheWalkSurvivesASqueeze) {
  tAttribute<char> parent;
  std::vector<tAttribute<char>*> made;
  for (int i = 0; i < 8; ++i) made.push_back(tAttribute<char>::CreateChild(&parent, ("c" + std::to_string(i)).c_str(), ""));
  for (int i : {1, 2, 3}) {
    ASSERT_EQ(parent.DetachChild(made[static_cast<size_t>(i)]), kS_OK);
    delete made[static_cast<size_t>(i)];
  }
  parent.children->ResetWalk();
  ASSERT_STREQ(parent.children->WalkNext()->name.c_str(), "c0");
  ASSERT_STREQ(parent.children->WalkNext()->name.c_str(), "c4");
  // The array is full: the next append squeezes the holes out.
  for (int i = 8; i < 10; ++i) ASSERT_NE(tAttribute<char>::CreateChild(&parent, ("c" + std::to_string(i)).c_str(), ""), nullptr);
  std::vector<std::string> rest;
  while (tAttribute<char>* child = parent.children->WalkNext()) rest.push_back(child->name.c_str());
  EXPECT_EQ(rest, (std::vector<std::string>{"c5", "c6", "c7", "c8", "c9"}));
}

}  // namespace
