// tSqlEquationEngine: parses the where clause of a statement once into a
// list of comparison terms and a template, then evaluates it against each
// candidate row.
//
// A where clause combines terms "column operator value" with "&&", "||"
// and parentheses. "&&" and "||" have equal precedence and apply left to
// right within each level of parentheses (1||0&&0 is 0). The template holds
// '#' per term plus the operators and parentheses; evaluation writes '1' or
// '0' over each '#', then reduces the digit string to one digit. Equal
// reduced strings are answered from a one-entry cache.
//
// Term syntax, quirks kept on purpose (stored configurations rely on them):
// - the column ends at the first ' ' or '=' of the term, so "Size>2" is
//   one unknown column and is rejected;
// - operators are = < > <= >= != ("<>" is not one); '!' alone leaves no
//   operator, which numeric types report as invalid;
// - the value follows the operator (one extra '=' is skipped), with leading
//   blanks and quotes skipped, trimmed, and one trailing quote removed; a
//   value may hold blanks, '&' and '|' only inside quotes;
// - a term without operator characters is the always-true term when it
//   begins with '1'; otherwise parsing stops there with success and that
//   term is false (so the where clause 0 matches nothing).
//
// Typing by the column's type text (first non-blank character, any case):
// 's' String, 'i' Int, 'f' Float, 'd' UnsignedInt, anything else String.
// Int and UnsignedInt read both sides like the C runtime's 32-bit atol
// (leading number, clamped to the 32-bit range) and compare as signed or
// unsigned 32-bit numbers; Float reads with atof. Strings: "=" compares
// without regard to case, or as a wildcard pattern ('*' any run, '?' one
// character) when any value of the clause holds '*' or '?'; < > <= >=
// compare bytes as unsigned values, case significant; "!=" is true when the
// texts differ without regard to case.
//
// Calling order: SetColumns (the table's column and type lists), then
// setEquation, then for each row SetCurrentRow and Evaluate.
//
// Not thread-safe: one engine per statement runner.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

class tSqlEquationEngine {
 public:
  enum TermType : uint32_t { kTypeInt = 0, kTypeUnsignedInt = 1, kTypeFloat = 2, kTypeString = 6 };
  enum Operator : uint32_t {
    kOpEqual = 0,
    kOpNone = 3,
    kOpLess = 4,
    kOpGreater = 5,
    kOpLessEqual = 6,
    kOpGreaterEqual = 7,
    kOpNotEqual = 8,
  };

  struct Term {
    tString column;            // column name, or "1" for the always-true term
    tString value;             // comparison value, trimmed, quotes removed
    TermType type = kTypeString;
    Operator op = kOpNone;
    int32_t columnIndex = -1;  // -1 when the column was not looked up
    int32_t placeholder = 0;   // offset of the term's '#' in the template
  };

  tSqlEquationEngine() = default;
  tSqlEquationEngine(const tSqlEquationEngine&) = delete;
  tSqlEquationEngine& operator=(const tSqlEquationEngine&) = delete;

  // Copies the current table's column names and column types (both joined
  // by '|'). Null gives an empty list.
  HResult SetColumns(const char* columnList, const char* typeList);
  const tString& ColumnList() const { return columnList_; }
  const tString& TypeList() const { return typeList_; }

  // Parses a where clause: 1 parsed, 0 rejected (missing or empty text, an
  // empty column, a column that is not in the column list).
  int32_t setEquation(const char* text);

  // The row value (fields joined by '|') that Evaluate reads; not copied.
  void SetCurrentRow(const char* rowValue) { currentRow_ = rowValue; }
  const char* CurrentRow() const { return currentRow_; }

  // 1 when the current row satisfies the clause, 0 otherwise (also on any
  // error, which never escapes).
  int32_t Evaluate();

  // Writes each term's '1' or '0' into the template for the current row.
  // false after an invalid operator (logged).
  bool evaluateSubExpressions();

  const tString& Equation() const { return equation_; }
  const char* Template() const { return template_.c_str(); }
  int32_t TermCount() const { return termCount_; }
  const Term& GetTerm(int32_t i) const { return *terms_[static_cast<size_t>(i)]; }
  bool HasWildcard() const { return wildcard_; }

  // Helpers, exposed for the callers that need the same rules.
  static TermType TypeFromText(const char* typeText);
  static bool PatternMatch(const char* field, const char* pattern);
  // The C runtime's atol as the 32-bit runtime gives it: leading blanks, an
  // optional sign and digits; clamped to the 32-bit range.
  static int32_t Atol32(const char* text);

 private:
  int32_t Parse();
  Term* NextTermSlot();
  bool CompareTerm(const Term& term, const char* field, bool& ok);
  // Flat evaluation of a run like 1&&0||1; false on a malformed run.
  static bool EvaluateFlat(const char* run, int32_t length, char& result);
  // "(1)" -> "1", "(0)" -> "0" until nothing changes.
  static void RemoveRedundantParentheses(tString& text);
  bool Reduce(char& result);
  // After a parse: whether Evaluate may take the direct path (a run of
  // terms joined by && and || without parentheses, every term one that
  // compares a column without a wildcard, or a constant term), and the
  // numbers of the terms' values for it.
  void PrepareDirect();
  // The same answer as the general evaluation, for a clause PrepareDirect
  // accepted: each term reads its field in the row text in place, and the
  // results are combined left to right.
  int32_t EvaluateDirect() const;
  bool DirectTerm(size_t i) const;

  tString columnList_;
  tString typeList_;
  const char* currentRow_ = nullptr;
  tString equation_;
  tString template_;
  tString expression_;
  tString scratch_;
  tString fieldText_;
  tString termText_;
  tString typeText_;
  bool wildcard_ = false;
  int32_t termCount_ = 0;
  std::vector<std::unique_ptr<Term>> terms_;  // slots reused by later equations
  tString cacheKey_;
  bool cacheValid_ = false;
  int32_t cachedResult_ = 0;

  // The direct path (PrepareDirect).
  struct Direct {
    enum Kind : uint8_t { kTrue, kFalse, kText, kInt, kUnsigned, kFloat } kind = kFalse;
    Operator op = kOpNone;
    uint32_t column = 0;
    uint32_t valueLength = 0;
    int32_t intValue = 0;
    double floatValue = 0;
    bool orBefore = false;  // joined to the terms before it by || (else &&)
  };
  bool direct_ = false;
  std::vector<Direct> directTerms_;
};
