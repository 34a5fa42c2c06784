// Statements run against the small fixture configuration, as tables of
// (statement, status, result rows, debugger lines). Every scenario runs
// three times: scanning the tables, with a primary-key index on the name
// column, and with an index on the name and the row key; the results must
// be the same (the index runs may add only the "Speed issues?" notes of
// statements that cannot use the index).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive_component.h"
#include "templatelib/core/hash.h"
#include "templatelib/core/table_store.h"
#include "templatelib/store/archive_factory.h"
#include "tests/query/engine_fixture.h"

namespace querytest {
namespace {

// Short names for the statuses in the scenario tables. kFalse comes back from some selects with no
// rows, such as a name that matches nothing or an empty table, while others with no rows still
// return kOk.
constexpr HResult kOk = kS_OK;
constexpr HResult kFalse = kS_FALSE;
constexpr HResult kFail = kE_FAIL;

// One statement and what it must give: the status, the result rows in order, and the debugger
// lines other than index notes; by default it expects no lines.
struct Step {
  std::string statement;
  HResult status;
  std::vector<std::string> rows;
  std::vector<std::string> messages = {};
};

// A named sequence of steps run in order on one fresh fixture, so later steps see the edits of
// earlier ones.
struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

// These build the exact debugger lines the engine writes; each quotes the whole statement and the
// offending token as written and ends in a newline.
std::string UnknownFrom(const std::string& q, const std::string& t) {
  return "tSqlQueryEngine: Query (" + q + ") failed, unknown 'From' table (" + t + ")\n";
}
std::string IllegalWhere(const std::string& q, const std::string& w) {
  return "tSqlQueryEngine: Query (" + q + ") failed, illegal where clause (" + w + ")\n";
}
std::string UnknownColumn(const std::string& q, const std::string& c) {
  return "tSqlQueryEngine: Query (" + q + ") failed, unknown column token (" + c + ") in query\n";
}
// The fixed lines written when a System.RowNumber key names no row: by a select, by an update with
// a set clause, and by a delete.
const std::string kRowNumberSelectMiss =
    "tSqlQueryEngine::handleSelectStatement, select statement using System.RowNumber failed to find the row, "
    "possible problem???\n";
const std::string kRowNumberUpdateMiss =
    "tSqlQueryEngine::handleUpdateStatement, illegal statement using System.RowNumber and 'Set' option failed. Can "
    "only do this for an existing row. Need to fix!\n";
const std::string kRowNumberDeleteMiss =
    "tSqlQueryEngine::handleDeleteStatement, delete statement using System.RowNumber failed to find the row to "
    "delete!!!!, Why???\n";

// The five Items rows in file order, which is the order a plain select returns them in.
const std::vector<std::string> kAllItems = {"a|g1|5|1.5", "b|g1|10|2.25", "c|g2|9|-1", "A|g2|100|0", "e|g3|7|3"};

// Builds the table afresh on each call, and each scenario runs on a new fixture, so its steps see
// one another's edits but never another scenario's. The update scenarios rely on three verbs.
// update changes the rows its where clause matches and adds a New row when none matches. updat3
// adds such a row but leaves existing rows alone. updat2 changes matching rows but never adds one.
// A second edit of a New row makes it Edited, $Column gives the value before the edits (carol's
// d3), and a commit makes the edited rows Unchanged.
std::vector<Scenario> Scenarios() {
  // These statements are named once because their expected lines quote them. In the row forms, set
  // * = fills columns in order: too few fields leave the rest empty and extra fields are dropped.
  // A System.RowNumber key that matches no row adds a New row under that key, and suggestedRowId
  // gives the key of the row an update adds. A set of one column with a key that matches no row
  // fails instead.
  const std::string qMissing = "select * from Missing";
  // A select column the table lacks writes the unknown-column line once for each of the five rows
  // and returns nothing. After System.TableDefinition is replaced by three names, a set * row is
  // cut to three fields, while the untouched R2 still reads back with its four stored fields.
  const std::string qNope = "select Name,Nope from Items";
  // An unknown column in a where clause, or an operator without spaces around it as in qNoSpace,
  // gives the illegal-where line with the clause text. In the two-staged delete, b is marked
  // Deleted: a plain select of Name leaves it out, but its row state still shows it. The commit
  // removes deleted rows, after which the R3 key finds nothing. Updating b while it is Deleted
  // adds a New b beside it.
  const std::string qBadWhere = "select * from Items where Nope = 1";
  // Recognition is strict: a leading space or a tab after select fails, empty text gives
  // E_INVALIDARG, and a comment statement succeeds with no rows. Deleting by System.RowState
  // removes rows at once: Edited takes b, Whatever takes the four Unchanged rows, and A takes the
  // rest. A second create table of a name keeps the first definition, list(...) types are kept as
  // written, drop table of a missing table succeeds, and a name followed directly by a parenthesis
  // fails.
  const std::string qNoSpace = "select * from Items where Size>4";
  // A quoted name matches without regard to case, and a trailing * matches any ending. top n keeps
  // the first n rows, top with no number keeps one, and top 0 keeps all. top is applied before
  // order by, so top 2 ordered by Size gives a and b. order by compares a String column as text
  // (10, 100, 9) and a Float column as numbers. A RowNumber key matches without regard to case (r4
  // finds R4). where 0 selects nothing, and where 1 selects everything.
  return {
      {"select forms",
       {
           {"select * from Items", kOk, kAllItems},
           {"SELECT * FROM Items", kOk, kAllItems},
           {"select Name from Items where Name = 'a'", kOk, {"a", "A"}},
           {"select Name , Size from Items where Size > 8", kOk, {"b|10", "c|9", "A|100"}},
           {"select Name from Items where Name = 'a' && Size = 5", kOk, {"a"}},
           {"select Name from Items where Name = 'a' || Name = 'b'", kOk, {"a", "b", "A"}},
           {"select Name from Items where Name = 'a*'", kOk, {"a", "A"}},
           {"select Name from Items where Name = 'zz'", kFalse, {}},
           {"select top 2 * from Items", kOk, {"a|g1|5|1.5", "b|g1|10|2.25"}},
           {"select top * from Items", kOk, {"a|g1|5|1.5"}},
           {"select top 0 Name from Items", kOk, {"a", "b", "c", "A", "e"}},
           {"select top 2 Name,Size from Items order by Size", kOk, {"a|5", "b|10"}},
           {"select Name,Size from Items order by Size", kOk, {"a|5", "e|7", "c|9", "b|10", "A|100"}},
           {"select * from Items where Group = 'g2' order by Weight", kOk, {"c|g2|9|-1", "A|g2|100|0"}},
           {"select S from Sorts order by S", kOk, {"10", "100", "9"}},
           {"select F from Sorts order by F", kOk, {"9", "10", "100"}},
           {"select distinct Group from Items", kOk, {"g1", "g2", "g3"}},
           {"select distinct Name from Items where Name = 'a'", kOk, {"a"}},
           {"select Name,System.RowNumber,System.RowState,System.ErrorState from Items where Name = 'b'",
            kOk,
            {"b|R2|Unchanged|0"}},
           {"select System.TableDefinition from Items", kOk, {"Name|Group|Size|Weight"}},
           {"select System.TableType from Items", kOk, {"String|String|Int|Float"}},
           {"select * from Items where System.RowNumber = R3", kOk, {"c|g2|9|-1"}},
           {"select Name from Items where System.RowNumber = r4", kOk, {"A"}},
           {"select * from Items where System.RowNumber = R9", kFail, {}, {kRowNumberSelectMiss}},
           {"select * from Items where System.RowNumber R3", kFail, {}},
           {"select Name from Items where System.RowState = U", kOk, {"a", "b", "c", "A", "e"}},
           {"select Name from Items where System.RowState = new", kOk, {}},
           {"select Name from Items where System.RowState = X", kFail, {}},
           {"select Name from Items where System.ErrorState = 0", kOk, {"a", "b", "c", "A", "e"}},
           {"select Name from Items where System.ErrorState != 0", kOk, {}},
           {"select Name from Items where System.ErrorState 0", kFail, {}},
           {"select * from Items where 0", kOk, {}},
           {"select * from Items where 1", kOk, kAllItems},
           {"select * from Empty", kFalse, {}},
           {"select * from Empty where System.RowState = U", kOk, {}},
           {"select FullFileName from zBall where FileName = 'x.txt'", kFail, {},
            {UnknownFrom("select FullFileName from zBall where FileName = 'x.txt'", "zBall")}},
           {qMissing, kFail, {}, {UnknownFrom(qMissing, "Missing")}},
           {"select * from NoType", kFail, {}, {UnknownFrom("select * from NoType", "NoType")}},
           {qNope, kFail, {}, std::vector<std::string>(5, UnknownColumn(qNope, "Nope"))},
           {qBadWhere, kFail, {}, {IllegalWhere(qBadWhere, "Nope = 1")}},
           {qNoSpace, kFail, {}, {IllegalWhere(qNoSpace, "Size>4")}},
           {"select $Name from Items", kFalse, {}},
       }},
      {"statement recognition",
       {
           {"", kE_INVALIDARG, {}},
           {"commit", kFail, {}},
           {" select * from Items", kFail, {}},
           {"select\t* from Items", kFail, {}},
           {"insert into Items values (1)", kFail, {}},
           {"comment set everything", kOk, {}},
           {"update Items", kFail, {}, {"tSqlQueryEngine: Illegal update statement, missing 'set' clause (update Items)\n"}},
           {"delete * Items", kFail, {},
            {"tSqlQueryEngine: Illegal delete statement, missing 'from' clause (delete * Items)\n"}},
           {"select Name from Items where Name = 'a'", kOk, {"a", "A"}},
       }},
      {"update adds, then changes",
       {
           {"update Users set User = 'carol', ActiveDesktop = 'd3' where User = 'carol'", kOk, {}},
           {"select *,System.RowState from Users where User = 'carol'", kOk, {"carol|d3||New"}},
           {"update Users set User = 'carol', ActiveDesktop = 'd4' where User = 'carol'", kOk, {}},
           {"select *,System.RowState,$ActiveDesktop from Users where User = 'carol'", kOk, {"carol|d4||Edited|d3"}},
           {"updat3 Users set User = 'dave' where User = 'dave'", kOk, {}},
           {"updat3 Users set User = 'dave', ActiveDesktop = 'x' where User = 'dave'", kOk, {}},
           {"select *,System.RowState from Users where User = 'dave'", kOk, {"dave|||New"}},
           {"updat2 Users set User = 'erin' where User = 'erin'", kOk, {}},
           {"updat2 Users set ActiveDesktop = 'z' where User = 'bob'", kOk, {}},
           {"select User,ActiveDesktop,System.RowState from Users", kOk,
            {"alice|d1|Unchanged", "bob|z|Edited", "carol|d4|Edited", "dave||New"}},
           {"update Users set ActiveDesktop = 'x'", kOk, {}},
           {"update Users set ActiveDesktop = 'x'", kOk, {}},
           {"updat2 Users set ActiveDesktop = 'y'", kOk, {}},
           {"updat3 Users set * = ||XPlaneDemo||", kOk, {}},
           {"updat3 Users set * = ||XPlaneDemo||", kOk, {}},
           {"select * from Users where User = ''", kOk, {"|x|", "|x|", "||XPlaneDemo", "||XPlaneDemo"}},
           {"<commit>", kOk, {}},
           {"select User,System.RowState from Users where User = 'carol'", kOk, {"carol|Unchanged"}},
       }},
      {"update row forms",
       {
           {"update Items set * = a|b where Name = 'b'", kOk, {}},
           {"select *,System.RowState from Items where System.RowNumber = R2", kOk, {"a|b|||Edited"}},
           {"select $Name,$Size from Items where System.RowNumber = R2", kOk, {"b|10"}},
           {"update Items set * = x|b|c|d|e where Name = 'c'", kOk, {}},
           {"select * from Items where System.RowNumber = R3", kOk, {"x|b|c|d"}},
           {"update Items set * = z|g1|5|1.5 where Name = 'e'", kOk, {}},
           {"select System.RowNumber from Items where Name = 'z'", kOk, {"R5"}},
           {"select Name from Items where Name = 'e'", kFalse, {}},
           {"update Items set * = q|g9|1|1 where System.RowNumber = R99", kOk, {}},
           {"select *,System.RowState from Items where System.RowNumber = R99", kOk, {"q|g9|1|1|New"}},
           {"select Name from Items where Name = 'q'", kOk, {"q"}},
           {"updat3 Items set * = w|w|w|w where System.RowNumber = R99", kOk, {}},
           {"updat2 Items set * = w|w|w|w where System.RowNumber = R98", kOk, {}},
           {"select * from Items where System.RowNumber = R99", kOk, {"q|g9|1|1"}},
           {"update Items set Size = 1 where System.RowNumber = R98", kFail, {}, {kRowNumberUpdateMiss}},
           {"update Items set Size = 42 where System.RowNumber = R5", kOk, {}},
           {"select Name,Size from Items where Name = 'z'", kOk, {"z|42"}},
           {"update Items set Size = 1 where Name = 'zz' suggestedRowId 17", kOk, {}},
           {"select *,System.RowState from Items where System.RowNumber = 17", kOk, {"||1||New"}},
           {"update Items set Size = 3 where 0", kOk, {}},
           {"select Name,Size from Items where Size = 3", kOk, {"|3"}},
           {"update Missing set X = 1", kFail, {}},
           {"update Items set Size 1 where Name = 'e'", kFail, {}},
           {"update Items set Size = 1 where Nope = 2", kFail, {},
            {IllegalWhere("update Items set Size = 1 where Nope = 2", "Nope = 2")}},
           {"update Items set Nope = 1 where Name = 'z'", kFail, {},
            {"tSqlQueryEngine: Query (update Items set Nope = 1 where Name = 'z') failed, ColumnName (Nope) in set "
             "statement not defined in table\n"}},
       }},
      {"schema replacement",
       {
           {"update Items set System.TableDefinition = A|B|C", kOk, {}},
           {"select System.TableDefinition from Items", kOk, {"A|B|C"}},
           {"update Items set * = 1|2|3|4|5 where System.RowNumber = R1", kOk, {}},
           {"select * from Items where System.RowNumber = R1", kOk, {"1|2|3"}},
           {"update Items set System.TableType = String|Int|Int", kOk, {}},
           {"select System.TableType from Items", kOk, {"String|Int|Int"}},
           {"select * from Items where System.RowNumber = R2", kOk, {"b|g1|10|2.25"}},
       }},
      {"two-staged delete",
       {
           {"delete * from Items where Name = 'b'", kOk, {}},
           {"delete * from Items where Name = 'b'", kOk, {}},
           {"select Name from Items", kOk, {"a", "c", "A", "e"}},
           {"select Name,System.RowState from Items where Name = 'b'", kOk, {"b|Deleted"}},
           {"update Items set Name = 'b', Size = 2 where Name = 'b'", kOk, {}},
           {"select Name,Size,System.RowState from Items where Name = 'b'", kOk, {"b|10|Deleted", "b|2|New"}},
           {"select Name from Items where System.RowState = D", kOk, {"b"}},
           {"delete * from Items where System.RowNumber = R3", kOk, {}},
           {"select * from Items where System.RowNumber = R3", kOk, {"c|g2|9|-1"}},
           {"delete * from Items where System.RowNumber = R77", kFail, {}, {kRowNumberDeleteMiss}},
           {"delete * from Items where System.RowNumber R3", kFail, {}},
           {"delete * from Items where System.ErrorState = 1", kE_NOTIMPL, {}},
           {"delete * from Missing where X = 1", kFail, {},
            {"tSqlQueryEngine: Query (delete * from Missing where X = 1) failed, unknown table (Missing)\n"}},
           {"delete * from Items where Nope = 1", kFail, {},
            {IllegalWhere("delete * from Items where Nope = 1", "Nope = 1")}},
           {"<commit>", kOk, {}},
           {"select Name,System.RowState from Items", kOk,
            {"a|Unchanged", "A|Unchanged", "e|Unchanged", "b|Unchanged"}},
           {"select * from Items where System.RowNumber = R3", kFail, {}, {kRowNumberSelectMiss}},
           {"delete Name from Items", kOk, {}},
           {"select * from Items", kFalse, {}},
           {"select Name,System.RowState from Items", kOk,
            {"a|Deleted", "A|Deleted", "e|Deleted", "b|Deleted"}},
           {"<commit>", kOk, {}},
           {"select Name,System.RowState from Items", kFalse, {}},
           {"<commit>", kOk, {}},
       }},
      {"delete by row state",
       {
           {"update Items set Size = 1 where Name = 'b'", kOk, {}},
           {"update Items set Name = 'new' where Name = 'new'", kOk, {}},
           {"delete * from Items where System.RowState = Edited", kOk, {}},
           {"select Name,System.RowState from Items", kOk,
            {"a|Unchanged", "c|Unchanged", "A|Unchanged", "e|Unchanged", "new|New"}},
           {"select Name from Items where Name = 'b'", kFalse, {}},
           {"delete * from Items where System.RowState = Whatever", kOk, {}},
           {"select Name,System.RowState from Items", kOk, {"new|New"}},
           {"delete * from Items where System.RowState = A", kOk, {}},
           {"select Name,System.RowState from Items", kFalse, {}},
           {"delete * from Items where System.RowState A", kFail, {}},
           {"update Items set * = n|g|1|1 where Name = 'n'", kOk, {}},
           {"select Name from Items where Name = 'n'", kOk, {"n"}},
       }},
      {"create and drop",
       {
           {"create table T (A String, B Float)", kOk, {}},
           {"create table T (C Int)", kOk, {}},
           {"select System.TableDefinition from T", kOk, {"A|B"}},
           {"select System.TableType from T", kOk, {"String|Float"}},
           {"update T set * = x|1.5", kOk, {}},
           {"select *,System.RowState from T", kOk, {"x|1.5|New"}},
           {"create table U (A String, B list(Yes,No))", kOk, {}},
           {"select System.TableType from U", kOk, {"String|list(Yes,No)"}},
           {"drop table Missing", kOk, {}},
           {"select Name from Items where Name = 'e'", kOk, {"e"}},
           {"drop table Items", kOk, {}},
           {"select * from Items", kFail, {}, {UnknownFrom("select * from Items", "Items")}},
           {"drop table T", kOk, {}},
           {"select * from T", kFail, {}, {UnknownFrom("select * from T", "T")}},
           {"select * from U", kFalse, {}},
           {"create table T(A Int)", kFail, {}},
           {"<commit>", kOk, {}},
       }},
  };
}

// Notes that only the index runs write, for statements that cannot use
// the index; they are checked by their own tests below.
bool IsIndexNote(const std::string& line) {
  // Matches on the function name these notes carry, so every line from that part of the engine is
  // left out of the comparisons.
  return line.find("GetPrimaryKeyValueInWhereEquation") != std::string::npos;
}

// A named list of sort statements run before a scenario; each builds an index on the listed
// columns.
struct Mode {
  const char* name;
  std::vector<const char*> setup;
};

// Loads a fresh fixture and runs the mode's setup, which must succeed and write nothing. It then
// checks each step's status, rows and messages, with index notes filtered out so that the three
// modes share one expected table.
void RunScenario(const Scenario& scenario, const Mode& mode) {
  EngineFixture f;
  ASSERT_TRUE(f.Loaded());
  for (const char* statement : mode.setup) {
    Outcome o = f.Run(statement);
    ASSERT_EQ(o.status, kS_OK) << statement;
    ASSERT_TRUE(o.messages.empty()) << statement << ": " << o.messages[0];
  }
  for (const Step& step : scenario.steps) {
    SCOPED_TRACE(std::string(scenario.name) + " / " + mode.name + " / " + step.statement);
    Outcome o = f.Run(step.statement);
    EXPECT_EQ(o.status, step.status);
    EXPECT_EQ(o.rows, step.rows);
    std::vector<std::string> messages;
    for (const std::string& line : o.messages) {
      if (!IsIndexNote(line)) messages.push_back(line);
    }
    EXPECT_EQ(messages, step.messages);
  }
}

// The index modes key on one column, and on two with System.RowNumber first or second, so both key
// layouts meet every scenario.
const Mode kModes[] = {
    {"scan", {}},
    {"index on the name", {"sort table Items on Name", "sort table Users on User"}},
    {"index on name and key", {"sort table Items on Name,System.RowNumber", "sort table Users on System.RowNumber,User"}},
};

// Eight scenarios times three modes: 24 runs, each on its own fixture.
TEST(Statements, ScenariosGiveTheSameResultsWithAndWithoutTheIndex) {
  for (const Scenario& scenario : Scenarios()) {
    for (const Mode& mode : kModes) RunScenario(scenario, mode);
  }
}

// Null text gives E_POINTER. An engine whose source has loaded nothing fails a select and a commit
// with E_FAIL, and the select says the database is not loaded.
TEST(Statements, NullTextAndMissingTree) {
  EngineFixture f;
  EXPECT_EQ(f.Engine().ExecuteQuery(nullptr), kE_POINTER);

  tConfigSource<char> empty;
  tSqlQueryEngine engine;
  engine.SetConfigSource(&empty);
  CaptureDebug debug;
  EXPECT_EQ(engine.ExecuteQuery("select * from Items"), kE_FAIL);
  EXPECT_EQ(debug.All(), "tSqlQueryEngine: Query (select * from Items) failed, database not loaded properly\n");
  EXPECT_EQ(engine.Commit(), kE_FAIL);
}

// Given no result list, ExecuteQuery fills the engine's own list; the update that follows leaves
// it empty.
TEST(Statements, SelectFillsTheEnginesOwnListWhenGivenNone) {
  EngineFixture f;
  ASSERT_EQ(f.Engine().ExecuteQuery("select Name from Items where Size < 8"), kS_OK);
  tResultList& own = f.Engine().OwnResults();
  ASSERT_EQ(own.Count(), 2u);
  EXPECT_STREQ(own.WalkNext()->text.c_str(), "a");  // the walk starts at the first row
  EXPECT_STREQ(own.WalkNext()->text.c_str(), "e");
  ASSERT_EQ(f.Engine().ExecuteQuery("update Items set Size = 1 where Name = 'e'"), kS_OK);
  EXPECT_EQ(own.Count(), 0u);
}

TEST(Statements, AStatementMayComeFromTheEnginesOwnResult) {
  EngineFixture f;
  ASSERT_EQ(f.Engine().ExecuteQuery("create table Q (S String)"), kS_OK);
  // set * = takes the rest of the statement as the single field, so Q's row holds the text select
  // User from Users.
  ASSERT_EQ(f.Engine().ExecuteQuery("update Q set * = select User from Users"), kS_OK);
  ASSERT_EQ(f.Engine().ExecuteQuery("select S from Q"), kS_OK);
  // The text lives in the list that the next statement empties and refills.
  const char* text = f.Engine().OwnResults().First()->text.c_str();
  // Both users come back, so the statement text was read in full although it lived in the list
  // this call empties and refills.
  ASSERT_EQ(f.Engine().ExecuteQuery(text), kS_OK);
  ASSERT_EQ(f.Engine().OwnResults().Count(), 2u);
  EXPECT_STREQ(f.Engine().OwnResults().First()->text.c_str(), "alice");
}

TEST(Statements, MessagesNeverUseTheStatementAsFormat) {
  EngineFixture f;
  // The statement holds printf conversions. The line must show them as written, and the From table
  // is everything after from, here Missing%s.
  Outcome o = f.Run("select %s%n%d from Missing%s");
  EXPECT_EQ(o.status, kE_FAIL);
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0], UnknownFrom("select %s%n%d from Missing%s", "Missing%s"));
}

