/*
 * Evaluates a filter clause over the '|'-joined fields of one row at a time. setEquation parses
 * the clause into terms (column, operator, value, and a type taken from the lists SetColumns
 * stored beforehand) and a template in which each term is one '#' among the clause's parentheses
 * and && or || operators. A clause that is only terms joined by && and ||, with no parentheses and
 * no wildcards, is also prepared into a direct form that Evaluate runs straight against the row in
 * currentRow_. Otherwise Evaluate writes each term's '1' or '0' into the template and then reduces
 * that digit text level by level, caching the result per digit pattern. Operators always apply
 * left to right, with no precedence.
 */
#include "templatelib/core/equation_engine.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "templatelib/core/debug_print.h"

namespace {

// Position of `column` in a '|'-separated list, without regard to case;
// -1 when absent.
int32_t FindColumn(const char* list, const char* column) { return FindItemNoCase(list, column, '|'); }

// A term's result or a reduced group: '1' true, '0' false.
bool IsTruthValue(char c) { return c == '0' || c == '1'; }

// Compares two numbers of one type; false in `known` for an operator that
// numbers do not have. Written with < and > only, so that floating point
// "=" is "neither less nor greater" and "!=" its negation.
template <class T>
bool CompareNumbers(T a, T b, tSqlEquationEngine::Operator op, bool& known) {
  known = true;
  switch (op) {
    case tSqlEquationEngine::kOpEqual: return !(a < b) && !(a > b);
    case tSqlEquationEngine::kOpLess: return a < b;
    case tSqlEquationEngine::kOpGreater: return a > b;
    case tSqlEquationEngine::kOpLessEqual: return a <= b;
    case tSqlEquationEngine::kOpGreaterEqual: return a >= b;
    case tSqlEquationEngine::kOpNotEqual: return (a < b) || (a > b);
    default: known = false; return false;
  }
}

}  // namespace

