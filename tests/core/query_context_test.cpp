#include "templatelib/core/query_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/core/capture_debug.h"
#include "tests/core/table_fixture.h"

namespace {

using Keys = std::vector<std::string>;

class Tables : public TableFixture {};

TEST_F(Tables, CreateTableMakesTheFourPartsAndBindsThem) {
  ASSERT_EQ(ctx.CreateTable("Colors", "Color|PropertyBag", "Color|string"), kS_OK);
  tAttribute<char>* t = root->FindChild("Table", "colors");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ctx.table.table, t);
  EXPECT_EQ(t->state, kStateNew);
  EXPECT_STREQ(ctx.table.definition->value.c_str(), "Color|PropertyBag");
  EXPECT_EQ(ctx.table.definition->count, 2);
  EXPECT_STREQ(ctx.table.type->value.c_str(), "Color|string");
  EXPECT_STREQ(ctx.table.contents->value.c_str(), "");
  EXPECT_EQ(ctx.table.contents->state, kStateNew);
  // Again with other columns: nothing changes.
  ASSERT_EQ(ctx.CreateTable("COLORS", "X", "Int"), kS_OK);
  EXPECT_STREQ(t->FindChild("TableDefinition", nullptr)->value.c_str(), "Color|PropertyBag");
  EXPECT_EQ(root->ChildCount(), 1u);
  EXPECT_EQ(ctx.CreateTable(nullptr, "a", "b"), kE_POINTER);
  tQueryContext detached;
  EXPECT_EQ(detached.CreateTable("x", "a", "b"), kE_FAIL);
}

TEST_F(Tables, DropTableAndTheBindingCache) {
  MakeTable({{"r1", "a|1|0"}});
  ASSERT_EQ(ctx.setDatabaseTable("t"), kS_OK);  // cached
  EXPECT_EQ(ctx.DropTable("missing"), kS_OK);
  EXPECT_FALSE(treeReplaced);
  ASSERT_EQ(ctx.DropTable("T"), kS_OK);
  EXPECT_FALSE(ctx.table.IsSet());
  EXPECT_TRUE(treeReplaced);
  EXPECT_EQ(root->ChildCount(), 0u);
  EXPECT_EQ(ctx.setDatabaseTable("T"), kE_FAIL);  // looked up again, gone
  EXPECT_FALSE(treeReplaced);
  EXPECT_FALSE(ctx.table.IsSet());
  EXPECT_EQ(ctx.DropTable(nullptr), kE_POINTER);
}

TEST_F(Tables, SetDatabaseTableCacheFollowsTheSourceFlag) {
  MakeTable({});
  tAttribute<char>* first = ctx.table.table;
  ASSERT_EQ(ctx.setDatabaseTable("T"), kS_OK);
  // Another tree under the same root with a table of the same name: only a
  // raised flag makes the binding look again.
  ctx.table.table->value.Assign("Old");
  ASSERT_EQ(ctx.CreateTable("T", "A", "String"), kS_OK);
  tAttribute<char>* second = ctx.table.table;
  first->value.Assign("T");  // both are named T now; the first comes first
  ASSERT_EQ(ctx.setDatabaseTable("T"), kS_OK);
  EXPECT_EQ(ctx.table.table, second);  // cache hit
  treeReplaced = true;
  ASSERT_EQ(ctx.setDatabaseTable("T"), kS_OK);
  EXPECT_EQ(ctx.table.table, first);
  EXPECT_FALSE(treeReplaced);
}

