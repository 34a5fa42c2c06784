// Fuzz target of the statement engine: the input is a run of statements,
// one per line, against a fresh copy of a small configuration. The first
// byte chooses which tables get a primary key index first and whether the
// run commits. Checked, besides the sanitizers:
// - every select gives the same status and rows through the index as the
//   same select by a scan of the same table (the indexes set aside);
// - after the run every index files each row once per key column under the
//   key of its current value, and nothing else;
// - the tree, saved and loaded again, is the same tree: nothing entered it
//   that the configuration file cannot hold (values compared without the
//   white space at their ends, which the reader drops).
// With the top bit of the first byte, every statement also runs on a second
// copy, and a line "+<table>\t<column>\t<value>\t<column>\t<value>..." adds
// a row to the first copy without its statement text (TryAddRow, every
// other line through a prepared column list kept for the run) and by its
// statement to the second: the two must answer alike and keep the same
// tree (but for the made-up keys of new rows).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/debug_output.h"
#include "platform/host_info.h"
#include "templatelib/core/attribute.h"
#include "templatelib/core/hash.h"
#include "templatelib/core/primary_key.h"
#include "templatelib/core/table_store.h"
#include "templatelib/query/sql_query_engine.h"
#include "templatelib/query/statement_grammar.h"
#include "templatelib/store/config_source.h"

