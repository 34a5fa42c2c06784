// The population's statements run by the real query engine on the built-in
// template: the rows they make, and user texts that arrive in the rows
// exactly, also after a save and a reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configgen/engine_sink.h"
#include "configgen/population_statements.h"
#include "configgen/template_text.h"
#include "platform/files.h"
#include "templatelib/query/sql_query_engine.h"
#include "templatelib/store/config_source.h"
#include "tests/configgen/population_support.h"
#include "tests/core/capture_debug.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using poptest::EngineRecordingSink;
using poptest::Select;
using poptest::Table;
using poptest::Var;

std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = row.find('|', start);
    fields.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return fields;
    start = bar + 1;
  }
}

class PopulationEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = platform::JoinPath(dir_.str(), "template.brevConfig");
    testsupport::WriteFile(path_, configgen::TemplateText().c_str());
    ASSERT_NE(source_.LoadAttributesFromFile(path_.c_str()), nullptr);
    engine_.SetConfigSource(&source_);
  }

  void SaveAndReload() {
    ASSERT_EQ(engine_.Commit(), kS_OK);
    ASSERT_EQ(source_.SaveAttributesToFile(path_.c_str()), kS_OK);
    ASSERT_NE(source_.LoadAttributesFromFile(path_.c_str()), nullptr);
    engine_.SetConfigSource(&source_);
  }

  testsupport::TempDir dir_;
  std::string path_;
  tConfigSource<char> source_;
  tSqlQueryEngine engine_;
};

TEST_F(PopulationEngine, LayoutOnAFreshTemplate) {
  std::vector<Var> vars;
  for (int i = 0; i < 12; ++i) vars.push_back(Var{"sim/v/p" + std::to_string(i)});
  Table table(vars);
  EngineRecordingSink sink(engine_);
  configgen::AddLayoutStatements(sink, table.data(), table.count());
  for (size_t i = 0; i < sink.results.size(); ++i) EXPECT_EQ(sink.results[i], kS_OK) << i;

  EXPECT_EQ(Select(engine_, "select * from Desktops"),
            (std::vector<std::string>{"||XPlaneDemo||", "Group|SubGroup|XPlaneDemo|Window1|"}));
  EXPECT_EQ(Select(engine_, "select * from Users"), (std::vector<std::string>{"XPlaneCheckout||XPlaneDemo|||"}));
  EXPECT_EQ(Select(engine_, "select * from AnalysisWindows"),
            (std::vector<std::string>{"Window1|0.000000|0.000000|0.990000|0.930000|NOT classified|Normal|10|||"}));
  std::vector<std::string> displays = Select(engine_, "select * from DataDisplays");
  std::vector<std::string> charts = Select(engine_, "select * from StripChart");
  std::vector<std::string> shown = Select(engine_, "select * from ParametersSavedInDisplays");
  ASSERT_EQ(displays.size(), 9u);
  ASSERT_EQ(charts.size(), 9u);
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(displays[8], "Stipchart9|stripchart|Window1|");
  EXPECT_EQ(charts[0], "Stipchart1|5.000000|55.000000|150.000000|500.000000||||||||||||||||||\\DynScale=True\\AxisFormat=k");
  EXPECT_EQ(Fields(charts[8])[1], "1205.000000");
  for (size_t k = 0; k < 9; ++k) {
    std::vector<std::string> f = Fields(shown[k]);
    ASSERT_EQ(f.size(), 70u);
    EXPECT_EQ(f[0], "Stipchart" + std::to_string(k + 1));
    EXPECT_EQ(f[2], "p" + std::to_string(k));
  }

  // Once committed and saved the layout reads back the same.
  SaveAndReload();
  EXPECT_EQ(Select(engine_, "select * from StripChart"), charts);
  EXPECT_EQ(Select(engine_, "select * from ParametersSavedInDisplays"), shown);
}

