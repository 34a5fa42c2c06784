/*
 * Tests result projection, result lists and the sort of result rows. AddResultRow turns a table
 * row into one '|'-joined line in the context's result list, following the column list, system
 * columns, previous values, distinct rows and a top count. tResultList keeps the text rows and
 * reuses cleared rows. SortResults reorders a list in place by one zero-based '|' field, as text
 * or by atof value, and leaves an ordinary list behind for walks, iteration, appends and further
 * sorts.
 */
#include "templatelib/core/query_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/core/capture_debug.h"
#include "tests/core/table_fixture.h"

namespace {

// Collects each row's text in list order through the container iterator.
std::vector<std::string> Lines(tResultList& list) {
  std::vector<std::string> lines;
  tGenericContainerIterator<tQueryString<char>> it(&list);
  while (tQueryString<char>* row = it.Next()) lines.push_back(row->text.c_str());
  return lines;
}

// One table with the string columns Name and Value and a row r1 holding "a|b". Results go to the
// fixture's own list, and the query text appears in logged messages.
class Projection : public TableFixture {
 protected:
  void SetUp() override {
    TableFixture::SetUp();
    MakeTable({{"r1", "a|b"}}, "Name|Value", "String|String");
    ctx.results = &results;
    ctx.queryText.Assign("select ...");
  }
  // Sets the column list, projects one row and hands back the stop flag, which AddResultRow sets
  // once the top count is reached.
  HResult Project(const char* columns, tAttribute<char>* row, bool* stop_out = nullptr) {
    ctx.columnList.Assign(columns);
    bool stop = false;
    HResult hr = ctx.AddResultRow(row, stop);
    if (stop_out != nullptr) *stop_out = stop;
    return hr;
  }
  tResultList results;
};

TEST_F(Projection, ColumnsAndSystemColumns) {
  tAttribute<char>* row = Row("r1");
  // The row's count comes out as System.ErrorState and its name as System.RowNumber, as the third
  // case shows.
  row->count = -3;
  struct Case {
    const char* columns;
    const char* line;
  } cases[] = {
      {"*,System.RowState", "a|b|Unchanged"},
      {"Value,name", "b|a"},
      {"system.rownumber,System.ErrorState", "r1|-3"},
      {"*", "a|b"},
  };
  // The list is cleared first, so each case leaves exactly one line.
  for (const Case& c : cases) {
    results.Clear();
    ASSERT_EQ(Project(c.columns, row), kS_OK) << c.columns;
    EXPECT_EQ(Lines(results), std::vector<std::string>{c.line});
  }
}

TEST_F(Projection, PreviousValueColumns) {
  tAttribute<char>* row = Row("r1");
  CaptureDebug capture;
  EXPECT_EQ(Project("$Name", row), kE_FAIL);  // not Edited: no message
  EXPECT_EQ(capture.All(), "");
  // The update turns Name from a to z and keeps "a|b" as the previous value, so $Name then yields
  // a.
  ASSERT_EQ(ctx.ApplySetList(row, "Name = z"), kS_OK);
  ASSERT_EQ(Project("$Name,Name", row), kS_OK);
  EXPECT_EQ(Lines(results), std::vector<std::string>{"a|z"});
}

TEST_F(Projection, UnknownColumnFailsWithMessage) {
  CaptureDebug capture;
  // An unknown column fails the row, sets errorFlag, logs the query text and adds no line.
  EXPECT_EQ(Project("Name,Nope", Row("r1")), kE_FAIL);
  EXPECT_TRUE(ctx.errorFlag);
  EXPECT_EQ(capture.All(), "tSqlQueryEngine: Query (select ...) failed, unknown column token (Nope) in query\n");
  EXPECT_EQ(results.Count(), 0u);
  EXPECT_EQ(Project("Name, Value", Row("r1")), kE_FAIL);  // tokens are used as they stand
  // A row without the field.
  Row("r1")->value.Assign("a");
  // The row now has one field only, so asking for the second column fails.
  EXPECT_EQ(Project("Value", Row("r1")), kE_FAIL);
}

TEST_F(Projection, DistinctAndTop) {
  // r2 differs from r1 only in letter case and the blanks around it.
  auto* r2 = tAttribute<char>::CreateChild(ctx.table.contents, "r2", " A|B ");
  auto* r3 = tAttribute<char>::CreateChild(ctx.table.contents, "r3", "c|d");
  ctx.distinctRows = true;
  ASSERT_EQ(Project("*", Row("r1")), kS_OK);
  ASSERT_EQ(Project("*", r2), kS_OK);  // equal but for case and blanks: dropped
  ASSERT_EQ(Project("*", r3), kS_OK);
  EXPECT_EQ(Lines(results), (std::vector<std::string>{"a|b", "c|d"}));

  results.Clear();
  ctx.distinctRows = false;
  ctx.topCount = 2;
  // Starting at true shows that AddResultRow writes the flag itself, false until the top count of
  // 2 is reached.
  bool stop = true;
  ASSERT_EQ(Project("*", Row("r1"), &stop), kS_OK);
  EXPECT_FALSE(stop);
  ASSERT_EQ(Project("*", r2, &stop), kS_OK);
  EXPECT_TRUE(stop);
}

TEST_F(Projection, ProjectionBufferShrinksAfterAHugeRow) {
  // A 6000-character Name makes the projection buffer grow past 5000; the small row that follows
  // shrinks it back to exactly 2000.
  std::string big(6000, 'x');
  Row("r1")->value.Assign((big + "|b").c_str());
  ASSERT_EQ(Project("Name", Row("r1")), kS_OK);
  EXPECT_GE(ctx.resultLine.Capacity(), 5001);
  Row("r1")->value.Assign("a|b");
  ASSERT_EQ(Project("Name", Row("r1")), kS_OK);
  EXPECT_EQ(ctx.resultLine.Capacity(), 2000);
}

TEST(ResultList, RowsAreRecycled) {
  tResultList list;
  ASSERT_EQ(list.AddTextRow("one"), kS_OK);
  ASSERT_EQ(list.AddTextRow("two"), kS_OK);
  // The address of the first row is kept, to show that the same object comes back after Clear.
  const tQueryString<char>* first = list.First();
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  ASSERT_EQ(list.AddTextRow("three"), kS_OK);
  EXPECT_EQ(list.First(), first);  // the queue hands back the first row cleared
  EXPECT_EQ(Lines(list), std::vector<std::string>{"three"});
}

// Fills a list, sorts it by the given zero-based field and returns the lines in their new order.
std::vector<std::string> SortLines(const std::vector<std::string>& in, uint32_t column, bool numeric) {
  tResultList list;
  for (const auto& l : in) EXPECT_EQ(list.AddTextRow(l.c_str()), kS_OK);
  EXPECT_EQ(SortResults(list, column, numeric), kS_OK);
  return Lines(list);
}

TEST(SortResults, TextAndNumericCases) {
  // Case is ignored, so both "A" and "a" come before "b"; the order between them is not checked.
  auto text = SortLines({"b|x", "A|y", "a|z"}, 0, false);
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[2], "b|x");
  EXPECT_EQ(SortLines({"r1|10", "r2|9", "r3|-1"}, 1, true), (std::vector<std::string>{"r3|-1", "r2|9", "r1|10"}));
  // A line with a single field can be sorted by field 0.
  EXPECT_EQ(SortLines({"2", "1"}, 0, true), (std::vector<std::string>{"1", "2"}));
  // A key that is a prefix of another sorts first.
  EXPECT_EQ(SortLines({"ab|1", "a|2", "abc|0"}, 0, false), (std::vector<std::string>{"a|2", "ab|1", "abc|0"}));
  EXPECT_TRUE(SortLines({}, 0, false).empty());
}

