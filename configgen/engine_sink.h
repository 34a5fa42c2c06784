// A StatementSink that runs a population on a query engine. The results of
// its statements are not looked at: the engine describes its own failures
// on the debugger output, and one failing statement does not stop the
// others. Rows come through the engine's TryAddRow, without their statement
// texts; a row that it cannot add that way goes as its statement, which
// then fails (or adds the row) as it would have and says why.
//
// Thread-safety: as its engine's (one thread at a time).
#pragma once

#include <cstdint>

#include "configgen/population_statements.h"
#include "templatelib/query/sql_query_engine.h"

namespace configgen {

class EngineSink final : public StatementSink {
 public:
  explicit EngineSink(tSqlQueryEngine& engine) : engine_(engine) {}
  void Execute(const char* statement) override { engine_.ExecuteQuery(statement); }
  void Commit() override { engine_.Commit(); }
  void AddRow(const char* table, const RowField* fields, int32_t count) override;
  // Rows that went without their statement texts.
  int64_t DirectRows() const { return directRows_; }

 private:
  tSqlQueryEngine& engine_;
  int64_t directRows_ = 0;
};

}  // namespace configgen