namespace {

// Items: names that differ only in case. Pairs: two text columns that
// often hold the same value.
constexpr const char* kConfig =
    "Root VersionFivePointZero\n{\n"
    "Table Items\n{\nTableDefinition Name|Group|Size|Weight\nTableType String|String|Int|Float\nTableContents\n{\n"
    "R1 a|g1|5|1.5\nR2 b|g1|10|2.25\nR3 c|g2|9|-1\nR4 A|g2|100|0\nR5 e|g3|7|3\n}\n}\n"
    "Table Users\n{\nTableDefinition User|ActiveDesktop|PropertyBag\nTableType String|String|string\nTableContents\n{\n"
    "K1 alice|d1|\nK2 bob|d2|\n}\n}\n"
    "Table Pairs\n{\nTableDefinition K|S1|S2|I\nTableType String|String|String|Int\nTableContents\n{\n"
    "P0 k0|a|a|1\nP1 k1|b|a|2\nP2 k2|A|b|3\nP3 k3||\n}\n}\n"
    "Table Empty\n{\nTableDefinition A|B\nTableType String|Int\nTableContents\n}\n"
    "Table NoType\n{\nTableDefinition A|B\nTableContents\n}\n"
    "}\n";

constexpr size_t kMaxStatements = 24;
constexpr size_t kMaxStatementLength = 512;

struct Setup {
  std::string path;
  std::string copy;
  Setup() {
    // One folder per process: fuzzers running side by side must not rewrite
    // each other's fixture while it is being read.
    auto folder = std::filesystem::temp_directory_path() /
                  ("tarvik-statement-fuzz-" + std::to_string(platform::ProcessId()));
    std::filesystem::create_directories(folder);
    path = (folder / "fixture.brevConfig").string();
    // The save makes its temporary file from this name in the shared
    // temporary folder: the process id keeps fuzzers apart there too.
    copy = (folder / ("saved-" + std::to_string(platform::ProcessId()) + ".brevConfig")).string();
    std::ofstream(path, std::ios::binary) << kConfig;
    platform::SetDebugOutputSink([](std::string_view) {});  // the engine's diagnostics are expected here
  }
};

using Attribute = tAttribute<char>;

std::vector<std::string> Rows(tResultList& results) {
  std::vector<std::string> rows;
  results.ResetWalk();
  while (tQueryString<char>* row = results.WalkNext()) rows.emplace_back(row->text.c_str());
  return rows;
}

// Runs `statement` once more with every index set aside: the same status
// and rows as through the index, or the index gave something else.
void CompareWithScan(tSqlQueryEngine& engine, Attribute* root, const char* statement, HResult status,
                     const std::vector<std::string>& rows) {
  std::vector<std::pair<Attribute*, std::pair<tHash*, uint32_t>>> setAside;
  Attribute::ChildIterator tables(root->children);
  while (Attribute* table = tables.Next()) {
    Attribute* contents = table->FindChild("TableContents", nullptr);
    if (contents == nullptr || contents->index == nullptr) continue;
    setAside.push_back({contents, {contents->index, contents->indexKeyMode}});
    contents->index = nullptr;
    contents->indexKeyMode = kIndexKeyNone;
  }
  if (setAside.empty()) return;
  HResult scanned = engine.ExecuteQuery(statement);
  std::vector<std::string> scannedRows = Rows(engine.OwnResults());
  for (auto& [contents, index] : setAside) {
    contents->index = index.first;
    contents->indexKeyMode = index.second;
  }
  if (scanned != status || scannedRows != rows) std::abort();
}

// The index of a table files each row once per key column under the key
// of its current value (upper-cased keys: entries compare without case),
// and holds no other entry.
void CheckIndex(Attribute* table) {
  Attribute* contents = table->FindChild("TableContents", nullptr);
  Attribute* definition = table->FindChild("TableDefinition", nullptr);
  if (contents == nullptr || contents->index == nullptr || definition == nullptr) return;
  tHash* index = contents->index;
  std::set<std::pair<std::string, const Attribute*>> expected;
  tString key;
  if (contents->children != nullptr) {
    Attribute::ChildIterator it(contents->children);
    while (Attribute* row = it.Next()) {
      if (!row->isValidAttribute() || row->parent != contents) std::abort();
      primarykey::ForEachKeyColumn(definition->value.c_str(), index->keyColumnList.c_str(),
                                   [&](const primarykey::KeyColumn& column, const char*, size_t) {
        if (!primarykey::KeyOf(row, row->value.c_str(), column, key)) return;
        std::string upper = key.c_str();
        for (char& c : upper) c = UpperAscii(c);
        expected.insert({upper, row});
        if (index->FindIf(key.c_str(), [&](const Attribute* a) { return a == row; }) == nullptr) std::abort();
      });
    }
  }
  if (index->EntryCount() != static_cast<int32_t>(expected.size())) std::abort();
}

// Names and values of the whole tree, values without the white space at
// their ends.
void AppendTree(const Attribute* a, int depth, std::string& out) {
  std::string value = a->value.c_str();
  const char* blanks = " \t\n\v\f\r";
  value.erase(0, value.find_first_not_of(blanks) == std::string::npos ? value.size() : value.find_first_not_of(blanks));
  value.erase(value.find_last_not_of(blanks) + 1);
  out += std::to_string(depth) + "[" + a->name.c_str() + "][" + value + "]\n";
  if (a->children == nullptr) return;
  Attribute::ChildIterator it(a->children);
  while (const Attribute* child = it.Next()) AppendTree(child, depth + 1, out);
}

// AppendTree with the made-up keys of new rows (they hold '@') as "@".
std::string TreeWithoutNewKeys(const Attribute* root) {
  std::string tree;
  AppendTree(root, 0, tree);
  std::string out;
  size_t at = 0;
  while (at < tree.size()) {
    size_t end = tree.find('\n', at);
    std::string line = tree.substr(at, end - at);
    at = end + 1;
    size_t open = line.find('[');
    size_t close = line.find(']');
    if (open != std::string::npos && close != std::string::npos &&
        line.substr(open, close - open).find('@') != std::string::npos) {
      line = line.substr(0, open + 1) + "@" + line.substr(close);
    }
    out += line + "\n";
  }
  return out;
}

bool HasNoCase(const std::string& text, const char* part) { return FindNoCase(text.c_str(), part) != nullptr; }

// A "+..." line as fields and as its statement; false for a line whose
// table or column names could not stand in a statement as they are, or
// whose values name a table's schema (which the statement reads as a
// schema change, and the row taken without its text as a value).
bool ReadRowLine(const std::string& line, std::string& table, std::vector<std::string>& parts, std::string& statement) {
  parts.clear();
  if (line.find('\0') != std::string::npos) return false;
  size_t at = 1;
  for (;;) {
    size_t tab = line.find('\t', at);
    parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  table = parts[0];
  parts.erase(parts.begin());
  if (parts.size() % 2 != 0) parts.pop_back();
  auto plainName = [](const std::string& name) {
    return !name.empty() && name.find_first_of(" =,'\t\r\n\v\f|") == std::string::npos;
  };
  if (!plainName(table) || HasNoCase(table, "set") || HasNoCase(table, "where")) return false;
  statement = "update " + table + " set ";
  for (size_t i = 0; i < parts.size(); i += 2) {
    if (!plainName(parts[i]) || HasNoCase(parts[i + 1], "System.Table")) return false;
    if (i > 0) statement += ", ";
    statement += parts[i] + " = '";
    for (char c : parts[i + 1]) statement += c == '\'' ? std::string("''") : std::string(1, c);
    statement += "'";
  }
  statement += " where 0";
  return !parts.empty();
}

}  // namespace

static int RunOne(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size == 0) return 0;
  uint8_t mode = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  tConfigSource<char> source;
  if (source.LoadAttributesFromFile(setup.path.c_str()) == nullptr) std::abort();
  tSqlQueryEngine engine;
  engine.SetConfigSource(&source);
  const bool shadowed = (mode & 0x80) != 0;
  tConfigSource<char> shadowSource;
  tSqlQueryEngine shadow;
  if (shadowed) {
    if (shadowSource.LoadAttributesFromFile(setup.path.c_str()) == nullptr) std::abort();
    shadow.SetConfigSource(&shadowSource);
  }
  auto both = [&](const char* statement) {
    if (shadowed) shadow.ExecuteQuery(statement);
    return engine.ExecuteQuery(statement);
  };
  switch (mode & 3) {
    case 1: both("sort table Items on Name"); break;
    case 2: both("sort table Items on Name,System.RowNumber"); break;
    case 3: both("sort table Users on System.RowNumber"); break;
    default: break;
  }
  switch ((mode >> 4) & 3) {
    case 1: both("sort table Pairs on S1,S2"); break;
    case 2: both("sort table Pairs on S2,S1,System.RowNumber"); break;
    case 3: both("sort table Pairs on S1,S1,I"); break;
    default: break;
  }
  std::string table;
  std::vector<std::string> parts;
  std::vector<tFieldValue> fields;
  std::string rowStatement;
  std::map<std::string, std::unique_ptr<tPreparedRow>> prepared;

