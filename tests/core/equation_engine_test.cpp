#include "templatelib/core/equation_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/capture_debug.h"

namespace {

struct EvalCase {
  const char* where;
  const char* row;
  int expected;
};

// Parses `where` over the given columns and evaluates it for `row`.
int Eval(tSqlEquationEngine& e, const char* where, const char* row) {
  if (e.setEquation(where) != 1) return -1;  // rejected
  e.SetCurrentRow(row);
  return e.Evaluate();
}

class WhereClause : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine.SetColumns("Name|Size|Weight|Count|Kind", "String|Int|Float|dword|list(Y,N)"), kS_OK);
  }
  void Check(const std::vector<EvalCase>& cases) {
    for (const EvalCase& c : cases) {
      EXPECT_EQ(Eval(engine, c.where, c.row), c.expected) << "where " << c.where << " row " << c.row;
    }
  }
  tSqlEquationEngine engine;
};

TEST_F(WhereClause, ComparisonsOfEveryTypeAndOperator) {
  Check({
      // String: = without case, ordering byte-wise with case.
      {"Name = 'abc'", "ABC|5", 1},
      {"Name = abc", "abd|5", 0},
      {"Name != 'abc'", "ABC|5", 0},
      {"Name != 'abc'", "abd|5", 1},
      {"Name < 'b'", "a|1", 1},
      {"Name < 'b'", "B|1", 1},  // 'B' sorts before 'b'
      {"Name < 'B'", "a|1", 0},
      {"Name <= 'a'", "a|1", 1},
      {"Name > 'a'", "b|1", 1},
      {"Name >= 'b'", "a|1", 0},
      {"Name > 'a'", "\xe9|1", 1},  // bytes compare unsigned
      {"Kind = y", "a|1|0|0|Y", 1},  // list(...) columns are text
      // Int: atol reading, signed.
      {"Size > 4", "ABC|5", 1},
      {"Size = 5.0", "ABC|5", 1},
      {"Size = 5", "ABC|5abc", 1},
      {"Size < 0", "x|-3", 1},
      {"Size <= 5", "x|5", 1},
      {"Size >= 6", "x|5", 0},
      {"Size != 5", "x|5", 0},
      {"Size = 0", "x|", 1},  // missing number reads 0
      {"Size = 0", "x", 1},   // missing field is empty
      {"Size = 2147483647", "x|9999999999", 1},  // clamped to 32 bits
      // UnsignedInt: -1 is the largest.
      {"Count > 5", "x|0|0|-1", 1},
      {"Count < 5", "x|0|0|-1", 0},
      {"Count = 4294967295", "x|0|0|-1", 0},  // atol clamps the value side
      // Float.
      {"Weight = 2.50", "x|0|2.5", 1},
      {"Weight != 2.5", "x|0|2.5", 0},
      {"Weight < 1e3", "x|0|999.9", 1},
      {"Weight >= -0.5", "x|0|-0.25", 1},
      {"Weight > 2", "x|0|abc", 0},
  });
}

TEST_F(WhereClause, BooleanStructureWithoutPrecedence) {
  Check({
      {"(Name = 'x' || Size = 5) && Size = 6", "x|5", 0},
      {"Name = 'x' || Size = 5 && Size = 6", "x|5", 0},  // (1||1)&&0
      {"Size = 6 && Name = 'y' || Name = 'x'", "x|5", 1},  // (0&&0)||1
      {"Name = 'y' || (Size = 5 && Name = 'x')", "x|5", 1},
      {"((Name = 'x'))", "x|5", 1},
      {"(Name = 'x' && (Size = 5 || Size = 7)) && Weight = 0", "x|5|0", 1},
      {"1", "anything", 1},
      {"1 && Size = 5", "x|5", 1},
      {"1 && Size = 5", "x|6", 0},
      {"0", "x|5", 0},
      {"0 || Size = 5", "x|5", 0},  // parsing stops at the 0 term
      {"Name = 'x' ||", "x|5", 0},    // accepted, but the reduction fails
      {"(Name = 'x'", "x|5", 0},      // unbalanced
  });
}

// Left to right at every level: what follows a closing parenthesis joins
// the value so far, it is not grouped on its own. Each row tells the two
// groupings apart.
TEST_F(WhereClause, GroupingAfterAParenthesisIsLeftToRight) {
  Check({
      // ((0||0)&&0)||1, not (0||0)&&(0||1)
      {"(Size = 1 || Count = 1) && Name = 'x' || Kind = 'b'", "y|0|0|0|b", 1},
      // ((1&&1)||0)&&0, not (1&&1)||(0&&0)
      {"(Name = 'x' && Size = 5) || Weight = 1 && Kind = 'y'", "x|5|0|0|n", 0},
      // the same one level down
      {"Name = 'q' || ((Size = 5 || Count = 1) && Weight = 1 || Kind = 'y')", "x|4|0|0|y", 1},
      {"Name = 'x' && ((Size = 1 || Count = 1) || Weight = 0 && Kind = 'y')", "x|1|0|0|n", 0},
      // two groups side by side, then two more items
      {"(Size = 5 || Name = 'q') && (Weight = 1 || Name = 'q') && Count = 0 || Kind = 'y'", "x|5|0|0|y", 1},
      {"(Size = 5 || Name = 'q') || (Weight = 1 || Name = 'q') || Count = 0 && Kind = 'y'", "x|5|0|0|n", 0},
      // a group in the middle of a group
      {"(Name = 'q' || (Size = 5 || Count = 1) && Kind = 'y' || Weight = 9) && Name = 'x'", "x|4|9|0|n", 1},
      {"(Name = 'x' || (Size = 1 || Count = 1) || Weight = 1 && Kind = 'y')", "x|5|0|0|n", 0},
  });
}