TEST(SortResults, MissingColumnSortsByWholeText) {
  CaptureDebug capture;
  // Line "c" has no field 1, so a message is logged and its whole text is used as the key.
  auto sorted = SortLines({"b|2", "c", "a|1"}, 1, false);
  EXPECT_EQ(capture.All(), "tQueryString: Sort algorithm attempted on non existant column... FIX!!!\n");
  // "c" sorts by "c", the others by "1" and "2".
  EXPECT_EQ(sorted, (std::vector<std::string>{"a|1", "b|2", "c"}));
}

// Large random lists, compared with std::sort of the same keys: the radix
// sort's groups, buckets and insertion sorts, and the quicksort, all run.
TEST(SortResults, MatchesStdSortOnLargeLists) {
  // A fixed seed makes every run sort the same lists.
  std::mt19937 rng(7);
  // The alphabet includes the high bytes 0x80 and 0xff to check that bytes compare as unsigned.
  // '|' is swapped for q so that each line keeps three fields.
  const char alphabet[] = "aAbBcC|zZ09_~\x80\xff";
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
      std::string key;
      // Keys are 0 to 5 characters long, so empty keys occur too.
      int len = static_cast<int>(rng() % 6);
      for (int k = 0; k < len; ++k) {
        char c = alphabet[rng() % (sizeof alphabet - 1)];
        if (c == '|') c = 'q';
        key.push_back(c);
      }
      // Each line reads id<i>|key|number, with the number between -1000 and 1000.
      lines.push_back("id" + std::to_string(i) + "|" + key + "|" + std::to_string(static_cast<int>(rng() % 2001) - 1000));
    }
    // Only ASCII lowercase letters are raised, giving the case-insensitive order the sort is
    // expected to use.
    auto upper = [](std::string k) {
      for (auto& c : k) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      return k;
    };
    auto by_text = SortLines(lines, 1, false);
    ASSERT_EQ(by_text.size(), lines.size());
    std::vector<std::string> keys, expected_keys;
    for (const auto& l : by_text) {
      std::string k = l.substr(l.find('|') + 1);
      // Only the keys are compared, so the order of rows with equal keys is not checked.
      keys.push_back(upper(k.substr(0, k.find('|'))));
    }
    for (const auto& l : lines) {
      std::string k = l.substr(l.find('|') + 1);
      expected_keys.push_back(upper(k.substr(0, k.find('|'))));
    }
    std::sort(expected_keys.begin(), expected_keys.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
      });
    });
    EXPECT_EQ(keys, expected_keys);

    auto by_number = SortLines(lines, 2, true);
    std::vector<double> values, expected_values;
    // Numbers are read back with atof, the same reading the numeric sort is expected to use.
    for (const auto& l : by_number) values.push_back(std::atof(l.substr(l.rfind('|') + 1).c_str()));
    for (const auto& l : lines) expected_values.push_back(std::atof(l.substr(l.rfind('|') + 1).c_str()));
    std::sort(expected_values.begin(), expected_values.end());
    EXPECT_EQ(values, expected_values);
  }
}

}  // namespace