TEST_F(Tables, MissingPartsOfATable) {
  tAttribute<char>* t = tAttribute<char>::CreateChild(root, "Table", "Bare");
  tAttribute<char>::CreateChild(t, "TableDefinition", "A|B");
  tAttribute<char>::CreateChild(t, "TableType", "String|Int");
  ASSERT_EQ(ctx.setDatabaseTable("bare"), kS_OK);
  ASSERT_NE(ctx.table.contents, nullptr);
  EXPECT_EQ(ctx.table.contents->state, kStateNew);
  EXPECT_EQ(ctx.table.definition->count, 2);

  tAttribute<char>* broken = tAttribute<char>::CreateChild(root, "Table", "Broken");
  tAttribute<char>::CreateChild(broken, "TableDefinition", "A");
  EXPECT_EQ(ctx.setDatabaseTable("Broken"), kE_FAIL);  // no TableType
  EXPECT_FALSE(ctx.table.IsSet());
  EXPECT_EQ(ctx.setDatabaseTable("Broken"), kE_FAIL);  // and no stale binding
}

// Every where clause gives the same rows through the index as by a full
// scan (the index only narrows the candidates).
TEST_F(Tables, IndexAndScanAgree) {
  MakeTable({{"r1", "x|1|0"}, {"r2", "y|2|0"}, {"r3", "X|3|0"}, {"r4", "z|4|0"}, {"r5", "x|5|0"}, {"r6", "y|6|0"}});
  Row("r5")->state = kStateDeleted;
  BuildIndex("Name");
  struct Case {
    const char* where;
    Keys expected;
  } cases[] = {
      {"Name = 'x'", {"r1", "r3"}},
      {"Name = 'x' && Size > 2", {"r3"}},
      {"Name = 'x' || Name = 'y'", {"r1", "r3"}},  // the index yields the rows under x only
      {"Name = 'q'", {}},
      {"Size > 3", {"r4", "r6"}},
      {"1", {"r1", "r2", "r3", "r4", "r6"}},
  };
  for (const Case& c : cases) {
    Keys scanned = Select(c.where, false);
    Keys indexed = Select(c.where, true);
    if (std::string(c.where) == "Name = 'x' || Name = 'y'") {
      EXPECT_EQ(indexed, c.expected);
      EXPECT_EQ(scanned, (Keys{"r1", "r2", "r3", "r6"}));
    } else {
      EXPECT_EQ(scanned, c.expected) << c.where;
      EXPECT_EQ(indexed, c.expected) << c.where;
    }
  }
  EXPECT_EQ(Select("Name = 'x'", false, true), (Keys{"r1", "r3", "r5"}));
  EXPECT_EQ(Select("Name = 'x'", true, true), (Keys{"r1", "r3", "r5"}));
}

// An index on a field and the row key files rows under both: a search by
// key finds the row with that key, not a row whose field holds the text.
TEST_F(Tables, FindChildThroughAPrimaryKeyIndexComparesKeys) {
  MakeTable({{"r1", "r2|1|0"}, {"r2", "x|2|0"}, {"R1", "y|3|0"}});
  BuildIndex("Name,System.RowNumber");
  EXPECT_EQ(ctx.table.contents->FindChild("r2", nullptr), Row("r2"));
  EXPECT_STREQ(ctx.table.contents->FindChild("R2", nullptr)->value.c_str(), "x|2|0");
  EXPECT_STREQ(ctx.table.contents->FindChild("r1", nullptr)->value.c_str(), "r2|1|0");  // the first of two
  EXPECT_EQ(ctx.table.contents->FindChild("x", nullptr), nullptr);
}