TEST_F(WhereClause, QuotesAndWildcards) {
  Check({
      {"Name = 'a&b'", "a&b|1", 1},
      {"Name = 'a|b' || Size = 1", "x|1", 1},
      {"Name = 'a)b' || Size = 1", "x|1", 1},
      {"Name = 'a b'", "A B|1", 1},
      {"Name = ''", "|1", 1},
      {"Name = 'a*'", "abc|1", 1},
      {"Name = 'a*'", "xbc|1", 0},
      {"Name = 'a?c'", "ABC|1", 1},
      {"Name = 'a?c'", "ac|1", 0},
      {"Name = '*b*'", "abc|1", 1},
      {"Name = 'a*c'", "abcabc|1", 1},
      {"Name = 'a*b'", "abab|1", 1},
      {"Name = '*'", "|1", 1},
      // A wildcard anywhere in the clause makes every text '=' a pattern.
      {"Name = 'abc' && Kind = 'Y*'", "ABC|1|0|0|yes", 1},
  });
}

TEST_F(WhereClause, RejectedClauses) {
  for (const char* where : {"", "Size>4", "Missing = 1", "= 5", "Name = 'x' & Size = 1",
                            "(  = 1)"}) {
    EXPECT_EQ(engine.setEquation(where), 0) << where;
  }
  EXPECT_EQ(engine.setEquation(nullptr), 0);
  tSqlEquationEngine no_columns;
  EXPECT_EQ(no_columns.setEquation("Name = 'x'"), 0);
}

TEST_F(WhereClause, ParseResult) {
  ASSERT_EQ(engine.setEquation("  (Name = 'x y' || Size >= 3) && Weight != '2'  "), 1);
  EXPECT_STREQ(engine.Equation().c_str(), "(Name = 'x y' || Size >= 3) && Weight != '2'");
  EXPECT_STREQ(engine.Template(), "(#||#)&&#");
  ASSERT_EQ(engine.TermCount(), 3);
  struct Expect {
    const char* column;
    const char* value;
    tSqlEquationEngine::Operator op;
    tSqlEquationEngine::TermType type;
    int index;
  } expect[] = {
      {"Name", "x y", tSqlEquationEngine::kOpEqual, tSqlEquationEngine::kTypeString, 0},
      {"Size", "3", tSqlEquationEngine::kOpGreaterEqual, tSqlEquationEngine::kTypeInt, 1},
      {"Weight", "2", tSqlEquationEngine::kOpNotEqual, tSqlEquationEngine::kTypeFloat, 2},
  };
  for (int i = 0; i < 3; ++i) {
    const auto& t = engine.GetTerm(i);
    EXPECT_STREQ(t.column.c_str(), expect[i].column);
    EXPECT_STREQ(t.value.c_str(), expect[i].value);
    EXPECT_EQ(t.op, expect[i].op);
    EXPECT_EQ(t.type, expect[i].type);
    EXPECT_EQ(t.columnIndex, expect[i].index);
  }
  EXPECT_FALSE(engine.HasWildcard());
  // "<>" is no operator: the value starts at the '>'.
  ASSERT_EQ(engine.setEquation("Name <> 'x'"), 1);
  EXPECT_EQ(engine.GetTerm(0).op, tSqlEquationEngine::kOpLess);
  EXPECT_STREQ(engine.GetTerm(0).value.c_str(), "> 'x");
  ASSERT_EQ(engine.setEquation("Name == 'x'"), 1);
  EXPECT_STREQ(engine.GetTerm(0).value.c_str(), "x");
}

TEST_F(WhereClause, InvalidOperatorIsLoggedPerRowAndNeverMatches) {
  struct Case {
    const char* where;
    const char* type;
  } cases[] = {{"Size ! 5", "Int"}, {"Count ! 5", "UnsignedInt"}, {"Weight ! 5", "Float"}};
  for (const Case& c : cases) {
    CaptureDebug capture;
    ASSERT_EQ(engine.setEquation(c.where), 1);
    engine.SetCurrentRow("x|5|5|5");
    EXPECT_EQ(engine.Evaluate(), 0);
    EXPECT_EQ(engine.Evaluate(), 0);
    std::string line = std::string("********** tSqlEquationEngine::evaluateSubExpressions - Invalid operator (noOp) with type = ") +
                       c.type + "...Need to break and investigate!\n";
    EXPECT_EQ(capture.All(), line + line);
  }
  // On a text column "!" alone means "differs".
  EXPECT_EQ(Eval(engine, "Name ! 'x'", "y|1"), 1);
}