TEST(Statements, SortAndDropReportTheirOwnStatus) {
  EngineFixture f;
  // Sort and drop return their own status. Sort fails with E_FAIL for an unknown table or when by
  // stands in place of on, while drop of a missing table still returns S_OK.
  EXPECT_EQ(f.Run("sort table Items on Name").status, kS_OK);
  EXPECT_EQ(f.Run("drop table Missing").status, kS_OK);
  Outcome bad = f.Run("sort table Nope on Name");
  EXPECT_EQ(bad.status, kE_FAIL);
  EXPECT_EQ(bad.messages, std::vector<std::string>{
                              "tSqlQueryEngine: Query (sort table Nope on Name) failed, invalid table (Nope) for sort "
                              "statement\n"});
  EXPECT_EQ(f.Run("sort table Items by Name").status, kE_FAIL);
}

TEST(Statements, NewRowsGetMadeUpKeysAndSuggestedKeysOnce) {
  EngineFixture f;
  // A suggested key becomes the key of the added row and is reported by NewRowKeyText. Without
  // one, the engine makes up a key containing '@', and the new row carries that key.
  ASSERT_EQ(f.Run("update Items set Size = 1 where Name = 'x' suggestedRowId K17").status, kS_OK);
  EXPECT_STREQ(f.Engine().NewRowKeyText().c_str(), "K17");
  ASSERT_EQ(f.Run("update Items set Size = 2 where Name = 'y'").status, kS_OK);
  std::string made = f.Engine().NewRowKeyText().c_str();
  EXPECT_NE(made, "K17");
  EXPECT_NE(made.find('@'), std::string::npos) << made;
  Outcome o = f.Run("select System.RowNumber from Items where Size = 2");
  EXPECT_EQ(o.rows, std::vector<std::string>{made});
}