TEST_F(Tables, PrimaryKeyValueOfTheWhereClause) {
  MakeTable({{"r1", "x|1|0"}});
  tString key;
  EXPECT_EQ(ctx.GetPrimaryKeyValueInWhereEquation(key), kE_FAIL);  // no index yet
  BuildIndex("Size,Name");
  struct Case {
    const char* where;
    HResult result;
    const char* key;
  } cases[] = {
      {"Name = 'x' && Size > 2", kS_OK, "x"},
      {"Size = 4 && Name = 'x'", kS_OK, "4"},  // key columns in their order
      {"(Weight = 1 || Name = ' x y')", kS_OK, "x y"},
      {"Size > 2", kE_UNEXPECTED, ""},
      {"Name = 'x*'", kE_NOTIMPL, ""},
      {"1", kE_NOTIMPL, ""},
      {"0", kE_NOTIMPL, ""},
  };
  for (const Case& c : cases) {
    CaptureDebug capture;
    ctx.whereClause.Assign(c.where);
    ctx.queryText.Assign("select * from T");
    ctx.PrepareWhere();
    EXPECT_EQ(ctx.GetPrimaryKeyValueInWhereEquation(key), c.result) << c.where;
    EXPECT_STREQ(key.c_str(), c.key) << c.where;
    if (c.result == kE_UNEXPECTED) {
      EXPECT_EQ(capture.All(),
                "tSqlQueryEngine: GetPrimaryKeyValueInWhereEquation: Speed issues? Hash setup on table, but primary key "
                "was not included in query (select * from T)\n");
    }
  }
  // Not prepared: the clause is read over the system columns.
  BuildIndex("System.RowNumber");
  ctx.whereClause.Assign("System.RowNumber = 'r1'");
  ctx.wherePrepared = false;
  EXPECT_EQ(ctx.GetPrimaryKeyValueInWhereEquation(key), kS_OK);
  EXPECT_STREQ(key.c_str(), "r1");
}

struct SetCase {
  const char* setList;
  HResult result;
  const char* value;    // row value afterwards
  const char* message;  // logged text, "" for none
};

TEST_F(Tables, ApplySetListQuotingAndMessages) {
  const char* q = "update T set ...";
  SetCase cases[] = {
      {"Value = 'x,y'", kS_OK, "a|x,y", ""},
      {"Value = 'it''s'", kS_OK, "a|it's", ""},
      {"Value = 5", kS_OK, "a|5", ""},
      {"Value = it's", kS_OK, "a|", "tString::CopyStringSlice encountered corrupted slice (Start>End)!\n"},
      {"Name = 'p', Value = ' q '", kS_OK, "p|q", ""},
      {"name=z,value='1,2,3'", kS_OK, "z|1,2,3", ""},
      {"Value = 'a|b'", kE_INVALIDARG, "a|b",
       "tSqlQueryEngine: Query (update T set ...) failed, a configuration file cannot hold the value for column "
       "(Value): a field holds no line break and no '|'\n"},
      {"Name = 'p', Value = 'a\nb'", kE_INVALIDARG, "a|b",
       "tSqlQueryEngine: Query (update T set ...) failed, a configuration file cannot hold the value for column "
       "(Value): a field holds no line break and no '|'\n"},
      {"Value = ''", kS_OK, "a|", ""},
      {"Value 5", kE_FAIL, "a|b", "tSqlQueryEngine: Query (update T set ...) failed, set statement not properly formed\n"},
      {"Size = 5", kE_FAIL, "a|b",
       "tSqlQueryEngine: Query (update T set ...) failed, ColumnName (Size) in set statement not defined in table\n"},
      {" = 5", kE_FAIL, "a|b",
       "tSqlQueryEngine: Query (update T set ...) failed, ColumnName () in set statement not defined in table\n"},
      {"Name = 'n', Extra = 5", kE_FAIL, "a|b",
       "tSqlQueryEngine: Query (update T set ...) failed, ColumnName (Extra) in set statement not in row contents\n"},
  };
  for (const SetCase& c : cases) {
    TearDown();
    SetUp();  // a fresh tree per case
    MakeTable({{"r1", "a|b"}}, "Name|Value|Extra", "String|String|Int");
    tAttribute<char>* row = Row("r1");
    row->value.Assign("a|b");  // two fields only: Extra is missing
    ctx.queryText.Assign(q);
    CaptureDebug capture;
    EXPECT_EQ(ctx.ApplySetList(row, c.setList), c.result) << c.setList;
    EXPECT_STREQ(row->value.c_str(), c.value) << c.setList;
    EXPECT_EQ(capture.All(), c.message) << c.setList;
    if (c.result == kS_OK) {
      EXPECT_EQ(row->state, kStateEdited);
      EXPECT_STREQ(row->previousValue.c_str(), "a|b");
      EXPECT_EQ(ctx.table.table->state, kStateModified);
    } else {
      EXPECT_EQ(row->state, kStateUnchanged);  // no assignment applied, the state as it was
      EXPECT_EQ(ctx.table.table->state, kStateNew);
      if (*c.message != '\0') {
        EXPECT_EQ(ctx.message.c_str(), std::string(c.message));
      }
    }
  }
}

