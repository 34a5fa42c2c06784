// Helpers of the population tests: a variable table built in memory, a
// sink that records statements, selects through a real engine, and file
// texts with the row keys taken out.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/variable_table.h"
#include "configgen/population_statements.h"
#include "templatelib/query/sql_query_engine.h"

namespace poptest {

struct Var {
  std::string path;  // the dataref name; ParameterName is its last part
  int32_t type = kTypeFloat;
  int32_t arrayKind = 0;
  int32_t elements = 0;
  std::string group = "G";
  std::string subGroup = "S";
  std::string shortName = "s";
  std::string longName = "l";
  std::string units = "u";
};

// An exactly sized table (so that reading past its end is a fault the
// address sanitizer sees).
class Table {
 public:
  explicit Table(const std::vector<Var>& vars) : count_(static_cast<int32_t>(vars.size())) {
    entries_.reset(new VariableEntry[vars.size() == 0 ? 1 : vars.size()]);
    for (size_t i = 0; i < vars.size(); ++i) {
      VariableEntry& e = entries_[i];
      const Var& v = vars[i];
      e.XPlaneVariableName.Assign(v.path.c_str());
      size_t slash = v.path.rfind('/');
      e.ParameterName.Assign(slash == std::string::npos ? v.path.c_str() : v.path.c_str() + slash + 1);
      e.Group.Assign(v.group.c_str());
      e.SubGroup.Assign(v.subGroup.c_str());
      e.ShortName.Assign(v.shortName.c_str());
      e.LongName.Assign(v.longName.c_str());
      e.Units.Assign(v.units.c_str());
      e.TypeCode = v.type;
      e.ArrayKind = v.arrayKind;
      e.ElementCount = v.elements;
      e.DataSize = v.type == kTypeBlob ? (v.arrayKind == kArrayBytes ? 3 : 4 * v.elements) : 0;
    }
  }
  const VariableEntry* data() const { return count_ == 0 ? nullptr : entries_.get(); }
  VariableEntry* data() { return count_ == 0 ? nullptr : entries_.get(); }
  int32_t count() const { return count_; }

 private:
  std::unique_ptr<VariableEntry[]> entries_;
  int32_t count_;
};

// Records statements; a commit is recorded as "<commit>".
class RecordingSink : public configgen::StatementSink {
 public:
  void Execute(const char* statement) override { statements.emplace_back(statement); }
  void Commit() override { statements.emplace_back("<commit>"); }
  std::vector<std::string> statements;
};

// Runs every statement on an engine and keeps the results.
class EngineRecordingSink : public configgen::StatementSink {
 public:
  explicit EngineRecordingSink(tSqlQueryEngine& engine) : engine_(engine) {}
  void Execute(const char* statement) override { results.push_back(engine_.ExecuteQuery(statement)); }
  void Commit() override { commits.push_back(engine_.Commit()); }
  std::vector<HResult> results;
  std::vector<HResult> commits;

 private:
  tSqlQueryEngine& engine_;
};

inline std::vector<std::string> Select(tSqlQueryEngine& engine, const std::string& statement) {
  std::vector<std::string> rows;
  tResultList list;
  HResult hr = engine.ExecuteQuery(statement.c_str(), &list);
  if (hr != kS_OK) return rows;
  list.ResetWalk();
  while (tQueryString<char>* row = list.WalkNext()) rows.emplace_back(row->text.c_str());
  return rows;
}

// The file text with each row's key (the first word of a line indented by
// nine blanks: rows of a table) replaced by "K".
inline std::string WithoutRowKeys(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string rowIndent(9, ' ');
    if (line.compare(0, 9, rowIndent) == 0 && line.size() > 9 && line[9] != ' ' && line[9] != '{' &&
        line[9] != '}') {
      size_t blank = line.find(' ', 9);
      line = rowIndent + "K" + (blank == std::string::npos ? std::string() : line.substr(blank));
    }
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace poptest