// A row an update adds is made from its assignments in any order, a
// column assigned twice taking the later value, and the rows of a run of
// like inserts (their set lists read through the same column positions)
// each keep their own values.
TEST(Statements, InsertedRowsTakeTheirAssignments) {
  EngineFixture f;
  // where 0 matches no row, so each update adds one. Quotes are removed from quoted values, a
  // doubled quote stands for one, and a column left unassigned stays empty.
  const struct {
    const char* statement;
    const char* row;
  } cases[] = {
      {"update Items set Weight = 2.5, Name = 'n1' where 0", "n1|||2.5"},
      {"update Items set Name = 'n2', Size = 3, Name = 'n2b' where 0", "n2b||3|"},
      {"update Items set Group = 'g, with ''quote''', Name = n3 where 0", "n3|g, with 'quote'||"},
      {"update Items set Name = 'n4', Group = 'h', Size = 4, Weight = 1 where 0", "n4|h|4|1"},
      {"update Items set Name = 'n5', Group = 'i', Size = 5, Weight = 2 where 0", "n5|i|5|2"},
      {"update Items set Name = 'n6', Group = 'j', Weight = 3 where 0", "n6|j||3"},
  };
  // Each added row is read back by the key NewRowKeyText reports, so rows are compared one at a
  // time whatever their place in the table.
  for (const auto& c : cases) {
    ASSERT_EQ(f.Run(c.statement).status, kS_OK) << c.statement;
    const std::string key = f.Engine().NewRowKeyText().c_str();
    Outcome o = f.Run("select * from Items where System.RowNumber = " + key);
    EXPECT_EQ(o.rows, std::vector<std::string>{c.row}) << c.statement;
  }
  // An assignment of a column the table lacks adds nothing.
  EXPECT_EQ(f.Run("update Items set Name = 'n7', Nope = 1 where 0").status, kE_FAIL);
  // S_FALSE: no n7 row exists, so the failed update added nothing.
  EXPECT_EQ(f.Run("select * from Items where Name = 'n7'").status, kS_FALSE);
}

