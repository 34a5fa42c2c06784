// Test fixture: a tree with one table and a few rows, and a helper that
// builds a primary key index the way the sort statement does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "templatelib/core/attribute.h"
#include "templatelib/core/hash.h"
#include "templatelib/core/primary_key.h"
#include "templatelib/core/query_context.h"

class TableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tAttribute<char>::CreateChild(nullptr, "Root", "VersionFivePointZero");
    ASSERT_NE(root, nullptr);
    ctx.AttachTree(root, &treeReplaced);
    treeReplaced = false;
  }
  void TearDown() override {
    delete root;
    root = nullptr;
  }

  // Creates table T (Name|Size|Weight, String|Int|Float) with the given
  // rows (key, value), all Unchanged, and binds it.
  void MakeTable(const std::vector<std::pair<std::string, std::string>>& rows,
                 const char* columns = "Name|Size|Weight", const char* types = "String|Int|Float") {
    ASSERT_EQ(ctx.CreateTable("T", columns, types), kS_OK);
    for (const auto& r : rows) {
      tAttribute<char>* row = tAttribute<char>::CreateChild(ctx.table.contents, r.first.c_str(), r.second.c_str());
      ASSERT_NE(row, nullptr);
      row->state = kStateUnchanged;
    }
  }

  // Files every row under each key column as the sort statement does.
  void BuildIndex(const char* keyColumns) {
    tAttribute<char>* contents = ctx.table.contents;
    const char* columns = ctx.table.definition->value.c_str();
    auto* index = new tHash();
    index->keyColumnList.Assign(keyColumns);
    index->Setup(1024);
    bool by_name = false;
    primarykey::ForEachKeyColumn(columns, keyColumns, [&](const primarykey::KeyColumn& c, const char*, size_t) {
      by_name |= c.kind == primarykey::KeyColumn::kRowNumber;
    });
    tAttribute<char>::ChildIterator it(contents->children);
    while (tAttribute<char>* row = it.Next()) primarykey::FileRow(*index, columns, row, nullptr);
    contents->SetIndex(index, by_name ? kIndexKeyName : kIndexKeyNone);
  }

  // Row keys that the where clause yields, by full scan or through the index.
  std::vector<std::string> Select(const char* where, bool through_index, bool include_deleted = false) {
    ctx.whereClause.Assign(where);
    ctx.wherePrepared = false;
    EXPECT_EQ(ctx.PrepareWhere(), 1) << where;
    bool use_index = false;
    if (through_index) {
      tString key;
      if (ctx.table.contents->index != nullptr && ctx.GetPrimaryKeyValueInWhereEquation(key) == kS_OK) {
        ctx.table.contents->index->FindFirst(key.c_str());
        use_index = true;
      }
    }
    if (!use_index) ctx.ResetRowWalk();
    std::vector<std::string> keys;
    while (tAttribute<char>* row = ctx.NextMatchingRow(include_deleted, use_index)) keys.push_back(row->name.c_str());
    return keys;
  }

  tAttribute<char>* Row(const char* key) { return ctx.table.contents->FindChild(key, nullptr); }

  std::vector<std::string> RowKeys() {
    std::vector<std::string> keys;
    tAttribute<char>::ChildIterator it(ctx.table.contents->children);
    while (tAttribute<char>* row = it.Next()) keys.push_back(row->name.c_str());
    return keys;
  }

  tAttribute<char>* root = nullptr;
  bool treeReplaced = false;
  tQueryContext ctx;
};
