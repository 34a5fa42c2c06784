// Fuzzes the where-clause parser and evaluator, and the set-list parser,
// with outside text. Input: a where clause, then after a line feed a set
// list, then row values one per line. Every clause is parsed against a
// table with columns of every type and evaluated on every row by a full
// scan and through the primary-key index: where the statements would use
// the index it must yield exactly the rows of the scan, in the same order;
// any probe of it must yield only rows of the scan. Then the set list is
// applied to each row, which must keep the index filing each row under the
// keys of its value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "templatelib/core/attribute.h"
#include "templatelib/core/hash.h"
#include "templatelib/core/primary_key.h"
#include "templatelib/core/query_context.h"

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::SetDebugOutputSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  // Texts stop at a NUL, as every C string of the store does.
  text = text.c_str();
  std::vector<std::string> lines = SplitLines(text);
  std::string where = lines.size() > 0 ? lines[0] : "";
  std::string set_list = lines.size() > 1 ? lines[1] : "";

  tAttribute<char>* root = tAttribute<char>::CreateChild(nullptr, "Root", "V");
  tQueryContext ctx;
  ctx.AttachTree(root, nullptr);
  ctx.CreateTable("T", "Name|Size|Weight|Count|Kind", "String|Int|Float|dword|list(Y,N)");
  for (size_t i = 2; i < lines.size() && i < 40; ++i) {
    std::string key = "K" + std::to_string(i);
    tAttribute<char>::CreateChild(ctx.table.contents, key.c_str(), lines[i].c_str());
  }
  const char* columns = ctx.table.definition->value.c_str();
  auto* index = new tHash();
  index->keyColumnList.Assign("Name,Kind,System.RowNumber");
  index->Setup(16);
  {
    tAttribute<char>::ChildIterator it(ctx.table.contents->children);
    while (tAttribute<char>* row = it.Next()) primarykey::FileRow(*index, columns, row, nullptr);
  }
  ctx.table.contents->SetIndex(index, kIndexKeyName);

  ctx.whereClause.Assign(where.c_str());
  ctx.queryText.Assign(text.c_str());
  if (ctx.PrepareWhere() == 1) {
    // Scan, then through the index.
    std::vector<tAttribute<char>*> scanned;
    ctx.ResetRowWalk();
    while (tAttribute<char>* row = ctx.NextMatchingRow(true, false)) scanned.push_back(row);
    if (ctx.StartRowScan()) {
      std::vector<tAttribute<char>*> indexed;
      while (tAttribute<char>* row = ctx.NextMatchingRow(true, true)) indexed.push_back(row);
      if (indexed != scanned) std::abort();
    }
    tString key;
    if (ctx.GetPrimaryKeyValueInWhereEquation(key) == kS_OK && index->FindFirst(key.c_str()) == kS_OK) {
      while (tAttribute<char>* row = ctx.NextMatchingRow(true, true)) {
        bool found = false;
        for (auto* s : scanned) found |= s == row;
        if (!found) std::abort();
      }
    }
  }
  // Apply the set list to every row (moving index entries as keys change);
  // each row stays filed under the keys of its value.
  {
    tString key;
    tAttribute<char>::ChildIterator it(ctx.table.contents->children);
    while (tAttribute<char>* row = it.Next()) {
      ctx.ApplySetList(row, set_list.c_str());
      primarykey::ForEachKeyColumn(columns, index->keyColumnList.c_str(),
                                   [&](const primarykey::KeyColumn& column, const char*, size_t) {
        if (primarykey::KeyOf(row, row->value.c_str(), column, key) &&
            index->FindIf(key.c_str(), [&](const tAttribute<char>* a) { return a == row; }) == nullptr) {
          std::abort();
        }
      });
    }
  }
  // Remove the rows one by one; the index must end empty.
  while (tAttribute<char>* row = ctx.table.contents->children != nullptr ? ctx.table.contents->children->First()
                                                                           : nullptr) {
    ctx.table.contents->RemoveChild(row);
  }
  if (index->EntryCount() != 0) std::abort();
  delete root;
  return 0;
}