// A row added from values already read is the row its statement adds, and
// the engine is left as the statement leaves it (a new key, the table
// Modified). What the statement would refuse is not done at all: false,
// nothing changed and nothing said, so that the caller can run the
// statement and have it say why.
TEST(Statements, RowsAddedWithoutTheirTextsEqualTheStatementsRows) {
  // Column names match without regard to case (group, NAME). Values with spaces, tabs or line
  // breaks only at their ends are accepted, and must be stored exactly as the statement's quoted
  // values are stored.
  const struct {
    std::vector<tFieldValue> fields;
    const char* statement;
  } cases[] = {
      {{{"Weight", "2.5"}, {"Name", "n1"}}, "update Items set Weight = 2.5, Name = 'n1' where 0"},
      {{{"Name", "n2"}, {"Size", "3"}, {"Name", "n2b"}}, "update Items set Name = 'n2', Size = 3, Name = 'n2b' where 0"},
      {{{"group", " g, with 'quote' "}, {"NAME", "\tn3 x\t"}},
       "update Items set group = ' g, with ''quote'' ', NAME = '\tn3 x\t' where 0"},
      {{{"Name", ""}, {"Weight", "  "}}, "update Items set Name = '', Weight = '  ' where 0"},
      {{{"Name", "\r\n n5\n"}, {"Size", "\n"}}, "update Items set Name = '\r\n n5\n', Size = '\n' where 0"},
  };
  for (const auto& c : cases) {
    // One fixture takes the statement and the other the direct call; their whole trees, states
    // included, are then compared.
    EngineFixture byText;
    EngineFixture direct;
    ASSERT_EQ(byText.Run(c.statement).status, kS_OK) << c.statement;
    // Seeded with E_UNEXPECTED, so the check shows that TryAddRow wrote the result.
    HResult result = kE_UNEXPECTED;
    CaptureDebug debug;
    ASSERT_TRUE(direct.Engine().TryAddRow("Items", c.fields.data(), c.fields.size(), result)) << c.statement;
    EXPECT_EQ(result, kS_OK) << c.statement;
    EXPECT_TRUE(debug.Lines().empty()) << c.statement;
    // The same tree, but for the made-up key of the new row.
    std::string expected = TreeText(byText.Source().Root());
    const std::string byTextKey = byText.Engine().NewRowKeyText().c_str();
    const std::string directKey = direct.Engine().NewRowKeyText().c_str();
    ASSERT_FALSE(directKey.empty());
    ASSERT_NE(expected.find("[" + byTextKey + "]"), std::string::npos);
    // The statement's key is swapped for the direct key in the expected text; the +2 covers the
    // brackets around the key.
    expected.replace(expected.find("[" + byTextKey + "]"), byTextKey.size() + 2, "[" + directKey + "]");
    EXPECT_EQ(TreeText(direct.Source().Root()), expected) << c.statement;
    EXPECT_EQ(direct.Run("select Name from Items where System.RowNumber = " + directKey).rows.size(), 1u);
  }

  // Each is refused before anything changes: an unknown table, a table without TableType, an
  // unknown column, a '|' or a line break inside a value, the 0x1A character, and an empty column
  // name.
  const struct {
    const char* table;
    std::vector<tFieldValue> fields;
  } refused[] = {
      {"Nope", {{"Name", "x"}}},
      {"NoType", {{"A", "x"}}},
      {"Items", {{"Name", "x"}, {"Colour", "red"}}},
      {"Items", {{"Name", "a|b"}}},
      {"Items", {{"Name", "a\nb"}}},
      {"Items", {{"Name", "a\x1a"}}},
      {"Items", {{"Name", " a\rb\n"}}},
      {"Items", {{"Name", "\na\n|"}}},
      {"Items", {{"", "x"}}},
  };
  for (const auto& c : refused) {
    EngineFixture f;
    const std::string before = TreeText(f.Source().Root());
    HResult result = kS_OK;
    CaptureDebug debug;
    EXPECT_FALSE(f.Engine().TryAddRow(c.table, c.fields.data(), c.fields.size(), result)) << c.table;
    EXPECT_TRUE(debug.Lines().empty());
    EXPECT_EQ(TreeText(f.Source().Root()), before) << c.table;
  }
  // More fields than one row takes without its text: left to the statement.
  {
    EngineFixture f;
    // Every field names a known column, yet one field beyond kMostDirectFields is enough for
    // TryAddRow to return false.
    std::vector<tFieldValue> many(tQueryContext::kMostDirectFields + 1, tFieldValue{"Name", "x"});
    HResult result = kS_OK;
    EXPECT_FALSE(f.Engine().TryAddRow("Items", many.data(), many.size(), result));
  }
  // Without a tree there is nothing to add to.
  tSqlQueryEngine unattached;
  HResult result = kS_OK;
  const tFieldValue name{"Name", "x"};
  EXPECT_FALSE(unattached.TryAddRow("Items", &name, 1, result));
}