// The one-entry cache must not leak results between rows or equations.
TEST_F(WhereClause, CacheFollowsRowsAndEquations) {
  ASSERT_EQ(engine.setEquation("Name = 'a' || Size = 2"), 1);
  const char* rows[] = {"a|1", "b|1", "b|2", "a|2", "b|3", "b|3"};
  int expected[] = {1, 0, 1, 1, 0, 0};
  for (int i = 0; i < 6; ++i) {
    engine.SetCurrentRow(rows[i]);
    EXPECT_EQ(engine.Evaluate(), expected[i]) << rows[i];
  }
  ASSERT_EQ(engine.setEquation("Name = 'b' || Size = 2"), 1);
  engine.SetCurrentRow("b|3");
  EXPECT_EQ(engine.Evaluate(), 1);
}

TEST(WhereClauseTypes, TypeFromText) {
  struct Case {
    const char* text;
    tSqlEquationEngine::TermType type;
  } cases[] = {
      {"Float", tSqlEquationEngine::kTypeFloat},   {"float", tSqlEquationEngine::kTypeFloat},
      {"Int", tSqlEquationEngine::kTypeInt},       {"Interval", tSqlEquationEngine::kTypeInt},
      {"dword", tSqlEquationEngine::kTypeUnsignedInt}, {"  int", tSqlEquationEngine::kTypeInt},
      {"String", tSqlEquationEngine::kTypeString}, {"list(Y,N)", tSqlEquationEngine::kTypeString},
      {"listQuery(select a)", tSqlEquationEngine::kTypeString}, {"", tSqlEquationEngine::kTypeString},
      {nullptr, tSqlEquationEngine::kTypeString},
  };
  for (const Case& c : cases) EXPECT_EQ(tSqlEquationEngine::TypeFromText(c.text), c.type) << (c.text ? c.text : "null");
}

TEST(WhereClauseTypes, MissingTypeIsText) {
  tSqlEquationEngine e;
  ASSERT_EQ(e.SetColumns("A|B", "Int"), kS_OK);  // B has no type
  EXPECT_EQ(Eval(e, "B = 'x'", "1|X"), 1);
  EXPECT_EQ(e.GetTerm(0).type, tSqlEquationEngine::kTypeString);
}

}  // namespace

namespace {

// A clause of terms joined by && and || without parentheses is answered
// by reading each field in place; the same clause with a parenthesis
// around its first term goes the general way (template reduction). Both
// must agree on every row, whatever the types, operators and field counts.
TEST(WhereClauseDirect, AgreesWithTheGeneralEvaluation) {
  const char* columns = "Name|Size|Weight|Count|Kind";
  const char* types = "String|Int|Float|dword|list(Y,N)";
  const char* terms[] = {"Name = 'abc'", "Name != b",   "Name < 'b'",  "Name >= 'B'",   "Name ! x",
                         "Size > 4",     "Size = 5.0",  "Size <= -3",  "Size != 0",     "Weight < 2.5",
                         "Weight = 1e1", "Weight >= 0", "Count > 4000000000", "Count = -1", "Kind = y",
                         "1",            "Kind y"};
  const char* joins[] = {" && ", " || "};
  const char* rows[] = {"abc|5|2.25|4294967295|Y", "ABC|5abc|10|5|N", "b|-3|1e1|x|y", "a||", "", "B|0",
                        "  b  |  7  | 0x10 | 4000000001 |Y", "\xe9|2147483648|-0|0|N"};
  tSqlEquationEngine direct;
  tSqlEquationEngine general;
  ASSERT_EQ(direct.SetColumns(columns, types), kS_OK);
  ASSERT_EQ(general.SetColumns(columns, types), kS_OK);
  int compared = 0;
  for (const char* a : terms) {
    for (const char* b : terms) {
      for (const char* join : joins) {
        for (const char* c : {"", "Size > 1", "Name = b"}) {
          std::string flat = std::string(a) + join + b;
          if (c[0] != '\0') flat += std::string(" && ") + c;
          // "(A) ..." reduces the parenthesis first, the same value.
          std::string grouped = "(" + std::string(a) + ")" + join + b;
          if (c[0] != '\0') grouped += std::string(" && ") + c;
          const int parsedFlat = direct.setEquation(flat.c_str());
          const int parsedGrouped = general.setEquation(grouped.c_str());
          ASSERT_EQ(parsedFlat, parsedGrouped) << flat;
          if (parsedFlat != 1) continue;
          for (const char* row : rows) {
            direct.SetCurrentRow(row);
            general.SetCurrentRow(row);
            ASSERT_EQ(direct.Evaluate(), general.Evaluate()) << flat << " on " << row;
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
