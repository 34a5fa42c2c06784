/*
 * Pins down, case by case, how the statement parsers cut text: which first word RecogniseKeyword
 * takes, how select, update, delete, create, drop and sort statements are split into their
 * clauses, which inputs fail, and which failures write a debug message with what exact text.
 * CaptureDebug collects that message output, so a test can require it to be empty or to equal one
 * given line. Several cases record what plain keyword searches do, such as keywords found inside
 * quoted text or behind the clause they belong to.
 */
#include "templatelib/query/statement_grammar.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/capture_debug.h"

namespace {

// The first word runs to the first blank after the ends are trimmed and is compared without regard
// to case, so "Updat2" still matches kUpdat2.
TEST(RecogniseKeyword, FirstWordEndsOnlyAtASpace) {
  struct Case {
    const char* text;
    StatementKeyword expected;
  } cases[] = {
      {"select * from T", StatementKeyword::kSelect},
      {"SELECT * FROM T", StatementKeyword::kSelect},
      {"select", StatementKeyword::kSelect},
      {"\tselect * from T", StatementKeyword::kSelect},  // white space trimmed at the ends
      {" select * from T", StatementKeyword::kUnknown},  // a leading blank gives an empty first word
      {"select\t* from T", StatementKeyword::kUnknown},  // the tab belongs to the first word
      {"selectx * from T", StatementKeyword::kUnknown},
      {"update T set X = 1", StatementKeyword::kUpdate},
      {"Updat2 T set X = 1", StatementKeyword::kUpdat2},
      {"updat3 T set X = 1", StatementKeyword::kUpdat3},
      {"delete * from T", StatementKeyword::kDelete},
      {"create table T (A String)", StatementKeyword::kCreate},
      {"commit", StatementKeyword::kCommit},
      {"sort table T on A", StatementKeyword::kSort},
      {"drop table T", StatementKeyword::kDrop},
      {"comment set everything", StatementKeyword::kComment},
      {"", StatementKeyword::kUnknown},
      {"insert into T", StatementKeyword::kUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(RecogniseKeyword(c.text), c.expected) << c.text;
  // A null pointer is classed as unknown instead of failing.
  EXPECT_EQ(RecogniseKeyword(nullptr), StatementKeyword::kUnknown);
}

// One expected split of a select; in every case an absent where clause goes with noWhere true and
// the where text "1".
struct SelectCase {
  const char* text;
  HResult status;
  const char* columns;
  const char* table;
  const char* where;
  bool noWhere;
  int32_t top;
  bool distinct;
  const char* orderBy;  // null: no order-by clause
};

// Column names are trimmed at each comma but keep inner blanks ("My Col"); top with no number
// gives 1, a count beyond int32 is capped at INT32_MAX, and "top 0" gives the same 0 as no top
// clause; an explicit "where 0" keeps noWhere false.
TEST(ParseSelectStatement, SplitsClauses) {
  const SelectCase cases[] = {
      {"select * from Users", kS_OK, "*", "Users", "1", true, 0, false, nullptr},
      {"SELECT * FROM Users", kS_OK, "*", "Users", "1", true, 0, false, nullptr},
      {"select Name , X from T", kS_OK, "Name,X", "T", "1", true, 0, false, nullptr},
      {"select Name ,  My Col from T", kS_OK, "Name,My Col", "T", "1", true, 0, false, nullptr},
      {"select Name,X from T where Name = 'a'", kS_OK, "Name,X", "T", "Name = 'a'", false, 0, false, nullptr},
      {"select * from T order by Name", kS_OK, "*", "T", "1", true, 0, false, "Name"},
      {"select * from T where X > 2 order by  Name ", kS_OK, "*", "T", "X > 2", false, 0, false, "Name"},
      // a "where " behind the order-by clause is part of the order column
      {"select * from T order by X where A = 1", kS_OK, "*", "T", "1", true, 0, false, "X where A = 1"},
      {"select top 2 * from T", kS_OK, "*", "T", "1", true, 2, false, nullptr},
      {"select top * from T", kS_OK, "*", "T", "1", true, 1, false, nullptr},
      {"select top 0 * from T", kS_OK, "*", "T", "1", true, 0, false, nullptr},
      {"select top 99999999999999 * from T", kS_OK, "*", "T", "1", true, INT32_MAX, false, nullptr},
      {"select distinct Group from T", kS_OK, "Group", "T", "1", true, 0, true, nullptr},
      {"select top 3 distinct Group from T", kS_OK, "Group", "T", "1", true, 3, true, nullptr},
      {"select FullFileName from zBall where FileName = 'Panel.xml'", kS_OK, "FullFileName", "zBall",
       "FileName = 'Panel.xml'", false, 0, false, nullptr},
      // keyword searches are not token-aware
      {"select * from T where Name = 'from x'", kS_OK, "*", "T", "Name = 'from x'", false, 0, false, nullptr},
      {"select * from T where 0", kS_OK, "*", "T", "0", false, 0, false, nullptr},
  };
  for (const SelectCase& c : cases) {
    tStatementClauses clauses;
    // The assert stops the test at the first case whose status differs, before its fields are
    // checked.
    ASSERT_EQ(ParseSelectStatement(c.text, clauses), c.status) << c.text;
    EXPECT_STREQ(clauses.columnList.c_str(), c.columns) << c.text;
    EXPECT_STREQ(clauses.tableName.c_str(), c.table) << c.text;
    EXPECT_STREQ(clauses.whereClause.c_str(), c.where) << c.text;
    EXPECT_EQ(clauses.noWhere, c.noWhere) << c.text;
    EXPECT_EQ(clauses.topCount, c.top) << c.text;
    EXPECT_EQ(clauses.distinctRows, c.distinct) << c.text;
    EXPECT_EQ(clauses.hasOrderBy, c.orderBy != nullptr) << c.text;
    if (c.orderBy != nullptr) {
      EXPECT_STREQ(clauses.orderByColumn.c_str(), c.orderBy) << c.text;
    }
  }
}

// Each bad input gives kE_FAIL and null gives kE_POINTER, all without writing a debug message.
TEST(ParseSelectStatement, RejectsMissingPartsWithoutMessage) {
  CaptureDebug debug;
  const char* bad[] = {
      "",
      "select",                 // no "select " at all
      "select ",                // nothing after the keyword
      "select * fro T",         // no "from "
      "select from T",          // empty column list
      "select *from T",         // the slice drops the character before "from "
      "select distinct ",       // nothing left after distinct
      "select * from T where Name = 'distinct x'",  // "distinct " found in the where clause
  };
  for (const char* text : bad) {
    tStatementClauses clauses;
    EXPECT_EQ(ParseSelectStatement(text, clauses), kE_FAIL) << text;
  }
  tStatementClauses unused;
  EXPECT_EQ(ParseSelectStatement(nullptr, unused), kE_POINTER);
  // Checked once after every input, so a message from any one of them fails the test.
  EXPECT_EQ(debug.All(), "");
}

struct UpdateCase {
  const char* text;
  const char* table;
  const char* set;
  const char* where;
  const char* suggested;
};

// The where clause starts at the last "where ", so an earlier one stays in the set list; with no
// where the text is "0", so such an update matches no row; table, set and where are trimmed when a
// where follows.
TEST(ParseUpdateStatement, SplitsClauses) {
  const UpdateCase cases[] = {
      {"update T set * = a|b|c", "T", "* = a|b|c", "0", ""},
      {"update T set X = 1 where A = 'x' where B = 'y'", "T", "X = 1 where A = 'x'", "B = 'y'", ""},
      {"update T set * = a|b where System.RowNumber = 7 suggestedRowId 9", "T", "* = a|b",
       "System.RowNumber = 7", "9"},
      {"update T set X = 1 suggestedRowId 17", "T", "X = 1", "0", "17"},
      {"UPDAT3 Users SET User = 'a', ActiveDesktop = 'd' WHERE User = 'a'", "Users",
       "User = 'a', ActiveDesktop = 'd'", "User = 'a'", ""},
      {"updat2  My Table  set X = 1 where  A = 2 ", "My Table", "X = 1", "A = 2", ""},
      {"update T set  X = 1 ", "T", " X = 1 ", "0", ""},  // without where the set clause stays untrimmed
      // a "where " in front of "set " does not start the where clause
      {"update Nowhere set X = 1", "Nowhere", "X = 1", "0", ""},
  };
  for (const UpdateCase& c : cases) {
    tStatementClauses clauses;
    // suggestedRowId starts as "stale" so each case shows the parser clears it when the statement
    // has no suggestedRowId.
    clauses.suggestedRowId.Assign("stale");
    ASSERT_EQ(ParseUpdateStatement(c.text, clauses), kS_OK) << c.text;
    EXPECT_STREQ(clauses.updateTable.c_str(), c.table) << c.text;
    EXPECT_STREQ(clauses.setList.c_str(), c.set) << c.text;
    EXPECT_STREQ(clauses.whereClause.c_str(), c.where) << c.text;
    EXPECT_STREQ(clauses.suggestedRowId.c_str(), c.suggested) << c.text;
  }
}

// The message quotes the whole statement; "%s%n" must come out as written, which shows the
// statement is passed as an argument and not used as the format.
TEST(ParseUpdateStatement, ReportsMissingKeywordsWithTheStatementAsArgument) {
  struct Case {
    const char* text;
    std::string message;
  } cases[] = {
      {"updatex T set X = 1",
       "tSqlQueryEngine: Illegal update statement, missing 'update' clause (updatex T set X = 1)\n"},
      {"update T X = %s%n", "tSqlQueryEngine: Illegal update statement, missing 'set' clause (update T X = %s%n)\n"},
  };
  for (const Case& c : cases) {
    // A fresh capture per case, so each case's output is compared on its own.
    CaptureDebug debug;
    tStatementClauses clauses;
    EXPECT_EQ(ParseUpdateStatement(c.text, clauses), kE_FAIL);
    EXPECT_EQ(debug.All(), c.message);
  }
}

// Whatever stands between delete and from is dropped, so the preset "left over" must come back
// empty; an absent where gives "1" with noWhere, as for select and unlike update's "0".
TEST(ParseDeleteStatement, SplitsClausesAndIgnoresColumns) {
  struct Case {
    const char* text;
    const char* table;
    const char* where;
    bool noWhere;
  } cases[] = {
      {"delete * from T", "T", "1", true},
      {"delete Name from T where X = 1", "T", "X = 1", false},
      {"DELETE * FROM  T  WHERE  System.RowState = A ", "T", "System.RowState = A", false},
  };
  for (const Case& c : cases) {
    tStatementClauses clauses;
    clauses.columnList.Assign("left over");
    ASSERT_EQ(ParseDeleteStatement(c.text, clauses), kS_OK) << c.text;
    EXPECT_STREQ(clauses.tableName.c_str(), c.table);
    EXPECT_STREQ(clauses.whereClause.c_str(), c.where);
    EXPECT_EQ(clauses.noWhere, c.noWhere);
    EXPECT_STREQ(clauses.columnList.c_str(), "");
  }
}

// Unlike the select parser, the delete parser writes a message, even for an empty statement.
TEST(ParseDeleteStatement, ReportsMissingKeywords) {
  struct Case {
    const char* text;
    std::string message;
  } cases[] = {
      {"", "tSqlQueryEngine: Illegal delete statement, missing delete clause ()\n"},
      {"delete", "tSqlQueryEngine: Illegal delete statement, missing delete clause (delete)\n"},
      {"delete * T", "tSqlQueryEngine: Illegal delete statement, missing 'from' clause (delete * T)\n"},
  };
  for (const Case& c : cases) {
    CaptureDebug debug;
    tStatementClauses clauses;
    EXPECT_EQ(ParseDeleteStatement(c.text, clauses), kE_FAIL);
    EXPECT_EQ(debug.All(), c.message);
  }
}

// Commas inside parentheses stay in the type, as in list(Yes,No); a name with no type gets an
// empty type, a blank item is dropped, and "()" gives empty names and types.
TEST(ParseCreateStatement, SplitsColumnDefinitions) {
  struct Case {
    const char* text;
    const char* table;
    const char* names;
    const char* types;
  } cases[] = {
      {"create table T (A String, B list(Yes,No))", "T", "A|B", "String|list(Yes,No)"},
      {"create table T (A String, B Float)", "T", "A|B", "String|Float"},
      {"CREATE TABLE  T  ( A  String ,  , B, C listQuery(select X from Y) )", "T", "A|B|C",
       "String||listQuery(select X from Y)"},
      {"create table T ()", "T", "", ""},
  };
  for (const Case& c : cases) {
    tString table, names, types;
    ASSERT_EQ(ParseCreateStatement(c.text, table, names, types), kS_OK) << c.text;
    EXPECT_STREQ(table.c_str(), c.table) << c.text;
    EXPECT_STREQ(names.c_str(), c.names) << c.text;
    EXPECT_STREQ(types.c_str(), c.types) << c.text;
  }
}

TEST(ParseCreateDropSort, RejectMissingPartsWithoutMessage) {
  CaptureDebug debug;
  tString a, b, c;
  // Create needs "create table ", a name, a blank and a closed parenthesised list; "T(A int)"
  // fails for want of the blank before '('.
  const char* badCreate[] = {"", "create T (A int)", "create table ", "create table T A int",
                             "create table T (A int", "create table T(A int)"};
  for (const char* text : badCreate) EXPECT_EQ(ParseCreateStatement(text, a, b, c), kE_FAIL) << text;
  EXPECT_EQ(ParseCreateStatement(nullptr, a, b, c), kE_POINTER);

  const char* badDrop[] = {"", "drop T", "drop tabl T"};
  for (const char* text : badDrop) EXPECT_EQ(ParseDropStatement(text, a), kE_FAIL) << text;
  EXPECT_EQ(ParseDropStatement(nullptr, a), kE_POINTER);

  // Sort needs "table " and " on " followed by a key list; "by" is not accepted.
  const char* badSort[] = {"", "sort T on A", "sort table ", "sort table T by A", "sort table T on"};
  for (const char* text : badSort) EXPECT_EQ(ParseSortStatement(text, a, b), kE_FAIL) << text;
  EXPECT_EQ(ParseSortStatement(nullptr, a, b), kE_POINTER);
  // None of the create, drop or sort failures writes a debug message.
  EXPECT_EQ(debug.All(), "");
}

TEST(ParseDropAndSort, TakeTheNameAndKeyList) {
  tString name, keys;
  // The drop name is trimmed at both ends but keeps its inner blank.
  ASSERT_EQ(ParseDropStatement("DROP TABLE  My Table ", name), kS_OK);
  EXPECT_STREQ(name.c_str(), "My Table");
  ASSERT_EQ(ParseSortStatement("sort table T on A, B", name, keys), kS_OK);
  EXPECT_STREQ(name.c_str(), "T");
  EXPECT_STREQ(keys.c_str(), "A, B");  // untrimmed: " B" is the second item
  // Keywords match without regard to case, and the key list is passed on as written.
  ASSERT_EQ(ParseSortStatement("SORT TABLE Users ON System.RowNumber", name, keys), kS_OK);
  EXPECT_STREQ(name.c_str(), "Users");
  EXPECT_STREQ(keys.c_str(), "System.RowNumber");
}

}  // namespace