// Quotes, separators and line breaks in every text of the variable file:
// each row keeps its 69 fields, and each field holds the user's text
// (separators and control characters replaced; the assignment reader trims
// the ends of a value).
TEST_F(PopulationEngine, UserTextsArriveExactly) {
  Var tricky{"sim/it's|odd", kTypeBlob, kArrayInt, 2};
  tricky.group = "Crew's | group";
  tricky.subGroup = "'quoted'";
  tricky.shortName = "a,b = 'c' where x";
  tricky.longName = "pilot's seat\nposition";
  tricky.units = "ft|s";
  Var plain{"sim/plain", kTypeFloat};
  plain.longName = "' suggestedRowId 5";
  Table table({tricky, plain});

  // A chart shows the first variable: its whole-row field keeps the quote.
  EngineRecordingSink layout(engine_);
  configgen::AddLayoutStatements(layout, table.data(), table.count());
  EngineRecordingSink sink(engine_);
  EXPECT_EQ(configgen::AddParameterStatements(sink, table.data(), table.count()), 4);
  for (size_t i = 0; i < sink.results.size(); ++i) EXPECT_EQ(sink.results[i], kS_OK) << i;

  const std::string columns =
      "select Parameter,ParamType,ParamGroup,ParamSubGroup,ShortName,LongName,Units,DataSourceType,"
      "DataSourceArguement from ParameterDefaults";
  const std::vector<std::string> expected = {
      "it's_odd|blob|Crew's _ group|'quoted'|a,b = 'c' where x|pilot's seat position|ft_s|Tpp|",
      "it's_odd[1]|int|Crew's _ group|'quoted'|a,b = 'c' where x|pilot's seat position|ft_s|Derived|"
      "DECOM(it's_odd,0,4,0,31,0,FALSE,FALSE)",
      "it's_odd[2]|int|Crew's _ group|'quoted'|a,b = 'c' where x|pilot's seat position|ft_s|Derived|"
      "DECOM(it's_odd,4,4,0,31,0,FALSE,FALSE)",
      "plain|float|G|S|s|' suggestedRowId 5|u|Tpp|",
  };
  EXPECT_EQ(Select(engine_, columns), expected);
  std::vector<std::string> shown = Select(engine_, "select Parameter from ParametersSavedInDisplays");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "it's_odd");

  SaveAndReload();
  EXPECT_EQ(Select(engine_, columns), expected);
  for (const std::string& row : Select(engine_, "select * from ParameterDefaults")) {
    std::vector<std::string> f = Fields(row);
    ASSERT_EQ(f.size(), 69u) << row;
    EXPECT_EQ(f[0], "_BrevManaged_");
  }
  for (const std::string& row : Select(engine_, "select * from ParametersSavedInDisplays")) {
    EXPECT_EQ(Fields(row).size(), 70u) << row;
  }
}

// A second population replaces the managed rows, removes the older group's
// rows, keeps every other group's rows and the one state row.
TEST_F(PopulationEngine, SecondPopulationReplacesOnlyManagedRows) {
  ASSERT_EQ(engine_.ExecuteQuery("update ParameterDefaults set ParameterDefaults = 'Mine', Parameter = 'keep' where 0"),
            kS_OK);
  ASSERT_EQ(engine_.ExecuteQuery("update ParameterDefaults set ParameterDefaults = 'xPlaneTpp', Parameter = 'old' "
                                 "where 0"),
            kS_OK);
  Table first({Var{"sim/a", kTypeInt}, Var{"sim/b", kTypeBlob, kArrayFloat, 2}});
  EngineRecordingSink sink1(engine_);
  configgen::AddParameterStatements(sink1, first.data(), first.count());
  SaveAndReload();

  Table second({Var{"sim/b", kTypeBlob, kArrayFloat, 2}, Var{"sim/c", kTypeDouble}});
  EngineRecordingSink sink2(engine_);
  configgen::AddParameterStatements(sink2, second.data(), second.count());
  SaveAndReload();

  EXPECT_EQ(Select(engine_, "select ParameterDefaults,Parameter from ParameterDefaults"),
            (std::vector<std::string>{"Mine|keep", "_BrevManaged_|b", "_BrevManaged_|b[1]", "_BrevManaged_|b[2]",
                                      "_BrevManaged_|c"}));
  EXPECT_EQ(Select(engine_, "select * from ParameterDefaultsState"),
            (std::vector<std::string>{"_BrevManaged_||True|"}));
}