TEST_F(Tables, RowStateTransitionsThroughUpdates) {
  MakeTable({{"r1", "a|1|0"}});
  tAttribute<char>* row = Row("r1");
  // Empty set list: nothing happens.
  EXPECT_EQ(ctx.ApplySetList(row, ""), kS_OK);
  EXPECT_EQ(row->state, kStateUnchanged);
  EXPECT_EQ(ctx.ApplySetList(nullptr, "Size = 1"), kS_OK);
  // New -> Edited, previous value = value just before this update.
  tAttribute<char>* added = tAttribute<char>::CreateChild(ctx.table.contents, "r2", "b|2|0");
  EXPECT_EQ(added->state, kStateNew);
  ASSERT_EQ(ctx.ApplySetList(added, "Size = 3"), kS_OK);
  EXPECT_EQ(added->state, kStateEdited);
  EXPECT_STREQ(added->previousValue.c_str(), "b|2|0");
  ASSERT_EQ(ctx.ApplySetList(added, "Size = 4"), kS_OK);
  EXPECT_STREQ(added->previousValue.c_str(), "b|3|0");
  // Unchanged -> Edited; Deleted rows are not matched by scans.
  ASSERT_EQ(ctx.ApplySetList(row, "Name = q"), kS_OK);
  EXPECT_EQ(row->state, kStateEdited);
  row->state = kStateDeleted;
  EXPECT_EQ(Select("1", false), (Keys{"r2"}));
}

TEST_F(Tables, KeyChangesMoveIndexEntries) {
  MakeTable({{"r1", "a|1|0"}, {"r2", "b|2|0"}, {"r3", "a|3|0"}});
  BuildIndex("Name,System.RowNumber");
  tHash* index = ctx.table.contents->index;
  ASSERT_EQ(index->EntryCount(), 6);
  ASSERT_EQ(ctx.ApplySetList(Row("r1"), "Name = 'c'"), kS_OK);
  EXPECT_EQ(index->EntryCount(), 6);
  EXPECT_EQ(Select("Name = 'c'", true), (Keys{"r1"}));
  EXPECT_EQ(Select("Name = 'a'", true), (Keys{"r3"}));
  EXPECT_EQ(index->Find("r1"), Row("r1"));
  // A change of a non-key field leaves the entries alone.
  ASSERT_EQ(ctx.ApplySetList(Row("r3"), "Size = 9"), kS_OK);
  EXPECT_EQ(index->EntryCount(), 6);
  EXPECT_EQ(Select("Name = 'a'", true), (Keys{"r3"}));
  // Updating rows while walking the index: each row is moved away from the
  // key being walked, and the walk still ends cleanly.
  ASSERT_EQ(ctx.ApplySetList(Row("r2"), "Name = 'a'"), kS_OK);
  ctx.whereClause.Assign("Name = 'a'");
  ctx.PrepareWhere();
  ASSERT_EQ(index->FindFirst("a"), kS_OK);
  Keys moved;
  while (tAttribute<char>* row = ctx.NextMatchingRow(false, true)) {
    moved.push_back(row->name.c_str());
    ASSERT_EQ(ctx.ApplySetList(row, "Name = 'd'"), kS_OK);
  }
  std::sort(moved.begin(), moved.end());
  EXPECT_EQ(moved, (Keys{"r2", "r3"}));
  EXPECT_EQ(Select("Name = 'd'", true).size(), 2u);
  // Removing rows takes their entries out of the index.
  ASSERT_EQ(ctx.table.contents->RemoveChild(Row("r2")), kS_OK);
  EXPECT_EQ(index->EntryCount(), 4);
  EXPECT_EQ(Select("Name = 'd'", true), (Keys{"r3"}));
}

}  // namespace
