// Test fixture: a small configuration loaded from text into a
// tConfigSource, with a query engine attached, and a runner that records a
// statement's status, result rows and debugger-output lines.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "templatelib/core/attribute.h"
#include "templatelib/query/sql_query_engine.h"
#include "templatelib/store/config_source.h"
#include "tests/core/capture_debug.h"
#include "tests/support/temp_dir.h"

namespace querytest {

// Items: the main table (String, String, Int and Float columns; two names
// that equal without regard to case). Users: as the generator uses it.
// Sorts: the same numbers as text and as numbers. Empty: no rows. NoType:
// a table without a TableType, which cannot be bound.
inline constexpr const char* kFixture =
    "Root VersionFivePointZero\r\n"
    "{\r\n"
    "   Table Items\r\n"
    "   {\r\n"
    "      TableDefinition Name|Group|Size|Weight\r\n"
    "      TableType String|String|Int|Float\r\n"
    "      TableContents \r\n"
    "      {\r\n"
    "         R1 a|g1|5|1.5\r\n"
    "         R2 b|g1|10|2.25\r\n"
    "         R3 c|g2|9|-1\r\n"
    "         R4 A|g2|100|0\r\n"
    "         R5 e|g3|7|3\r\n"
    "      }\r\n"
    "   }\r\n"
    "   Table Users\r\n"
    "   {\r\n"
    "      TableDefinition User|ActiveDesktop|PropertyBag\r\n"
    "      TableType String|String|string\r\n"
    "      TableContents \r\n"
    "      {\r\n"
    "         K1 alice|d1|\r\n"
    "         K2 bob|d2|\r\n"
    "      }\r\n"
    "   }\r\n"
    "   Table Sorts\r\n"
    "   {\r\n"
    "      TableDefinition S|F\r\n"
    "      TableType String|Float\r\n"
    "      TableContents \r\n"
    "      {\r\n"
    "         S1 10|10\r\n"
    "         S2 9|9\r\n"
    "         S3 100|100\r\n"
    "      }\r\n"
    "   }\r\n"
    "   Table Empty\r\n"
    "   {\r\n"
    "      TableDefinition A|B\r\n"
    "      TableType String|Int\r\n"
    "      TableContents \r\n"
    "   }\r\n"
    "   Table NoType\r\n"
    "   {\r\n"
    "      TableDefinition A|B\r\n"
    "      TableContents \r\n"
    "   }\r\n"
    "}\r\n";

// The whole tree as text, one line per attribute: depth, name, value and,
// when `states`, the edit state. Two trees with the same text hold the same
// tables and rows in the same order.
inline void AppendTreeText(const tAttribute<char>* a, int depth, bool states, std::string& out) {
  out += std::to_string(depth) + " [" + a->name.c_str() + "] [" + a->value.c_str() + "]";
  if (states) out += " " + std::to_string(a->state);
  out += "\n";
  if (a->children == nullptr) return;
  tAttribute<char>::ChildIterator it(a->children);
  while (const tAttribute<char>* child = it.Next()) AppendTreeText(child, depth + 1, states, out);
}

inline std::string TreeText(const tAttribute<char>* root, bool states = true) {
  std::string out;
  if (root != nullptr) AppendTreeText(root, 0, states, out);
  return out;
}

struct Outcome {
  HResult status = 0;
  std::vector<std::string> rows;
  std::vector<std::string> messages;
};

class EngineFixture {
 public:
  explicit EngineFixture(const std::string& text = kFixture) {
    path_ = dir_.str() + "/fixture.brevConfig";
    {
      std::ofstream out(path_, std::ios::binary);
      out << text;
    }
    loaded_ = source_.LoadAttributesFromFile(path_.c_str()) != nullptr;
    engine_.SetConfigSource(&source_);
  }

  bool Loaded() const { return loaded_; }
  tSqlQueryEngine& Engine() { return engine_; }
  tConfigSource<char>& Source() { return source_; }
  const std::string& Path() const { return path_; }

  // Runs a statement; the pseudo statement "<commit>" calls Commit().
  Outcome Run(const std::string& statement) {
    Outcome o;
    CaptureDebug debug;
    if (statement == "<commit>") {
      o.status = engine_.Commit();
      results_.Clear();  // a commit has no result rows
    } else {
      o.status = engine_.ExecuteQuery(statement.c_str(), &results_);
    }
    tGenericContainerIterator<tQueryString<char>> it(&results_);
    while (tQueryString<char>* row = it.Next()) o.rows.emplace_back(row->text.c_str());
    o.messages = debug.Lines();
    return o;
  }

  // The Table attribute `name`, or null.
  tAttribute<char>* Table(const char* name) {
    tAttribute<char>* root = source_.Root();
    return root != nullptr ? root->FindChild("Table", name) : nullptr;
  }
  // The TableContents of table `name`, or null.
  tAttribute<char>* Contents(const char* name) {
    tAttribute<char>* table = Table(name);
    return table != nullptr ? table->FindChild("TableContents", nullptr) : nullptr;
  }

 private:
  testsupport::TempDir dir_;
  std::string path_;
  tConfigSource<char> source_;
  tSqlQueryEngine engine_;
  tResultList results_;
  bool loaded_ = false;
};

}  // namespace querytest