// The generator adds the parameter rows without their statement texts: the
// rows, and the file saved, are the ones the statements give, down to user
// texts that the reading of a statement changes (quotes, blanks and tabs at
// the ends, separators, commas, empty texts).
TEST_F(PopulationEngine, RowsWithoutStatementTextsEqualTheStatementsRows) {
  Var tricky{"sim/it's|odd", kTypeBlob, kArrayFloat, 2};
  tricky.group = " 'Crew's' | group ";
  tricky.subGroup = "\ttabbed\tin\t";
  tricky.shortName = "a,b = 'c' where x";
  tricky.longName = "";
  tricky.units = "''";
  Var ints{"sim/n", kTypeBlob, kArrayInt, 3};
  ints.group = "";
  ints.units = " ";
  Var plain{"sim/plain", kTypeDouble};
  plain.longName = "' suggestedRowId 5";
  Table table({tricky, Var{"sim/gone", kTypeUnresolved}, ints, plain, Var{"sim/bytes", kTypeBlob, kArrayBytes}});

  EngineRecordingSink byText(engine_);
  const int64_t rows = configgen::AddParameterStatements(byText, table.data(), table.count());
  for (size_t i = 0; i < byText.results.size(); ++i) EXPECT_EQ(byText.results[i], kS_OK) << i;
  ASSERT_EQ(engine_.Commit(), kS_OK);
  ASSERT_EQ(source_.SaveAttributesToFile(path_.c_str()), kS_OK);

  const std::string otherPath = platform::JoinPath(dir_.str(), "direct.brevConfig");
  testsupport::WriteFile(otherPath, configgen::TemplateText().c_str());
  tConfigSource<char> other;
  ASSERT_NE(other.LoadAttributesFromFile(otherPath.c_str()), nullptr);
  tSqlQueryEngine engine;
  engine.SetConfigSource(&other);
  configgen::EngineSink direct(engine);
  EXPECT_EQ(configgen::AddParameterStatements(direct, table.data(), table.count()), rows);
  EXPECT_EQ(direct.DirectRows(), rows);
  ASSERT_EQ(engine.Commit(), kS_OK);
  ASSERT_EQ(other.SaveAttributesToFile(otherPath.c_str()), kS_OK);

  const std::string expected = poptest::WithoutRowKeys(testsupport::ReadFile(path_));
  EXPECT_NE(expected.find("'Crew's' _ group|tabbed in|a,b = 'c' where x||"), std::string::npos);
  EXPECT_EQ(poptest::WithoutRowKeys(testsupport::ReadFile(otherPath)), expected);
}

// A row whose statement cannot be run without its text goes as its
// statement: the same failure, said the same way, and no row.
TEST_F(PopulationEngine, RowsTheTableCannotTakeFailAsTheirStatementsDo) {
  // ParameterDefaults without its Units column.
  const std::string narrowed =
      "update ParameterDefaults set System.TableDefinition = ParameterDefaults|Parameter|ParamType|ParamGroup|"
      "ParamSubGroup|ShortName|LongName|DataSourceType|DataSourceArguement|LLNegative|LLPositive";
  ASSERT_EQ(engine_.ExecuteQuery(narrowed.c_str()), kS_OK);
  Table table({Var{"sim/a", kTypeBlob, kArrayFloat, 1}});

  CaptureDebug textLines;
  EngineRecordingSink byText(engine_);
  configgen::AddParameterStatements(byText, table.data(), table.count());
  const std::vector<std::string> expected = textLines.Lines();
  ASSERT_EQ(byText.results.size(), 5u);
  EXPECT_EQ(byText.results[3], kE_FAIL);
  EXPECT_EQ(byText.results[4], kE_FAIL);

  CaptureDebug directLines;
  configgen::EngineSink direct(engine_);
  configgen::AddParameterStatements(direct, table.data(), table.count());
  EXPECT_EQ(direct.DirectRows(), 0);
  EXPECT_EQ(directLines.Lines(), expected);
  EXPECT_TRUE(Select(engine_, "select Parameter from ParameterDefaults").empty());
}

// A user text that names a table's schema ("System.TableDefinition = ...")
// is only a text of the row: the table keeps its columns.
TEST_F(PopulationEngine, UserTextsNeverReachTheTablesSchema) {
  Var v{"sim/a", kTypeFloat};
  v.longName = "System.TableDefinition = A|B";
  v.units = "System.TableType = String";
  Table table({v});
  configgen::EngineSink sink(engine_);
  EXPECT_EQ(configgen::AddParameterStatements(sink, table.data(), table.count()), 1);
  EXPECT_EQ(Select(engine_, "select LongName,Units from ParameterDefaults"),
            (std::vector<std::string>{"System.TableDefinition = A_B|System.TableType = String"}));
  SaveAndReload();
  for (const std::string& row : Select(engine_, "select * from ParameterDefaults")) {
    EXPECT_EQ(Fields(row).size(), 69u) << row;
  }
}

}  // namespace
