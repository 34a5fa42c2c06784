// The statement texts of the configuration population, exactly and in
// order, and how user texts are made safe in them.
#include "configgen/population_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/configgen/population_support.h"

namespace {

using configgen::AddLayoutStatements;
using configgen::AddParameterStatements;
using poptest::RecordingSink;
using poptest::Table;
using poptest::Var;

// The fixed fields that follow "Stipchart<k>|0|<name>" in a chart's parameter row. Together with
// those three leading fields they give the 70 fields that the field-count test checks one by one.
const std::string kChartRowTail =
    "||Group|SubGroup||||16711680|1||||||-12.5|12.5||||||||||||||||||||||||||||||||||||||||||||||||||||";

// Builds the exact expected whole-row update for chart k showing the given parameter. For example,
// k = 2 and "p1" give "... set * = Stipchart2|0|p1||Group|SubGroup..." with a where clause on
// 'Stipchart2' and ParameterNumber 0.
std::string ChartParameterStatement(int k, const std::string& name) {
  std::string chart = "Stipchart" + std::to_string(k);
  return "update ParametersSavedInDisplays set * = " + chart + "|0|" + name + kChartRowTail +
         " where DataDisplayName = '" + chart + "' && ParameterNumber = 0";
}

// The expected row for an entry that is not an array element: DataSourceType 'Tpp' and no
// DataSourceArguement. G, S, s, l and u match the Var defaults, so tests built from defaults can
// compare whole strings.
std::string ScalarRow(const std::string& name, const std::string& type) {
  return "update ParameterDefaults set Parameter = '" + name +
         "', ParameterDefaults = '_BrevManaged_', ParamType = '" + type +
         "', ParamGroup = 'G', ParamSubGroup = 'S', ShortName = 's', LongName = 'l', DataSourceType = 'Tpp', "
         "Units = 'u', LLNegative = 0.0, LLPositive = 0.0 where 0";
}

// The expected row for element j of an array. Its name carries "[j]", DataSourceType is 'Derived',
// and the DECOM argument holds the bare name, the byte offset and floatFlag. The tests pass
// offsets 0, 4, 8, ... and floatFlag 1 for float arrays, 0 for int arrays.
std::string ElementRow(const std::string& name, int j, const std::string& type, int offset, int floatFlag) {
  return "update ParameterDefaults set Parameter = '" + name + "[" + std::to_string(j) +
         "]', ParameterDefaults = '_BrevManaged_', ParamType = '" + type +
         "', ParamGroup = 'G', ParamSubGroup = 'S', ShortName = 's', LongName = 'l', DataSourceType = 'Derived', "
         "DataSourceArguement = 'DECOM(" +
         name + "," + std::to_string(offset) + ",4,0,31," + std::to_string(floatFlag) +
         ",FALSE,FALSE)', Units = 'u', LLNegative = 0.0, LLPositive = 0.0 where 0";
}

// n float variables whose last path parts, and so whose ParameterNames, are p0 to p(n-1).
std::vector<Var> Scalars(int n) {
  std::vector<Var> vars;
  for (int i = 0; i < n; ++i) vars.push_back(Var{"sim/v/p" + std::to_string(i)});
  return vars;
}

TEST(PopulationStatements, LayoutOfTwelveVariables) {
  Table table(Scalars(12));
  RecordingSink sink;
  AddLayoutStatements(sink, table.data(), table.count());

  // Four fixed statements, then three per chart for nine charts. Twelve variables fill every
  // chart, so entries 9 to 11 are never shown.
  ASSERT_EQ(sink.statements.size(), 4u + 9u * 3u);
  // The four fixed statements plus all three of chart 1, compared exactly.
  const std::vector<std::string> head = {
      "updat3 Desktops set * = ||XPlaneDemo||",
      "updat3 Users set User = 'XPlaneCheckout', ActiveDesktop = 'XPlaneDemo' where User = 'XPlaneCheckout'",
      "update Desktops set Group = 'Group', SubGroup = 'SubGroup', DesktopName = 'XPlaneDemo', AnalysisWindowName = "
      "'Window1' where DesktopName = 'XPlaneDemo' && AnalysisWindowName = 'Window1'",
      "update AnalysisWindows set AnalysisWindowName = 'Window1', X = 0.000000, Y = 0.000000, Width = 0.990000, "
      "Height = 0.930000, Classification = 'NOT classified', WindowState = 'Normal', ChartSpeed = '10', "
      "PropertyBag = '' where AnalysisWindowName = 'Window1'",
      "update DataDisplays set DataDisplayName = 'Stipchart1', DataDisplayType = 'stripchart', ParentName = "
      "'Window1' where DataDisplayName = 'Stipchart1' && ParentName = 'Window1'",
      "update stripchart set Name = 'Stipchart1', X = 5.000000, Y = 55.000000, Width = 150.000000, Height = "
      "500.000000, PropertyBag = '\\DynScale=True\\AxisFormat=k' where Name = 'Stipchart1'",
      ChartParameterStatement(1, "p0"),
  };
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(sink.statements[i], head[i]) << i;

  // Chart k: its three statements, at X = 5 + 150 (k - 1), showing entry k - 1.
  for (int k = 1; k <= 9; ++k) {
    const std::string chart = "Stipchart" + std::to_string(k);
    // Chart k's statements start at 4 + 3(k - 1); for example, chart 3 occupies indexes 10 to 12.
    const size_t at = 4 + 3 * static_cast<size_t>(k - 1);
    EXPECT_NE(sink.statements[at].find("DataDisplayName = '" + chart + "'"), std::string::npos);
    char x[32];
    // Chart 3 sits at 5 + 150 * 2 = 305, giving "X = 305.000000,".
    std::snprintf(x, sizeof x, "X = %d.000000,", 5 + 150 * (k - 1));
    EXPECT_NE(sink.statements[at + 1].find(std::string("update stripchart set Name = '") + chart + "', " + x),
              std::string::npos)
        << sink.statements[at + 1];
    // The third statement of chart k shows entry k - 1, so chart 1 shows p0 and chart 9 shows p8.
    EXPECT_EQ(sink.statements[at + 2], ChartParameterStatement(k, "p" + std::to_string(k - 1)));
  }
}

TEST(PopulationStatements, ChartParameterRowHasTheSeventyFieldsOfItsTable) {
  Table table(Scalars(1));
  RecordingSink sink;
  AddLayoutStatements(sink, table.data(), table.count());
  // With one variable, index 6 is chart 1's parameter row: the fixed statements take 0 to 3, then
  // display, stripchart and parameter row follow.
  const std::string& s = sink.statements[6];
  // Keeps only the row text between "* = " and " where ".
  std::string row = s.substr(s.find("* = ") + 4);
  row = row.substr(0, row.find(" where "));
  std::vector<std::string> fields;
  size_t start = 0;
  // Splits on every bar and keeps the empty fields between adjacent bars, so n bars always give n
  // + 1 fields. The text after the last bar becomes the final field.
  for (;;) {
    size_t bar = row.find('|', start);
    fields.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  ASSERT_EQ(fields.size(), 70u);
  EXPECT_EQ(fields[0], "Stipchart1");
  EXPECT_EQ(fields[1], "0");
  EXPECT_EQ(fields[2], "p0");      // Parameter
  EXPECT_EQ(fields[3], "");        // ParamType
  EXPECT_EQ(fields[4], "Group");   // ParamGroup
  EXPECT_EQ(fields[5], "SubGroup");
  EXPECT_EQ(fields[9], "16711680");  // Color
  EXPECT_EQ(fields[10], "1");        // Width
  EXPECT_EQ(fields[16], "-12.5");    // TScaleRangeMin
  EXPECT_EQ(fields[17], "12.5");     // TScaleRangeMax
  // Every field from 18 through 69 is empty.
  for (size_t i = 18; i < 70; ++i) EXPECT_EQ(fields[i], "") << i;
}

// Charts beyond the last variable are added without a parameter row, and
// no entry past the table is read (the table is exactly sized: the address
// sanitizer would see a read past it). An unresolved variable is still a
// chart's parameter; an empty parameter name gives the chart no row.
TEST(PopulationStatements, ChartsOfAShortTable) {
  // An unresolved entry, and a path ending in a slash, which Table turns into an empty
  // ParameterName.
  std::vector<Var> vars = {Var{"sim/a"}, Var{"sim/missing", kTypeUnresolved}, Var{"sim/ends/in/slash/"}};
  Table table(vars);
  RecordingSink sink;
  AddLayoutStatements(sink, table.data(), table.count());

  std::vector<std::string> parameterRows;
  int charts = 0;
  for (const std::string& s : sink.statements) {
    // rfind with position 0 matches only at the start, so it acts as a starts-with test.
    if (s.rfind("update ParametersSavedInDisplays", 0) == 0) parameterRows.push_back(s);
    if (s.rfind("update stripchart set", 0) == 0) ++charts;
  }
  // The layout always has nine charts, whatever the table length.
  EXPECT_EQ(charts, 9);
  // Only two rows: chart 3's entry has an empty ParameterName, and charts 4 to 9 have no entry.
  ASSERT_EQ(parameterRows.size(), 2u);
  EXPECT_EQ(parameterRows[0], ChartParameterStatement(1, "a"));
  EXPECT_EQ(parameterRows[1], ChartParameterStatement(2, "missing"));

  RecordingSink none;
  // A null table of count 0 still gives the four fixed statements and two per chart: 4 + 18 = 22.
  AddLayoutStatements(none, nullptr, 0);
  EXPECT_EQ(none.statements.size(), 4u + 9u * 2u);
}

TEST(PopulationStatements, ParameterRowsInOrderWithCommits) {
  std::vector<Var> vars = {
      Var{"sim/i", kTypeInt},
      Var{"sim/missing", kTypeUnresolved},
      Var{"sim/d", kTypeDouble},
      Var{"sim/fa", kTypeBlob, kArrayFloat, 3},
      Var{"sim/N1", kTypeBlob, kArrayInt, 4},
      Var{"sim/bytes", kTypeBlob, kArrayBytes, 0},
      Var{"sim/empty", kTypeBlob, kArrayFloat, 0},
  };
  Table table(vars);
  RecordingSink sink;
  int64_t rows = AddParameterStatements(sink, table.data(), table.count());

  // The state update and the two deletes are each followed by a commit. The unresolved entry
  // writes no row. Bytes arrays and zero-element arrays get only their blob row, with no element
  // rows.
  const std::vector<std::string> expected = {
      "update ParameterDefaultsState set * = _BrevManaged_||True| where ParameterDefaults = '_BrevManaged_' ",
      "<commit>",
      "delete * from ParameterDefaults where ParameterDefaults = 'xPlaneTpp'",
      "delete * from ParameterDefaults where ParameterDefaults = '_BrevManaged_'",
      "<commit>",
      ScalarRow("i", "int"),
      ScalarRow("d", "double"),
      ScalarRow("fa", "blob"),
      ElementRow("fa", 1, "float", 0, 1),
      ElementRow("fa", 2, "float", 4, 1),
      ElementRow("fa", 3, "float", 8, 1),
      ScalarRow("N1", "blob"),
      ElementRow("N1", 1, "int", 0, 0),
      ElementRow("N1", 2, "int", 4, 0),
      ElementRow("N1", 3, "int", 8, 0),
      ElementRow("N1", 4, "int", 12, 0),
      ScalarRow("bytes", "blob"),
      ScalarRow("empty", "blob"),
  };
  EXPECT_EQ(sink.statements, expected);
  // The count covers only ParameterDefaults rows: i, d, fa plus 3, N1 plus 4, bytes and empty,
  // which is 1 + 1 + 4 + 5 + 1 + 1 = 13.
  EXPECT_EQ(rows, 13);
}

TEST(PopulationStatements, TextsAreMadeSafe) {
  struct Case {
    const char* text;
    const char* quoted;  // inside '...'
    const char* field;   // a whole-row field
  };
  // Both forms turn '|' into '_' and each control byte (\n, \r, \t, 0x7f, 0x01) into one blank.
  // Only the quoted form doubles single quotes; the field form keeps them.
  const Case cases[] = {
      {"pilot's seat", "pilot''s seat", "pilot's seat"},
      {"'", "''", "'"},
      {"''x''", "''''x''''", "''x''"},
      {"a|b||c", "a_b__c", "a_b__c"},
      {"line\nbreak\r\n", "line break  ", "line break  "},
      {"tab\there\x7f\x01", "tab here  ", "tab here  "},
      {"it's a|b\n", "it''s a_b ", "it's a_b "},
      {"", "", ""},
      {"plain, text = 'where' set", "plain, text = ''where'' set", "plain, text = 'where' set"},
  };
  for (const Case& c : cases) {
    // Starting from "<" shows that AppendQuotedText adds to the existing text.
    tString quoted("<");
    configgen::AppendQuotedText(quoted, c.text);
    EXPECT_EQ(std::string(quoted.c_str()), std::string("<") + c.quoted) << c.text;
    tString field;
    configgen::AppendFieldText(field, c.text);
    EXPECT_EQ(std::string(field.c_str()), c.field) << c.text;
    // The check is true exactly when the field form differs from the input. For example, "pilot's
    // seat" gives false and "a|b||c" gives true.
    EXPECT_EQ(configgen::HasFieldBreakingCharacters(c.text), std::string(c.text) != c.field) << c.text;
  }
  // Bytes from 0x80 up (UTF-8) are kept.
  tString utf8;
  configgen::AppendQuotedText(utf8, "\xc3\xa9t\xc3\xa9");
  EXPECT_STREQ(utf8.c_str(), "\xc3\xa9t\xc3\xa9");
}

TEST(PopulationStatements, UserTextsInEveryStatement) {
  // The ParameterName "it's|x" must appear as it''s_x in quoted columns and as it's_x in the row
  // field.
  Var v{"sim/it's|x", kTypeBlob, kArrayFloat, 1};
  v.group = "g'|";
  v.subGroup = "s\t'";
  v.shortName = "o'k";
  v.longName = "pilot's seat";
  v.units = "ft|s\n";
  Table table({v});

  RecordingSink layout;
  AddLayoutStatements(layout, table.data(), table.count());
  // The layout row uses the field form: the quote is kept and the bar becomes '_'.
  EXPECT_EQ(layout.statements[6], ChartParameterStatement(1, "it's_x"));

  RecordingSink sink;
  AddParameterStatements(sink, table.data(), table.count());
  // Five fixed statements, the blob row and one element row.
  ASSERT_EQ(sink.statements.size(), 7u);
  EXPECT_EQ(sink.statements[5],
            "update ParameterDefaults set Parameter = 'it''s_x', ParameterDefaults = '_BrevManaged_', ParamType = "
            "'blob', ParamGroup = 'g''_', ParamSubGroup = 's ''', ShortName = 'o''k', LongName = 'pilot''s seat', "
            "DataSourceType = 'Tpp', Units = 'ft_s ', LLNegative = 0.0, LLPositive = 0.0 where 0");
  EXPECT_EQ(sink.statements[6],
            "update ParameterDefaults set Parameter = 'it''s_x[1]', ParameterDefaults = '_BrevManaged_', ParamType = "
            "'float', ParamGroup = 'g''_', ParamSubGroup = 's ''', ShortName = 'o''k', LongName = 'pilot''s seat', "
            "DataSourceType = 'Derived', DataSourceArguement = 'DECOM(it''s_x,0,4,0,31,1,FALSE,FALSE)', Units = "
            "'ft_s ', LLNegative = 0.0, LLPositive = 0.0 where 0");

  EXPECT_TRUE(configgen::EntryNeedsReplacement(table.data()[0], false));
  Var clean{"sim/clean"};
  clean.longName = "it's fine";
  clean.units = "a|b";
  Table other({clean});
  // A quote in LongName and a bar in Units do not make this entry need replacement.
  EXPECT_FALSE(configgen::EntryNeedsReplacement(other.data()[0], false));
  // Passing true gives true even for this entry.
  EXPECT_TRUE(configgen::EntryNeedsReplacement(other.data()[0], true));
}

}  // namespace