// One engine adding rows of two field lists in turn (the columns of each
// place change from row to row), and a statement in between that reads its
// own set list: every row is the one its statement adds.
TEST(Statements, RowsOfAlternatingFieldListsEqualTheStatementsRows) {
  const std::vector<tFieldValue> shortList = {{"Name", "a"}, {"Size", "1"}, {"Weight", "0.5"}};
  // group is written in lower case and still matches the Group column.
  const std::vector<tFieldValue> longList = {{"Name", "b"}, {"group", "g"}, {"Size", "2"}, {"Weight", "1.5"}};
  const char* shortStatement = "update Items set Name = 'a', Size = 1, Weight = 0.5 where 0";
  const char* longStatement = "update Items set Name = 'b', group = 'g', Size = 2, Weight = 1.5 where 0";
  EngineFixture byText;
  EngineFixture direct;
  const std::string all = "select * from Items";
  // Counted first, so the nine rows added in the loop can be checked at the end.
  const size_t before = direct.Run(all).rows.size();
  for (int i = 0; i < 3; ++i) {
    for (const bool longOne : {false, true}) {
      ASSERT_EQ(byText.Run(longOne ? longStatement : shortStatement).status, kS_OK);
      const std::vector<tFieldValue>& fields = longOne ? longList : shortList;
      HResult result = kE_UNEXPECTED;
      ASSERT_TRUE(direct.Engine().TryAddRow("Items", fields.data(), fields.size(), result));
      EXPECT_EQ(result, kS_OK);
    }
    // The statement in between runs on both fixtures, so the direct fixture's table also gains
    // rows from statement text between its direct calls.
    const std::string between = "update Items set group = 'h', Name = 'c' where 0";
    ASSERT_EQ(byText.Run(between).status, kS_OK);
    ASSERT_EQ(direct.Run(between).status, kS_OK);
  }
  EXPECT_EQ(direct.Run(all).rows, byText.Run(all).rows);
  // Three rounds, each adding two direct rows and one statement row, give 9 more rows.
  EXPECT_EQ(direct.Run(all).rows.size(), before + 9);
}

// Rows of a prepared column list are the rows of their statements, also
// after the table's columns change under the prepared list (its plan is
// made again), and after a value it refuses (nothing is changed).
TEST(Statements, PreparedRowsEqualTheStatementsRowsWhenTheColumnsChange) {
  // Name is listed twice, as in the statements, so the value in the fourth place must win over the
  // second.
  const char* columns[] = {"Weight", "Name", "Size", "Name"};
  tPreparedRow prepared("Items", columns, 4);
  EngineFixture byText;
  EngineFixture direct;
  const std::string all = "select * from Items";
  // Sends the same values as a statement to byText and through the prepared row to direct. A
  // refused value must fail on both paths, and the direct call must write no debugger line either
  // way.
  const auto add = [&](const std::vector<const char*>& values, bool refused) {
    std::string statement = std::string("update Items set Weight = '") + values[0] + "', Name = '" + values[1] +
                            "', Size = '" + values[2] + "', Name = '" + values[3] + "' where 0";
    const HResult byTextStatus = byText.Run(statement).status;
    HResult result = kE_UNEXPECTED;
    CaptureDebug debug;
    const bool ran = direct.Engine().TryAddRow(prepared, values.data(), result);
    EXPECT_TRUE(debug.Lines().empty()) << statement;
    if (refused) {
      EXPECT_FALSE(ran) << statement;
      EXPECT_NE(byTextStatus, kS_OK) << statement;
    } else {
      EXPECT_TRUE(ran) << statement;
      EXPECT_EQ(result, kS_OK) << statement;
      EXPECT_EQ(byTextStatus, kS_OK) << statement;
    }
  };
  add({"1.5", "first", "3", " second "}, false);
  // x|y holds a '|', which the file cannot hold, so both paths refuse it and neither table
  // changes.
  add({"2.5", "x|y", "4", "z"}, true);
  // The columns change places and one goes: Size stands first now.
  const std::string change = "update Items set System.TableDefinition = Size|Weight|Name";
  ASSERT_EQ(byText.Run(change).status, kS_OK);
  ASSERT_EQ(direct.Run(change).status, kS_OK);
  // After the change the columns are Size|Weight|Name, and the later Name wins, so the row reads
  // 5|3.5|fourth.
  add({"3.5", "third", "5", "fourth"}, false);
  EXPECT_EQ(direct.Run(all).rows, byText.Run(all).rows);
  EXPECT_NE(std::find(direct.Run(all).rows.begin(), direct.Run(all).rows.end(), "5|3.5|fourth"),
            direct.Run(all).rows.end());
}

// --- The index itself ---

TEST(SortStatement, SizesTheIndexFromTheRowCount) {
  EngineFixture f;
  ASSERT_EQ(f.Run("sort table Items on Name").status, kS_OK);
  // The sort hangs the index on the table's TableContents attribute, which the fixture's Contents
  // helper returns.
  tHash* index = f.Contents("Items")->index;
  ASSERT_NE(index, nullptr);
  // Five rows on one key column give 1024 bins; the test below gets 8192 for 10000 rows on two
  // columns.
  EXPECT_EQ(index->BinCount(), 1024);
  // One entry per row and key column: 5 rows × 1 column.
  EXPECT_EQ(index->EntryCount(), 5);
  EXPECT_STREQ(index->keyColumnList.c_str(), "Name");
  EXPECT_EQ(f.Contents("Items")->indexKeyMode, kIndexKeyNone);

  // A second sort rebuilds it with the new key list.
  ASSERT_EQ(f.Run("sort table Items on System.RowNumber,Group").status, kS_OK);
  // The same hash object is reused, now with 5 rows × 2 key columns = 10 entries.
  EXPECT_EQ(f.Contents("Items")->index, index);
  EXPECT_EQ(index->EntryCount(), 10);
  // With System.RowNumber among the keys the key mode becomes kIndexKeyName; with data columns
  // only it stayed kIndexKeyNone.
  EXPECT_EQ(f.Contents("Items")->indexKeyMode, kIndexKeyName);
}

TEST(SortStatement, LargeTableWithTwoKeysGets8192Bins) {
  std::string text = "Root VersionFivePointZero\n{\nTable Big\n{\nTableDefinition A|B\nTableType String|String\n"
                     "TableContents\n{\n";
  // Each row gets key Ki and distinct values ai|bi, so the index holds 10000 × 2 = 20000 entries.
  for (int i = 0; i < 10000; ++i) text += "K" + std::to_string(i) + " a" + std::to_string(i) + "|b" + std::to_string(i) + "\n";
  text += "}\n}\n}\n";
  EngineFixture f(text);
  ASSERT_TRUE(f.Loaded());
  Outcome o = f.Run("sort table Big on A,B");
  EXPECT_EQ(o.status, kS_OK);
  EXPECT_EQ(f.Contents("Big")->index->BinCount(), 8192);
  EXPECT_EQ(f.Contents("Big")->index->EntryCount(), 20000);
  // Looking up the last row by A shows that the large index answers key probes.
  EXPECT_EQ(f.Run("select B from Big where A = 'a9999'").rows, std::vector<std::string>{"b9999"});
}

