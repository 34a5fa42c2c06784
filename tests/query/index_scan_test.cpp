// Random statements run by a scan and through primary key indexes on the
// same table: every statement must give the same status and rows, and the
// table must be the same afterwards, whatever the key columns (two text
// columns that often hold the same value, numbers, the row key, items that
// name no column) and whatever sorts come in between.
#include <gtest/gtest.h>

#include <string>

#include "tests/query/engine_fixture.h"
#include "tests/query/random_statements.h"

namespace querytest {
namespace {

constexpr uint32_t kSeeds = 60;
constexpr int kStatements = 80;
constexpr int kRows = 12;
constexpr const char* kWholeTable = "select System.RowNumber,S1,S2,N,F,D,System.RowState from R";

TEST(IndexAndScan, RandomStatementsGiveTheSameResults) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    RandomStatements random(seed);
    const std::string configuration = random.Configuration(kRows);
    const std::string keys = RandomKeyLists()[seed % RandomKeyLists().size()];
    EngineFixture scan(configuration);
    EngineFixture indexed(configuration);
    ASSERT_TRUE(scan.Loaded() && indexed.Loaded());
    ASSERT_EQ(indexed.Run("sort table R on " + keys).status, kS_OK);
    for (int i = 0; i < kStatements; ++i) {
      RandomStatement s = random.Next();
      SCOPED_TRACE("seed " + std::to_string(seed) + ", sorted on '" + keys + "', statement " + std::to_string(i) +
                   ": " + s.text);
      if (s.kind == RandomStatement::kSort) {
        ASSERT_EQ(indexed.Run(s.text).status, kS_OK);
        continue;
      }
      Outcome byScan = scan.Run(s.text);
      Outcome byIndex = indexed.Run(s.text);
      ASSERT_EQ(byIndex.status, byScan.status);
      ASSERT_EQ(byIndex.rows, byScan.rows);
      ASSERT_EQ(indexed.Run(kWholeTable).rows, scan.Run(kWholeTable).rows);
    }
  }
}

}  // namespace
}  // namespace querytest