namespace {

// The numeric sort reads its keys as atof does, also where it takes a
// short way: every key must sort where its atof value puts it.
TEST(SortResultsNumbers, KeysReadAsAtofReadsThem) {
  // The keys include hex, infinities, leading blanks, text with no number (atof reads 0), trailing
  // junk, and more digits than a double holds. In "7|x" only "7" is field 1.
  const char* keys[] = {"5",     "-0",     "0.1",    "1e2",   "0x10",  " 7",   "+3.5", "3.",   ".25",  "-.5",
                        "abc",   "",       "12abc",  "1.5e-3", "inf",  "-inf", "99999999999999999", "0.3",
                        "123456789012345.6", "1.0000000000000000001", "7|x", "-12345.678"};
  tResultList list;
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
    std::string line = "r" + std::to_string(i) + "|" + keys[i];
    ASSERT_EQ(list.AddTextRow(line.c_str()), kS_OK);
  }
  ASSERT_EQ(SortResults(list, 1, true), kS_OK);
  // Starting at -HUGE_VAL lets the "-inf" key pass the first comparison.
  double previous = -HUGE_VAL;
  list.ResetWalk();
  size_t n = 0;
  while (tQueryString<char>* row = list.WalkNext()) {
    const double value = std::atof(std::strchr(row->text.c_str(), '|') + 1);
    EXPECT_LE(previous, value) << row->text.c_str();
    previous = value;
    ++n;
  }
  // Every row is still there after the sort, none lost and none repeated.
  EXPECT_EQ(n, sizeof keys / sizeof keys[0]);
}

}  // namespace