// Parses a base-10 integer with strtoll, which stops at the first non-digit, and clamps the result
// to the int32 range: "3000000000" gives 2147483647, while "abc" or null gives 0.
int32_t tSqlEquationEngine::Atol32(const char* text) {
  if (text == nullptr) return 0;
  errno = 0;
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Only the upper-cased first letter decides: "int" gives Int, "Float" gives Float and "string"
// gives String. When the first character is not S, I, F or D, leading white space is skipped and
// the letter after it is tried, so " int" is Int. Anything else, such as an empty text, stays
// String.
tSqlEquationEngine::TermType tSqlEquationEngine::TypeFromText(const char* typeText) {
  if (typeText == nullptr) return kTypeString;
  auto classify = [](char c, TermType& type) {
    switch (UpperAscii(c)) {
      case 'S': type = kTypeString; return true;
      case 'I': type = kTypeInt; return true;
      case 'F': type = kTypeFloat; return true;
      case 'D': type = kTypeUnsignedInt; return true;
      default: return false;
    }
  };
  TermType type = kTypeString;
  if (classify(typeText[0], type)) return type;
  const char* p = typeText;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  if (classify(*p, type)) return type;
  return kTypeString;
}

// Matching "abbc" against "a*c": 'a' matches, and '*' records the star with the resume point at
// "bbc". 'c' then fails on 'b', so f restarts at "bc", fails again, and restarts at "c", which
// matches; both ends are reached, so the result is true.
bool tSqlEquationEngine::PatternMatch(const char* field, const char* pattern) {
  if (field == nullptr || pattern == nullptr) return false;
  // Wildcard matching with backtracking to the last '*': '*' takes any run
  // (also empty), '?' exactly one character; letters compared upper-cased.
  const char* f = field;
  const char* p = pattern;
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*f != '\0') {
    if (*p == '*') {
      star = p++;
      resume = f;
    } else if (*p != '\0' && (*p == '?' || UpperAscii(*p) == UpperAscii(*f))) {
      ++p;
      ++f;
    } else if (star != nullptr) {
      p = star + 1;
      f = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

// Must be called before setEquation, because Parse resolves each term's column index and type from
// these copies. A null list is taken as "", and the Buffer() checks make the first call copy even
// when both lists are empty.
HResult tSqlEquationEngine::SetColumns(const char* columnList, const char* typeList) {
  // The same table again (every statement sets them): nothing to copy.
  const char* columns = columnList != nullptr ? columnList : "";
  const char* types = typeList != nullptr ? typeList : "";
  if (columnList_.Buffer() != nullptr && typeList_.Buffer() != nullptr && std::strcmp(columnList_.c_str(), columns) == 0 &&
      std::strcmp(typeList_.c_str(), types) == 0) {
    return kS_OK;
  }
  HResult hr = columnList_.Assign(columns);
  if (hr != kS_OK) return hr;
  return typeList_.Assign(types);
}

// Hands out the next term slot, reusing a Term left from an earlier parse when one exists, so its
// reserved texts are kept; slots past termCount_ stay allocated. Null on out of memory, which
// makes Parse fail.
tSqlEquationEngine::Term* tSqlEquationEngine::NextTermSlot() {
  if (static_cast<size_t>(termCount_) >= terms_.size()) {
    try {
      if (terms_.size() == terms_.capacity()) terms_.reserve(terms_.size() + 10);
      auto term = std::make_unique<Term>();
      // A new slot's texts start with room for 2,000 bytes.
      if (term->column.Reserve(2000) != kS_OK || term->value.Reserve(2000) != kS_OK) return nullptr;
      terms_.push_back(std::move(term));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  // Every field is reset, since a reused slot still holds a term of the previous parse.
  Term* term = terms_[static_cast<size_t>(termCount_)].get();
  term->column.Clear();
  term->value.Clear();
  term->type = kTypeString;
  term->op = kOpNone;
  term->columnIndex = -1;
  term->placeholder = 0;
  ++termCount_;
  return term;
}

// Returns Parse's result: 1 for a usable clause, 0 otherwise. An empty text gives 0 with the
// direct path off. The cache is dropped because digit patterns of the old template mean nothing
// for the new one.
int32_t tSqlEquationEngine::setEquation(const char* text) {
  direct_ = false;
  if (text == nullptr || text[0] == '\0') return 0;
  cacheValid_ = false;
  termCount_ = 0;
  if (equation_.Assign(text) != kS_OK) return 0;
  Trim(equation_.Buffer());
  // The template has at most one character per character of the trimmed clause, since each term of
  // at least one character becomes a single '#'; this room is therefore enough for the whole
  // template.
  if (template_.Reserve(equation_.Length() + 1) != kS_OK) return 0;
  const int32_t parsed = Parse();
  if (parsed == 1) PrepareDirect();
  return parsed;
}

// Builds directTerms_, one per term, only for a template of the shape # followed by any number of
// && # or || #. A parenthesis, a wildcard, a number term without a usable operator, or an
// allocation failure leaves direct_ false, and Evaluate then takes the general path.
void tSqlEquationEngine::PrepareDirect() {
  direct_ = false;
  if (wildcard_ || termCount_ == 0 || equation_.Empty()) return;
  // The template must be #, then (&& or ||, #) any number of times.
  const char* t = template_.c_str();
  try {
    directTerms_.clear();
    for (int32_t i = 0; i < termCount_; ++i) {
      Direct d;
      if (i > 0) {
        if (!((t[0] == '&' && t[1] == '&') || (t[0] == '|' && t[1] == '|'))) return;
        d.orBefore = t[0] == '|';
        t += 2;
      }
      if (*t != '#') return;
      ++t;
      const Term& term = *terms_[static_cast<size_t>(i)];
      d.op = term.op;
      // Parse gives this shape only to the term it made from a leading '1' with no operator.
      if (term.type == kTypeString && std::strcmp(term.column.c_str(), "1") == 0 && term.op != kOpEqual &&
          term.op != kOpLess && term.op != kOpGreater && term.op != kOpLessEqual && term.op != kOpGreaterEqual) {
        d.kind = Direct::kTrue;  // the always-true term
      } else if (term.columnIndex < 0) {
        if (term.type != kTypeString || term.op != kOpNone) return;
        d.kind = Direct::kFalse;  // the term where the clause stopped
      } else {
        d.column = static_cast<uint32_t>(term.columnIndex);
        const char* value = term.value.c_str();
        switch (term.type) {
          case kTypeInt:
          case kTypeUnsignedInt:
          case kTypeFloat:
            // Numbers know no missing operator: that case is reported, the
            // general path does it.
            if (term.op == kOpNone || term.op > kOpNotEqual) return;
            d.kind = term.type == kTypeInt ? Direct::kInt : term.type == kTypeUnsignedInt ? Direct::kUnsigned
                                                                                          : Direct::kFloat;
            // Both readings are kept; DirectTerm uses the one its kind needs.
            d.intValue = Atol32(value);
            d.floatValue = std::atof(value);
            break;
          default:
            d.kind = Direct::kText;
            // The length lets DirectTerm compare against the field in place, without copying it.
            d.valueLength = static_cast<uint32_t>(std::strlen(value));
            break;
        }
      }
      directTerms_.push_back(d);
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  // Template text left after the last term, such as a trailing operator, means the shape did not
  // match.
  if (*t != '\0') return;
  direct_ = true;
}

namespace {

// The field `column` of a row text in place: [start, end); an empty field
// when the row has fewer fields.
inline void FindField(const char* row, uint32_t column, const char*& start, const char*& end) {
  const char* p = row;
  // Skips `column` separators. For column 2 of "a|b|c", start ends at "c" and end at its NUL; for
  // column 5 a separator is missing, so the field is empty.
  for (uint32_t f = 0; f < column; ++f) {
    const char* bar = std::strchr(p, '|');
    if (bar == nullptr) {
      start = end = "";
      return;
    }
    p = bar + 1;
  }
  start = p;
  const char* bar = std::strchr(p, '|');
  end = bar != nullptr ? bar : p + std::strlen(p);
}

// Case-insensitive equality of n bytes; the caller checks first that the lengths match.
inline bool EqualNoCaseBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// strcmp of the field [start, end) with `value` (no NUL in either).
inline int CompareBytes(const char* start, size_t length, const char* value, size_t valueLength) {
  // Orders counted bytes the way strcmp does: "ab" against "abc" has equal common bytes, so the
  // shorter sorts first and the result is -1.
  const int c = std::memcmp(start, value, length < valueLength ? length : valueLength);
  if (c != 0) return c;
  return length < valueLength ? -1 : length > valueLength ? 1 : 0;
}

}  // namespace

// Evaluates term i against the current row without copying the field: numbers are parsed from the
// field's start, and texts are compared as [start, end). A missing row reads as the empty field.
// Equality ignores case, but the ordering operators compare bytes with case, as CompareTerm does
// on the general path.
bool tSqlEquationEngine::DirectTerm(size_t i) const {
  const Direct& d = directTerms_[i];
  if (d.kind == Direct::kTrue) return true;
  if (d.kind == Direct::kFalse) return false;
  const char* start = "";
  const char* end = start;
  if (currentRow_ != nullptr) FindField(currentRow_, d.column, start, end);
  // A number is read from the field in place: the field's '|' ends it as
  // the end of a copy would. An empty field reads as "".
  if (start == end) start = end = "";
  bool known = true;
  switch (d.kind) {
    case Direct::kInt: return CompareNumbers(Atol32(start), d.intValue, d.op, known);
    case Direct::kUnsigned:
      // As in CompareTerm, unsigned values pass through Atol32 first. So "-1" becomes 4294967295,
      // and text above 2147483647 is clamped there before the cast.
      return CompareNumbers(static_cast<uint32_t>(Atol32(start)), static_cast<uint32_t>(d.intValue), d.op, known);
    case Direct::kFloat: return CompareNumbers(std::atof(start), d.floatValue, d.op, known);
    default: break;
  }
  const Term& term = *terms_[i];
  const size_t length = static_cast<size_t>(end - start);
  switch (d.op) {
    case kOpEqual: return length == d.valueLength && EqualNoCaseBytes(start, term.value.c_str(), length);
    case kOpLess: return CompareBytes(start, length, term.value.c_str(), d.valueLength) < 0;
    case kOpGreater: return CompareBytes(start, length, term.value.c_str(), d.valueLength) > 0;
    case kOpLessEqual: return CompareBytes(start, length, term.value.c_str(), d.valueLength) <= 0;
    case kOpGreaterEqual: return CompareBytes(start, length, term.value.c_str(), d.valueLength) >= 0;
    // kOpNotEqual, and kOpNone for a text term whose column was found, both give the negated
    // equality.
    default: return !(length == d.valueLength && EqualNoCaseBytes(start, term.value.c_str(), length));
  }
}

// Combines the term results strictly left to right: "1 || 0 && 0" gives (1 || 0) && 0, that is 0,
// the same as EvaluateFlat gives on the general path.
int32_t tSqlEquationEngine::EvaluateDirect() const {
  bool value = DirectTerm(0);
  for (size_t i = 1; i < directTerms_.size(); ++i) {
    const bool term = DirectTerm(i);
    value = directTerms_[i].orBefore ? (value || term) : (value && term);
  }
  return value ? 1 : 0;
}

// Returns 1 when the clause parsed, also when parsing stopped early at a term without an operator.
// Returns 0 for an empty column name, an unknown column, an empty column list or out of memory.
// For "Name='abc' && Count > 5" it builds the template "#&&#" with placeholders at 0 and 3, and
// the terms Name = abc and Count > 5.
int32_t tSqlEquationEngine::Parse() {
  wildcard_ = false;
  termCount_ = 0;
  template_.Clear();
  const char* eq = equation_.c_str();
  if (eq[0] == '\0') return 1;
  size_t pos = 0;
  while (eq[pos] != '\0') {
    while (eq[pos] == ' ') ++pos;
    char c = eq[pos];
    if (c == '\0') break;
    if (c == '(' || c == ')') {
      template_.AppendChar(c);
      ++pos;
      continue;
    }
    // A lone '&' or '|' ends the term loop below at once, which gives an empty column and a failed
    // parse.
    if ((c == '&' || c == '|') && eq[pos + 1] == c) {
      template_.AppendChar(c);
      template_.AppendChar(c);
      pos += 2;
      continue;
    }
    // A term: up to ')', '&' or '|' outside quotes, or the end.
    size_t start = pos;
    bool inside = false;
    while (eq[pos] != '\0') {
      char t = eq[pos];
      // Quotes toggle, so a ')', '&' or '|' inside a quoted value stays part of it.
      if (t == '\'') {
        inside = !inside;
      } else if (!inside && (t == ')' || t == '&' || t == '|')) {
        break;
      }
      ++pos;
    }
    termText_.Clear();
    if (termText_.Append(eq + start, static_cast<int32_t>(pos - start)) != kS_OK) return 0;
    Term* term = NextTermSlot();
    if (term == nullptr) return 0;
    const char* tt = termText_.c_str();

    // The column runs to the first '=' or ' '.
    size_t column_end = std::strcspn(tt, "= ");
    term->column.Clear();
    term->column.Append(tt, static_cast<int32_t>(column_end));
    Trim(term->column.Buffer());
    if (term->column.Empty()) return 0;

    // The placeholder is the position of the '#' that evaluateSubExpressions overwrites with this
    // term's result.
    term->placeholder = template_.Length();
    template_.AppendChar('#');

    size_t op_at = std::strcspn(tt, "=<>!");
    if (tt[op_at] == '\0') {
      term->op = kOpNone;
      if (tt[0] != '1') return 1;  // parsing ends here; this term is false
      // A term that begins with '1' and has no operator, such as "1", becomes the always-true
      // term.
      term->column.Assign("1");
      term->value.Assign("1");
      term->type = kTypeString;
      continue;
    }
    char o = tt[op_at];
    char after = tt[op_at + 1];
    if (o == '=') {
      term->op = kOpEqual;
    } else if (o == '<') {
      term->op = after == '=' ? kOpLessEqual : kOpLess;
    } else if (o == '>') {
      term->op = after == '=' ? kOpGreaterEqual : kOpGreater;
    } else {
      // A '!' not followed by '=' yields kOpNone while the value is still parsed. A text term then
      // tests inequality, and a number term is reported at evaluation.
      term->op = after == '=' ? kOpNotEqual : kOpNone;
    }
    // The value starts after the operator and its optional '='. Leading spaces and quotes are
    // skipped, the text is trimmed, and one trailing quote is cut: " 'abc' " becomes "abc".
    const char* v = tt + op_at + 1;
    if (*v == '=') ++v;
    while (*v == ' ' || *v == '\'') ++v;
    term->value.Assign(v);
    Trim(term->value.Buffer());
    int32_t vlen = term->value.Length();
    if (vlen > 0 && term->value.Buffer()[vlen - 1] == '\'') term->value.Truncate(vlen - 1);
    // A '*' or '?' in any value turns every text equality of the clause into a pattern match and
    // rules out the direct path.
    if (std::strpbrk(term->value.c_str(), "*?") != nullptr) wildcard_ = true;

    if (columnList_.Empty()) return 0;
    term->columnIndex = FindColumn(columnList_.c_str(), term->column.c_str());
    if (term->columnIndex < 0) return 0;
    // The column's type comes from the same position in the type list; a missing entry leaves it
    // String.
    if (GetField(typeList_.c_str(), static_cast<uint32_t>(term->columnIndex), '|', typeText_) == kS_OK) {
      term->type = TypeFromText(typeText_.c_str());
    } else {
      term->type = kTypeString;
    }
  }
  return 1;
}

// Compares one term against a copy of its field. Numbers use the column's type and CompareNumbers.
// Texts use case-insensitive equality, or PatternMatch when the clause has wildcards, and byte
// order for <, >, <= and >=. ok becomes false only for a number term without a usable operator,
// which also writes a diagnostic line.
bool tSqlEquationEngine::CompareTerm(const Term& term, const char* field, bool& ok) {
  ok = true;
  const char* value = term.value.c_str();
  const char* type_name = nullptr;
  bool known = true;
  bool result = false;
  switch (term.type) {
    case kTypeInt:
      result = CompareNumbers(Atol32(field), Atol32(value), term.op, known);
      type_name = "Int";
      break;
    case kTypeUnsignedInt:
      result = CompareNumbers(static_cast<uint32_t>(Atol32(field)), static_cast<uint32_t>(Atol32(value)), term.op,
                              known);
      type_name = "UnsignedInt";
      break;
    case kTypeFloat:
      result = CompareNumbers(std::atof(field), std::atof(value), term.op, known);
      type_name = "Float";
      break;
    default: {
      switch (term.op) {
        case kOpEqual:
          return wildcard_ ? PatternMatch(field, value) : EqualNoCase(field, value);
        case kOpLess:
        case kOpGreater:
        case kOpLessEqual:
        case kOpGreaterEqual: {
          int c = std::strcmp(field, value);  // compares bytes as unsigned char
          if (term.op == kOpLess) return c < 0;
          if (term.op == kOpGreater) return c > 0;
          if (term.op == kOpLessEqual) return c <= 0;
          return c >= 0;
        }
        default:
          if (std::strcmp(term.column.c_str(), "1") == 0) return true;
          if (term.op == kOpNone && term.columnIndex < 0) return false;  // the clause stopped here
          return !EqualNoCase(field, value);
      }
    }
  }
  if (known) return result;
  DebugPrint("********** tSqlEquationEngine::evaluateSubExpressions - Invalid operator (noOp) with type = %s...Need to break and investigate!\n",
             type_name);
  ok = false;
  return false;
}

// Writes '1' or '0' into the template at each term's placeholder, in place; the next row rewrites
// the same positions, so the template keeps its shape. A term without a column, or no current row,
// sees the empty field. Returns false at the first term CompareTerm cannot judge.
bool tSqlEquationEngine::evaluateSubExpressions() {
  char* tmpl = template_.Buffer();
  for (int32_t i = 0; i < termCount_; ++i) {
    const Term& term = *terms_[static_cast<size_t>(i)];
    const char* field = "";
    if (term.columnIndex >= 0 && currentRow_ != nullptr &&
        GetField(currentRow_, static_cast<uint32_t>(term.columnIndex), '|', fieldText_) == kS_OK) {
      field = fieldText_.c_str();
    }
    bool ok = true;
    bool result = CompareTerm(term, field, ok);
    if (!ok) return false;
    if (tmpl != nullptr && term.placeholder < template_.Capacity()) tmpl[term.placeholder] = result ? '1' : '0';
  }
  return true;
}

// Replaces each "(d)" around a single digit with the digit, repeating until none is left:
// "((1))&&0" becomes "(1)&&0" and then "1&&0". Works in place because the text only shrinks.
void tSqlEquationEngine::RemoveRedundantParentheses(tString& text) {
  char* s = text.Buffer();
  if (s == nullptr) return;
  bool changed = true;
  while (changed) {
    changed = false;
    char* out = s;
    for (const char* in = s; *in != '\0';) {
      if (in[0] == '(' && IsTruthValue(in[1]) && in[2] == ')') {
        *out++ = in[1];
        in += 3;
        changed = true;
      } else {
        *out++ = *in++;
      }
    }
    *out = '\0';
  }
}

// Reads a flat run of the form digit, then (operator digit) any number of times, applying the
// operators left to right: "1||0&&0" gives 0. Only leading spaces are accepted; anything else,
// such as a trailing operator, returns false.
bool tSqlEquationEngine::EvaluateFlat(const char* run, int32_t length, char& result) {
  int32_t i = 0;
  while (i < length && run[i] == ' ') ++i;
  if (i >= length || !IsTruthValue(run[i])) return false;
  bool value = run[i] == '1';
  ++i;
  while (i < length) {
    if (i + 2 >= length) return false;
    char a = run[i], b = run[i + 1], d = run[i + 2];
    if (!((a == '&' && b == '&') || (a == '|' && b == '|')) || !IsTruthValue(d)) return false;
    value = a == '&' ? (value && d == '1') : (value || d == '1');
    i += 3;
  }
  result = value ? '1' : '0';
  return true;
}

// Repeats passes over expression_ until one digit is left. Each pass replaces every whole level
// with its value, then drops the parentheses around single digits. For "(1||0)&&1", the first pass
// turns "1||0" into 1 but copies the final 1, whose run does not start at '(' or the text start;
// this gives "(1)&&1" and then "1&&1". The second pass reduces that to 1. A pass that does not
// shrink the text means a malformed clause, and the result is false.
bool tSqlEquationEngine::Reduce(char& result) {
  int32_t previous = expression_.Length();
  while (expression_.Length() > 1) {
    int32_t length = expression_.Length();
    // A pass never makes the text longer, since each run is either copied or replaced by one
    // digit, so this room is enough.
    if (scratch_.Capacity() < length + 100) {
      if (scratch_.Reserve(length + 100) != kS_OK) return false;
    }
    const char* in = expression_.c_str();
    char* out = scratch_.Buffer();
    int32_t o = 0;
    int32_t i = 0;
    while (i < length) {
      char c = in[i];
      if (!IsTruthValue(c)) {
        out[o++] = c;
        ++i;
        continue;
      }
      int32_t end = i;
      while (end < length && in[end] != '(' && in[end] != ')') ++end;
      // Only a whole level is reduced: a run from an opening parenthesis
      // (or the start) to a closing one (or the end). A run that follows a
      // closing parenthesis continues the value before that parenthesis,
      // and waits until the group has become a digit.
      const bool wholeLevel = (i == 0 || in[i - 1] == '(') && (end == length || in[end] == ')');
      if (wholeLevel && IsTruthValue(in[end - 1])) {
        char digit;
        if (!EvaluateFlat(in + i, end - i, digit)) {
          out[o] = '\0';  // the scratch text stays a terminated string
          return false;
        }
        out[o++] = digit;
      } else {
        std::memcpy(out + o, in + i, static_cast<size_t>(end - i));
        o += end - i;
      }
      i = end;
    }
    out[o] = '\0';
    if (expression_.Assign(scratch_.c_str()) != kS_OK) return false;
    RemoveRedundantParentheses(expression_);
    int32_t now = expression_.Length();
    if (now >= previous) return false;  // no progress: malformed
    previous = now;
  }
  if (expression_.Length() != 1 || !IsTruthValue(expression_.c_str()[0])) return false;
  result = expression_.c_str()[0];
  return true;
}

// Returns 1 when the current row satisfies the clause, and 0 otherwise, also for an empty clause
// or any failure.
int32_t tSqlEquationEngine::Evaluate() {
  if (equation_.Empty()) return 0;
  if (direct_) return EvaluateDirect();
  if (!evaluateSubExpressions()) {
    cacheValid_ = false;
    return 0;
  }
  if (expression_.Assign(template_.c_str()) != kS_OK) return 0;
  RemoveRedundantParentheses(expression_);
  const char* e = expression_.c_str();
  // A filled template of the form "d&&0" is false whatever d is, so it returns 0 before the cache
  // and Reduce.
  if (expression_.Length() == 4 && std::strcmp(e + 1, "&&0") == 0) return 0;
  // The cache is keyed by the digit pattern: rows that give the same '1' or '0' for every term
  // share the result of one Reduce.
  if (cacheValid_ && std::strcmp(cacheKey_.c_str(), e) == 0) return cachedResult_;
  if (cacheKey_.Assign(e) != kS_OK) {
    cacheValid_ = false;
    return 0;
  }
  cacheValid_ = true;
  char digit = '0';
  cachedResult_ = Reduce(digit) && digit == '1' ? 1 : 0;
  return cachedResult_;
}