// Builds table G with rows n0 onward that all share one Group value, so an index on Group files
// every row under the same key.
std::string GroupTable(int rows, const char* group) {
  std::string text = "Root V\n{\nTable G\n{\nTableDefinition Name|Group\nTableType String|String\nTableContents\n{\n";
  for (int i = 0; i < rows; ++i) text += "K" + std::to_string(i) + " n" + std::to_string(i) + "|" + group + "\n";
  return text + "}\n}\n}\n";
}

TEST(SortStatement, WarnsWhenRowsPileUpInOneBin) {
  {
    EngineFixture f(GroupTable(5, "g"));
    Outcome o = f.Run("sort table G on Group");
    // Five rows sharing the key give no warning.
    EXPECT_EQ(o.status, kS_OK);
    EXPECT_TRUE(o.messages.empty());
  }
  {
    EngineFixture f(GroupTable(6, "g"));
    Outcome o = f.Run("sort table G on Group");
    EXPECT_EQ(o.status, kS_OK);
    // Six rows give the warning, naming a max bin size of 5, the table and the key; the index is
    // kept.
    EXPECT_EQ(o.messages, std::vector<std::string>{
                              "tSqlQueryEngine::parseAndExecuteSortStatement, Opto alert: Hash table max bin size was "
                              "(5). Reconsider hash technique or size used for table (G) using PrimaryKey (Group)\n"});
    EXPECT_NE(f.Contents("G")->index, nullptr);
  }
}

TEST(SortStatement, DropsAnIndexThatDegeneratesIntoAList) {
  EngineFixture f(GroupTable(10001, "g"));
  Outcome o = f.Run("sort table G on Group");
  EXPECT_EQ(o.status, kS_OK);
  // With 10001 rows under one key, a second line says the index is removed, the table is left with
  // none, and a select still finds n17 by scanning.
  ASSERT_EQ(o.messages.size(), 2u);
  EXPECT_EQ(o.messages[1],
            "tSqlQueryEngine::parseAndExecuteSortStatement, Opto alert: Hash table max bin size was (10000) on table "
            ". Removing PrimaryKey (G) completely!\n");
  EXPECT_EQ(f.Contents("G")->index, nullptr);
  EXPECT_EQ(f.Run("select Name from G where Name = 'n17'").rows, std::vector<std::string>{"n17"});
}

TEST(SortStatement, ReportsItemsThatAreNoColumnOncePerRow) {
  EngineFixture f;
  Outcome o = f.Run("sort table Users on User, ActiveDesktop");
  EXPECT_EQ(o.status, kS_OK);
  // ' ActiveDesktop' keeps its leading space after the comma, so it names no column. The line is
  // written once per row (two), and the error flag is set, yet the sort returns S_OK and indexes
  // one entry per row.
  EXPECT_EQ(o.messages, std::vector<std::string>(2, UnknownColumn("sort table Users on User, ActiveDesktop",
                                                                  " ActiveDesktop")));
  EXPECT_TRUE(f.Engine().ErrorFlag());
  EXPECT_EQ(f.Contents("Users")->index->EntryCount(), 2);
}

TEST(IndexUse, KeyProbesAreQuietAndOtherClausesSaySo) {
  EngineFixture f;
  ASSERT_EQ(f.Run("sort table Items on Name").status, kS_OK);
  // A probe on the indexed key writes nothing, while a where clause on another column is answered
  // by a scan that writes the note IsIndexNote filters out.
  Outcome probe = f.Run("select Size from Items where Name = 'b'");
  EXPECT_EQ(probe.rows, std::vector<std::string>{"10"});
  EXPECT_TRUE(probe.messages.empty());
  Outcome scan = f.Run("select Name from Items where Group = 'g1'");
  EXPECT_EQ(scan.rows, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(scan.messages, std::vector<std::string>{
                               "tSqlQueryEngine: GetPrimaryKeyValueInWhereEquation: Speed issues? Hash setup on table, "
                               "but primary key was not included in query (select Name from Items where Group = "
                               "'g1')\n"});
}

TEST(IndexUse, UpdatesMoveIndexEntries) {
  EngineFixture f;
  ASSERT_EQ(f.Run("sort table Items on Name").status, kS_OK);
  tHash* index = f.Contents("Items")->index;
  // The set * update renames R2 from b to z, so its entry moves from b to z.
  ASSERT_EQ(f.Run("update Items set * = z|g1|1|1 where Name = 'b'").status, kS_OK);
  EXPECT_EQ(index->Find("b"), nullptr);
  ASSERT_NE(index->Find("z"), nullptr);
  EXPECT_STREQ(index->Find("z")->name.c_str(), "R2");
  ASSERT_EQ(f.Run("update Items set Name = 'y' where Name = 'z'").status, kS_OK);
  EXPECT_EQ(index->Find("z"), nullptr);
  // An update that adds a row files a new entry: 5 rows plus 1 gives 6.
  ASSERT_EQ(f.Run("update Items set Name = 'new', Group = 'g7' where Name = 'new'").status, kS_OK);
  EXPECT_NE(index->Find("new"), nullptr);
  EXPECT_EQ(index->EntryCount(), 6);
  ASSERT_EQ(f.Run("delete * from Items where Name = 'y'").status, kS_OK);
  EXPECT_EQ(index->EntryCount(), 6);  // Deleted rows stay filed until the commit
  ASSERT_EQ(f.Run("<commit>").status, kS_OK);
  // The commit removes the deleted row's entry: 6 entries back to 5.
  EXPECT_EQ(index->EntryCount(), 5);
  EXPECT_EQ(index->Find("y"), nullptr);
}

TEST(IndexUse, NumericKeysAndAlternativesFallBackToTheScan) {
  // The index files rows under the text of the key field: a numeric key
  // written differently, or a second alternative, is found only by a scan.
  EngineFixture f;
  ASSERT_EQ(f.Run("sort table Items on Size").status, kS_OK);
  EXPECT_EQ(f.Run("select Name from Items where Size = 5.0").rows, std::vector<std::string>{"a"});
  EXPECT_EQ(f.Run("select Name from Items where Size = 05").rows, std::vector<std::string>{"a"});
  EXPECT_EQ(f.Run("select Name from Items where Size = 5 || Size = 7").rows, (std::vector<std::string>{"a", "e"}));
  // The delete also finds its row by scanning, so only e stays below Size 8.
  EXPECT_EQ(f.Run("delete * from Items where Size = 5.0").status, kS_OK);
  EXPECT_EQ(f.Run("select Name from Items where Size < 8").rows, std::vector<std::string>{"e"});
}

// --- Commit and the source ---

TEST(Commit, WithoutChangesChangesNothing) {
  EngineFixture f;
  // A commit with nothing pending returns S_OK and leaves all five rows Unchanged.
  EXPECT_EQ(f.Run("<commit>").status, kS_OK);
  EXPECT_EQ(f.Run("select Name from Items where System.RowState = U").rows.size(), 5u);
}

TEST(Commit, OnlyModifiedTablesAreTouchedAndTheResultSaves) {
  EngineFixture f;
  ASSERT_EQ(f.Run("update Users set ActiveDesktop = 'x' where User = 'bob'").status, kS_OK);
  ASSERT_EQ(f.Run("delete * from Items where Name = 'c'").status, kS_OK);
  // Only tables with edits are marked Modified, and the commit sets them back to Unchanged; Sorts,
  // never touched, stays Unchanged throughout.
  EXPECT_EQ(f.Table("Users")->state, kStateModified);
  EXPECT_EQ(f.Table("Sorts")->state, kStateUnchanged);
  ASSERT_EQ(f.Run("<commit>").status, kS_OK);
  EXPECT_EQ(f.Table("Users")->state, kStateUnchanged);
  EXPECT_EQ(f.Table("Items")->state, kStateUnchanged);
  // With null the source saves to the file it was loaded from, which the reload below reads.
  ASSERT_EQ(f.Source().SaveAttributesToFile(nullptr), kS_OK);

  tConfigSource<char> again;
  ASSERT_NE(again.LoadAttributesFromFile(f.Path().c_str()), nullptr);
  tSqlQueryEngine engine;
  engine.SetConfigSource(&again);
  ASSERT_EQ(engine.ExecuteQuery("select Name from Items"), kS_OK);
  // Four rows: c was deleted and the deletion committed before the save.
  EXPECT_EQ(engine.OwnResults().Count(), 4u);
  ASSERT_EQ(engine.ExecuteQuery("select ActiveDesktop from Users where User = 'bob'"), kS_OK);
  EXPECT_STREQ(engine.OwnResults().First()->text.c_str(), "x");
}

TEST(Commit, ReloadingTheSourceRebindsTheTable) {
  EngineFixture f;
  ASSERT_EQ(f.Run("select Name from Items where Name = 'b'").status, kS_OK);
  // Reloading replaces the tree the engine had bound Items to, and the next select must still find
  // b.
  ASSERT_NE(f.Source().LoadAttributesFromFile(f.Path().c_str()), nullptr);
  EXPECT_EQ(f.Run("select Name from Items where Name = 'b'").rows, std::vector<std::string>{"b"});
  // A second engine on the same source sees the drop made by the first,
  // also after the first has run further statements.
  tSqlQueryEngine other;
  other.SetConfigSource(&f.Source());
  ASSERT_EQ(other.ExecuteQuery("select User from Users"), kS_OK);
  ASSERT_EQ(f.Run("drop table Users").status, kS_OK);
  ASSERT_EQ(f.Run("select Name from Items where Name = 'b'").status, kS_OK);
  ShutdownTableStore();  // the dropped table is really gone now
  {
    CaptureDebug quiet;
    // The captured lines are not checked; only the E_FAIL status is.
    EXPECT_EQ(other.ExecuteQuery("select User from Users"), kE_FAIL);
  }
}

}  // namespace
}  // namespace querytest