namespace {

// Collects each row's text through a fresh container iterator.
std::vector<std::string> Iterated(tResultList& list) {
  std::vector<std::string> lines;
  tGenericContainerIterator<tQueryString<char>> it(&list);
  while (tQueryString<char>* row = it.Next()) lines.emplace_back(row->text.c_str());
  return lines;
}

// The sort rewrites the list's nodes in place, from the rows AddTextRow
// appended or, once anything else changed the list, from a walk of its
// chain. Either way the list afterwards is an ordinary list in the sorted
// order: walks and iterations agree, and later appends, removals and sorts
// work on it.
TEST(SortResults, RelinkedListStaysAList) {
  tResultList list;
  for (const char* l : {"d|4", "b|2", "e|5", "a|1", "c|3"}) ASSERT_EQ(list.AddTextRow(l), kS_OK);
  ASSERT_EQ(SortResults(list, 0, false), kS_OK);
  const std::vector<std::string> sorted{"a|1", "b|2", "c|3", "d|4", "e|5"};
  EXPECT_EQ(Lines(list), sorted);
  EXPECT_EQ(Iterated(list), sorted);
  // Sorting again (the rows as sorted) by another column, then appending.
  ASSERT_EQ(SortResults(list, 1, true), kS_OK);
  EXPECT_EQ(Lines(list), sorted);
  ASSERT_EQ(list.AddTextRow("0|0"), kS_OK);
  ASSERT_EQ(SortResults(list, 1, true), kS_OK);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"0|0", "a|1", "b|2", "c|3", "d|4", "e|5"}));

  // A row taken out by hand (the list changed behind AddTextRow's back)
  // and one appended directly: the sort walks the chain.
  tQueryString<char>* c = nullptr;
  list.ResetWalk();
  while (tQueryString<char>* row = list.WalkNext()) {
    if (std::string(row->text.c_str()) == "c|3") c = row;
  }
  ASSERT_NE(c, nullptr);
  // The row is taken out with cleanObject, given new text and appended directly. The list now
  // differs from what AddTextRow built, so the sort must walk the chain.
  ASSERT_EQ(list.cleanObject(c), kS_OK);
  c->text.Assign("bb|2.5");
  ASSERT_EQ(list.Append(c), kS_OK);
  ASSERT_EQ(SortResults(list, 1, true), kS_OK);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"0|0", "a|1", "b|2", "bb|2.5", "d|4", "e|5"}));
  ASSERT_EQ(list.AddTextRow("aa|1.5"), kS_OK);
  ASSERT_EQ(SortResults(list, 1, true), kS_OK);
  const std::vector<std::string> mixed{"0|0", "a|1", "aa|1.5", "b|2", "bb|2.5", "d|4", "e|5"};
  EXPECT_EQ(Lines(list), mixed);
  EXPECT_EQ(Iterated(list), mixed);
  // The count still matches the seven rows after the sorts that relinked them.
  EXPECT_EQ(list.Count(), mixed.size());

  // Cleared and filled again: the rows are recycled and sorted afresh.
  list.Clear();
  // After Clear the recycled rows are filled again and sorted from scratch.
  for (const char* l : {"y|2", "x|1"}) ASSERT_EQ(list.AddTextRow(l), kS_OK);
  ASSERT_EQ(SortResults(list, 0, false), kS_OK);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"x|1", "y|2"}));
  EXPECT_EQ(Iterated(list), (std::vector<std::string>{"x|1", "y|2"}));
}

}  // namespace
