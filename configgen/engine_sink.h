// A StatementSink that runs a population on a query engine. The results of
// its statements are not looked at: the engine describes its own failures
// on the debugger output, and one failing statement does not stop the
// others. Rows come through the engine's TryAddRow, without their statement
// texts (a declared kind of row as a tPreparedRow); a row that it cannot
// add that way goes as its statement, which then fails (or adds the row) as
// it would have and says why.
//
// Thread-safety: as its engine's (one thread at a time).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "configgen/population_statements.h"
#include "templatelib/query/sql_query_engine.h"

namespace configgen {

class EngineSink final : public StatementSink {
 public:
  explicit EngineSink(tSqlQueryEngine& engine) : engine_(engine) {}
  void Execute(const char* statement) override { engine_.ExecuteQuery(statement); }
  void Commit() override { engine_.Commit(); }
  // A kind is a tPreparedRow: the engine finds its columns once.
  int32_t DeclareRowKind(const char* table, const RowField* fields, int32_t count) override;
  void AddRow(int32_t kind, const char* table, const RowField* fields, int32_t count) override;
  // Rows that went without their statement texts.
  int64_t DirectRows() const { return directRows_; }

 private:
  // A row has a dozen fields at most; a longer one goes as its statement.
  static constexpr int32_t kMostFields = 16;
  tSqlQueryEngine& engine_;
  std::vector<std::unique_ptr<tPreparedRow>> kinds_;
  int64_t directRows_ = 0;
};

}  // namespace configgen