namespace querytest {
namespace {

TEST(Statements, ARowThatCannotBeProjectedFailsTheSelect) {
  // The short row comes first: the rows after it project fine, and the
  // select must still report the row it had to leave out.
  EngineFixture f(
      "Root V\n{\nTable T\n{\nTableDefinition A|B\nTableType String|String\nTableContents\n{\n"
      "K1 short\nK2 x|1\nK3 y|2\n}\n}\n}\n");
  // K1 holds one field, so B cannot be read from it. The select returns the other rows' values,
  // but fails with E_FAIL and writes one unknown-column line.
  Outcome o = f.Run("select B from T");
  EXPECT_EQ(o.status, kE_FAIL);
  EXPECT_EQ(o.rows, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(o.messages, std::vector<std::string>{UnknownColumn("select B from T", "B")});
}

}  // namespace
}  // namespace querytest

namespace querytest {
namespace {

TEST(ArchiveRequest, NeedsAQuotedNameAndAnswersWithOneRow) {
  EngineFixture f;
  ASSERT_EQ(f.Run("create table zBall (FullFileName String)").status, kS_OK);
  // An unquoted file name, or a where clause with no '=' value, fails with E_FAIL.
  EXPECT_EQ(f.Run("select FullFileName from zBall where FileName = Panel.xml").status, kE_FAIL);
  EXPECT_EQ(f.Run("select FullFileName from zBall where FileName").status, kE_FAIL);
  // The default source has no archive: nothing is extracted, the row is empty.
  Outcome o = f.Run("select FullFileName from zBall where FileName = 'Panel.xml'");
  EXPECT_EQ(o.status, kS_OK);
  EXPECT_EQ(o.rows, std::vector<std::string>{""});
}

#ifndef _WIN32
// Builds a zip holding BREV/MISC/Panel.xml through the libzip component and loads it into the
// default source. A zBall select on a separate fixture must then return the path of an extracted
// copy with the same content.
TEST(ArchiveRequest, ExtractsAFileOfTheDefaultSourcesArchive) {
  testsupport::TempDir dir;
  std::string zip = dir.str() + "/set.zip";
  std::wstring wzip(zip.begin(), zip.end());
  {
    std::unique_ptr<platform::ArchiveComponent> archive = store::CreateLibzipArchiveComponent();
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(archive->OpenArchive(wzip.c_str(), 0, 0), 0);
    ASSERT_EQ(archive->AddFolder(L"BREV/MISC/"), 0);
    ASSERT_EQ(archive->OpenFile(L"BREV/MISC/Panel.xml", 0), 0);
    int32_t status = 0;
    archive->Zputs("<panel/>", &status);
    archive->CloseArchive(L"BREV Config File");
  }
  // The default source remembers the archive's path even though the archive
  // holds no configuration.
  {
    CaptureDebug quiet;
    tConfigSource<char>::Default().LoadAttributesFromFile(zip.c_str());
  }

  EngineFixture f;
  ASSERT_EQ(f.Run("create table zBall (FullFileName String)").status, kS_OK);
  // Any column name serves on the left of '=', and the spaces around the quoted name are trimmed;
  // the single row is the extracted file's path.
  Outcome o = f.Run("select FullFileName from zBall where Anything = ' Panel.xml '");
  EXPECT_EQ(o.status, kS_OK);
  ASSERT_EQ(o.rows.size(), 1u);
  ASSERT_NE(o.rows[0], "");
  std::ifstream extracted(o.rows[0], std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(extracted)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "<panel/>");
  std::remove(o.rows[0].c_str());
  tConfigSource<char>::Default().LoadAttributesFromFile(nullptr);
}
#endif

}  // namespace
}  // namespace querytest

namespace querytest {
namespace {

// Found by the statement fuzz target: a where clause whose reduction fails
// part-way leaves the evaluator's reduction buffer without its terminator,
// and the next, longer clause read past the buffer while growing it
// (AddressSanitizer: heap-buffer-overflow in tString::Reserve called from
// tSqlEquationEngine::Reduce).
TEST(Regression, AFailedReductionDoesNotSpoilTheNextOne) {
  EngineFixture f;
  // Both malformed clauses end in S_FALSE with no rows; the longer clause after them must still
  // select a and b.
  EXPECT_EQ(f.Run("select * from Items where Group = 'g0' 0||(1&&(1)o").status, kS_FALSE);
  EXPECT_EQ(f.Run("select * from Items where Group = 'g9' 0||(1&&1)or").status, kS_FALSE);
  EXPECT_EQ(f.Run("select Name from Items where Group = 'g1' || (Size > 9 && Size < 11)").rows,
            (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace querytest

namespace querytest {
namespace {

// --- Statements that fail change nothing ---

// The setups the failure cases run on: none, and the indexes of the modes
// above.
const std::vector<std::vector<const char*>> kIndexSetups = {
    {},
    {"sort table Items on Name", "sort table Users on User"},
    {"sort table Items on Name,System.RowNumber", "sort table Users on System.RowNumber,User"},
};

struct FailureCase {
  std::string statement;
  HResult status;
  std::string message;  // a part of the one line the statement writes
};

// For each index setup this loads a fresh fixture, takes the whole tree with its states as text,
// and runs the statement. It then requires the given status, exactly one non-index line containing
// the expected text, and the same tree text as before.
void ExpectFailureChangesNothing(const FailureCase& c) {
  for (const auto& setup : kIndexSetups) {
    EngineFixture f;
    ASSERT_TRUE(f.Loaded());
    for (const char* statement : setup) ASSERT_EQ(f.Run(statement).status, kS_OK) << statement;
    const std::string before = TreeText(f.Source().Root());
    SCOPED_TRACE(c.statement + (setup.empty() ? " (scan)" : std::string(" after ") + setup[0]));
    Outcome o = f.Run(c.statement);
    EXPECT_EQ(o.status, c.status);
    std::vector<std::string> lines;
    for (const std::string& line : o.messages) {
      if (!IsIndexNote(line)) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    EXPECT_EQ(TreeText(f.Source().Root()), before);
  }
}

// An update whose assignments cannot all be applied fails before it
// changes or adds any row.
TEST(FailedStatements, AnUpdateWithABadAssignmentChangesNothing) {
  const std::string unknown = "ColumnName (Nope) in set statement not defined in table";
  const std::string malformed = "set statement not properly formed";
  // Each case pairs a valid assignment with an unknown or malformed one, across update, updat2 and
  // updat3, with where clauses that match, miss, name a key or select nothing.
  const FailureCase cases[] = {
      {"update Users set Nope = 'v'", kE_FAIL, unknown},
      {"update Users set Nope = 'v' where User = 'nobody'", kE_FAIL, unknown},
      {"updat3 Users set Nope = 'v' where User = 'nobody'", kE_FAIL, unknown},
      {"update Users set ActiveDesktop = 'x', Nope = 'v' where User = 'bob'", kE_FAIL, unknown},
      {"updat2 Users set ActiveDesktop = 'x', Nope = 'v' where User = 'bob'", kE_FAIL, unknown},
      {"update Users set ActiveDesktop = 'x', Nope = 'v' where System.RowNumber = K2", kE_FAIL, unknown},
      {"update Users set ActiveDesktop = 'x', Nope = 'v' where 0", kE_FAIL, unknown},
      {"update Users set ActiveDesktop = 'x', PropertyBag 'y' where User = 'bob'", kE_FAIL, malformed},
      {"update Items set Size = 1, = 2 where Name = 'a'", kE_FAIL, "ColumnName () in set statement not defined"},
  };
  for (const FailureCase& c : cases) ExpectFailureChangesNothing(c);
}

// What the configuration file cannot hold never enters the tree: a line
// break (or the character 0x1A, the end of a text file for Windows' text
// streams) in a value, a '|' inside one field, a row key that is not one
// word or that begins with a brace.
TEST(FailedStatements, TextsTheFileCannotHoldAreRefused) {
  const std::string refused = "a configuration file cannot hold";
  // The cases cover values in set * lists and in single assignments, row keys from
  // System.RowNumber and suggestedRowId, the two schema columns, and table and column names in
  // create table; each must give E_INVALIDARG with the same message.
  const FailureCase cases[] = {
      {"update Users set * = x\n}\n}|y", kE_INVALIDARG, refused},
      {"update Users set * = x\r}|y where User = 'bob'", kE_INVALIDARG, refused},
      {"update Users set * = x\x1a|y where User = 'nobody'", kE_INVALIDARG, refused},
      {"update Users set ActiveDesktop = 'a\nb' where User = 'bob'", kE_INVALIDARG, refused},
      {"update Users set ActiveDesktop = 'a|b' where User = 'bob'", kE_INVALIDARG, refused},
      {"update Users set User = 'new\n}' where User = 'nobody'", kE_INVALIDARG, refused},
      {"updat2 Users set ActiveDesktop = 'a\nb' where User = 'nobody'", kE_INVALIDARG, refused},
      {"update Users set * = a|b| where System.RowNumber = }", kE_INVALIDARG, refused},
      {"update Users set * = a|b| where System.RowNumber = {x", kE_INVALIDARG, refused},
      {"update Users set * = a|b| where System.RowNumber = a b", kE_INVALIDARG, refused},
      {"update Users set User = 'q' where User = 'nobody' suggestedRowId }", kE_INVALIDARG, refused},
      {"update Users set User = 'q' where User = 'nobody' suggestedRowId k\tl", kE_INVALIDARG, refused},
      {"update Users set * = q|| suggestedRowId {x", kE_INVALIDARG, refused},
      {"update Users set System.TableDefinition = A\nB|C", kE_INVALIDARG, refused},
      {"update Users set System.TableType = String|\x1a", kE_INVALIDARG, refused},
      {"create table New\n} (A String)", kE_INVALIDARG, refused},
      {"create table New (A String, B\nC Int)", kE_INVALIDARG, refused},
  };
  for (const FailureCase& c : cases) ExpectFailureChangesNothing(c);
}

// What the file can hold goes in, and a save and a load give it back.
TEST(FailedStatements, AcceptedTextsSurviveSaveAndLoad) {
  EngineFixture f;
  // Tabs, a control character other than 0x1A, braces inside values, and keys such as k-1.x@host
  // and k}{ are all accepted. After commit, save and reload, the trees compared without states
  // must match.
  for (const char* statement : {
           "update Users set PropertyBag = 'a\tb  c\x01' where User = 'bob'",
           "update Users set * = x|y\tz|{ where System.RowNumber = k-1.x@host",
           "update Users set User = '}' where User = 'nobody' suggestedRowId k}{",
           "create table New (A String, B list(Y,N))",
           "update New set * = }|{",
       }) {
    ASSERT_EQ(f.Run(statement).status, kS_OK) << statement;
  }
  ASSERT_EQ(f.Run("<commit>").status, kS_OK);
  ASSERT_EQ(f.Source().SaveAttributesToFile(nullptr), kS_OK);
  tConfigSource<char> again;
  ASSERT_NE(again.LoadAttributesFromFile(f.Path().c_str()), nullptr);
  EXPECT_EQ(TreeText(again.Root(), false), TreeText(f.Source().Root(), false));
}

// --- Key columns that share a value ---

// Table T: two text key columns that start with the same value in k0.
constexpr const char* kPairs =
    "Root V\n{\nTable T\n{\nTableDefinition K|S1|S2|I1\nTableType String|String|String|Int\nTableContents\n{\n"
    "R0 k0|a|a|1\nR1 k1|b|c|2\n}\n}\n}\n";

TEST(IndexUse, KeyColumnsThatShareAValueKeepTheirOwnEntries) {
  // k0 starts with 'a' in both S1 and S2, so an index that files one entry per key column must
  // keep the two entries apart as either value changes.
  const std::vector<Step> steps = {
      {"update T set S1 = 'b' where K = 'k0'", kOk, {}},
      {"select K from T where S2 = 'a'", kOk, {"k0"}},
      {"select K from T where S1 = 'b'", kOk, {"k0", "k1"}},
      {"update T set I1 = 9 where S2 = 'a' suggestedRowId n1", kOk, {}},
      {"select K,I1 from T", kOk, {"k0|9", "k1|2"}},
      {"delete * from T where S2 = 'a'", kOk, {}},
      {"select K from T", kOk, {"k1"}},
      {"select K,System.RowState from T where S2 = 'a'", kOk, {"k0|Deleted"}},
      // A new row whose key columns are both empty.
      {"update T set K = 'k2' where K = 'k2' suggestedRowId n2", kOk, {}},
      {"update T set S1 = 'x' where K = 'k2'", kOk, {}},
      {"select K from T where S2 = ''", kOk, {"k2"}},
      {"update T set I1 = 5 where S2 = '' suggestedRowId n3", kOk, {}},
      {"select K,I1 from T where S2 = ''", kOk, {"k2|5"}},
      {"update T set S2 = 'x' where S1 = 'x'", kOk, {}},
      {"select K from T where S1 = 'X'", kOk, {"k2"}},
      {"select K from T where S2 = 'x'", kOk, {"k2"}},
      {"update T set S1 = 'y' where K = 'k2'", kOk, {}},
      {"select K from T where S2 = 'x'", kOk, {"k2"}},
      {"delete * from T where S2 = 'x'", kOk, {}},
      {"<commit>", kOk, {}},
      {"select K from T", kOk, {"k1"}},
      {"select K from T where S1 = 'b' || S2 = 'x'", kOk, {"k1"}},
  };
  // Each step must give the same status and rows without an index and with four key layouts: both
  // text columns in either order, S1 repeated, and the row key between them.
  for (const char* sort : {"", "sort table T on S1,S2", "sort table T on S2,S1", "sort table T on S1,S1,S2",
                           "sort table T on S1,System.RowNumber,S2"}) {
    EngineFixture f(kPairs);
    ASSERT_TRUE(f.Loaded());
    // An empty text stands for the run without an index.
    if (*sort != '\0') {
      ASSERT_EQ(f.Run(sort).status, kS_OK);
    }
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(*sort != '\0' ? sort : "scan") + " / " + step.statement);
      Outcome o = f.Run(step.statement);
      EXPECT_EQ(o.status, step.status);
      EXPECT_EQ(o.rows, step.rows);
    }
  }
}

}  // namespace
}  // namespace querytest