  size_t count = 0;
  while (!text.empty() && count < kMaxStatements) {
    size_t end = text.find('\n');
    std::string statement(text.substr(0, end == std::string_view::npos ? text.size() : end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (statement.size() > kMaxStatementLength) statement.resize(kMaxStatementLength);
    ++count;
    if (shadowed && statement[0] == '+') {
      if (ReadRowLine(statement, table, parts, rowStatement)) {
        fields.clear();
        for (size_t i = 0; i < parts.size(); i += 2) fields.push_back({parts[i].c_str(), parts[i + 1].c_str()});
        HResult added = kS_OK;
        bool ran = false;
        if ((count & 1) != 0) {
          ran = engine.TryAddRow(table.c_str(), fields.data(), fields.size(), added);
        } else {
          // Every other row through a prepared column list, kept for the
          // run: its plan must follow the table's columns as they change.
          std::string key = table;
          std::vector<const char*> names;
          std::vector<const char*> values;
          for (const tFieldValue& f : fields) {
            key += '\t';
            key += f.column;
            names.push_back(f.column);
            values.push_back(f.value);
          }
          std::unique_ptr<tPreparedRow>& row = prepared[key];
          if (row == nullptr) row = std::make_unique<tPreparedRow>(table.c_str(), names.data(), names.size());
          ran = engine.TryAddRow(*row, values.data(), added);
        }
        const HResult byText = shadow.ExecuteQuery(rowStatement.c_str());
        if (!ran) added = engine.ExecuteQuery(rowStatement.c_str());
        if (added != byText) std::abort();
      }
    } else {
      HResult status = both(statement.c_str());
      if (RecogniseKeyword(statement.c_str()) == StatementKeyword::kSelect && source.Root() != nullptr) {
        CompareWithScan(engine, source.Root(), statement.c_str(), status, Rows(engine.OwnResults()));
      }
    }
    if ((mode & 4) != 0) {
      engine.Commit();
      if (shadowed) shadow.Commit();
    }
  }
  if ((mode & 8) != 0) {
    engine.Commit();
    if (shadowed) shadow.Commit();
  }
  if (shadowed && TreeWithoutNewKeys(source.Root()) != TreeWithoutNewKeys(shadowSource.Root())) std::abort();

  tAttribute<char>* root = source.Root();
  tAttribute<char>::ChildIterator tables(root->children);
  while (tAttribute<char>* table = tables.Next()) CheckIndex(table);
  // The tree must still be whole: every table that binds answers a select.
  for (const char* name : {"Items", "Users", "Pairs"}) {
    std::string all = std::string("select *,System.RowState from ") + name;
    engine.ExecuteQuery(all.c_str());
  }
  // Saved and loaded again, it is the same tree.
  if ((mode & 0x40) != 0) {
    std::string before;
    AppendTree(root, 0, before);
    if (source.SaveAttributesToFile(setup.copy.c_str()) != kS_OK) std::abort();
    tConfigSource<char> again;
    if (again.LoadAttributesFromFile(setup.copy.c_str()) == nullptr) std::abort();
    std::string after;
    AppendTree(again.Root(), 0, after);
    if (after != before) std::abort();
  }
  return 0;
}

// Frees what the pools keep after each input, so that the leak check sees
// every object of a run come back (and runs only when one does not). Build
// with -DSTATEMENT_FUZZ_KEEP_POOLS (and run with -detect_leaks=0) to fuzz
// with objects recycled across inputs instead.
namespace {
struct FreePoolsAfterEachRun {
  ~FreePoolsAfterEachRun() { ShutdownTableStore(); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef STATEMENT_FUZZ_KEEP_POOLS
  return RunOne(data, size);
#else
  FreePoolsAfterEachRun freePools;
  return RunOne(data, size);
#endif
}
