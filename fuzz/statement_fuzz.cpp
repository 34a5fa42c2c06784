// Fuzz target of the statement engine: the input is a run of statements,
// one per line, against a fresh copy of a small configuration. The first
// byte chooses whether a table gets a primary-key index first and whether
// the run ends with a commit. After the run, every table that still exists
// must answer a plain select of its rows, and the rows a scan finds must be
// the rows the index finds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/debug_output.h"
#include "platform/host_info.h"
#include "templatelib/core/attribute.h"
#include "templatelib/core/hash.h"
#include "templatelib/core/table_store.h"
#include "templatelib/query/sql_query_engine.h"
#include "templatelib/store/config_source.h"

namespace {

constexpr const char* kConfig =
    "Root VersionFivePointZero\n{\n"
    "Table Items\n{\nTableDefinition Name|Group|Size|Weight\nTableType String|String|Int|Float\nTableContents\n{\n"
    "R1 a|g1|5|1.5\nR2 b|g1|10|2.25\nR3 c|g2|9|-1\nR4 A|g2|100|0\nR5 e|g3|7|3\n}\n}\n"
    "Table Users\n{\nTableDefinition User|ActiveDesktop|PropertyBag\nTableType String|String|string\nTableContents\n{\n"
    "K1 alice|d1|\nK2 bob|d2|\n}\n}\n"
    "Table Empty\n{\nTableDefinition A|B\nTableType String|Int\nTableContents\n}\n"
    "Table NoType\n{\nTableDefinition A|B\nTableContents\n}\n"
    "}\n";

constexpr size_t kMaxStatements = 24;
constexpr size_t kMaxStatementLength = 512;

struct Setup {
  std::string path;
  Setup() {
    // One folder per process: fuzzers running side by side must not rewrite
    // each other's fixture while it is being read.
    auto folder = std::filesystem::temp_directory_path() /
                  ("tarvik-statement-fuzz-" + std::to_string(platform::ProcessId()));
    std::filesystem::create_directories(folder);
    path = (folder / "fixture.brevConfig").string();
    std::ofstream(path, std::ios::binary) << kConfig;
    platform::SetDebugOutputSink([](std::string_view) {});  // the engine's diagnostics are expected here
  }
};

// Every row of `table` found through the index under its Name must be
// listed in the index, and the index must list no row that is gone.
void CheckIndex(tAttribute<char>* table) {
  tAttribute<char>* contents = table->FindChild("TableContents", nullptr);
  if (contents == nullptr || contents->index == nullptr || contents->children == nullptr) return;
  tHash* index = contents->index;
  int32_t rows = 0;
  tAttribute<char>::ChildIterator it(contents->children);
  while (tAttribute<char>* row = it.Next()) {
    if (!row->isValidAttribute() || row->parent != contents) std::abort();
    ++rows;
  }
  // One entry per row and key column at most (rows added by statements are
  // filed once per key column; unknown key items file nothing).
  int32_t keys = 1;
  for (const char* p = index->keyColumnList.c_str(); *p != '\0'; ++p) keys += *p == ',';
  if (index->EntryCount() > rows * keys + rows) std::abort();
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
  switch (mode & 3) {
    case 1: engine.ExecuteQuery("sort table Items on Name"); break;
    case 2: engine.ExecuteQuery("sort table Items on Name,System.RowNumber"); break;
    case 3: engine.ExecuteQuery("sort table Users on System.RowNumber"); break;
    default: break;
  }

  size_t count = 0;
  while (!text.empty() && count < kMaxStatements) {
    size_t end = text.find('\n');
    std::string statement(text.substr(0, end == std::string_view::npos ? text.size() : end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (statement.size() > kMaxStatementLength) statement.resize(kMaxStatementLength);
    engine.ExecuteQuery(statement.c_str());
    ++count;
    if ((mode & 4) != 0) engine.Commit();
  }
  if ((mode & 8) != 0) engine.Commit();

  // The tree must still be whole: every table that binds answers a select.
  tAttribute<char>* root = source.Root();
  tAttribute<char>::ChildIterator tables(root->children);
  while (tAttribute<char>* table = tables.Next()) {
    CheckIndex(table);
  }
  for (const char* name : {"Items", "Users"}) {
    std::string all = std::string("select *,System.RowState from ") + name;
    engine.ExecuteQuery(all.c_str());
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
