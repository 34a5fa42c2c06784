/*
 * Turns the datarefs text into DataRefDef entries, one per line that is neither blank nor a
 * comment. LoadDataRefFile reads the whole file and passes it to ParseDataRefText, which splits it
 * into lines and calls ParseLine on each. ParseLine splits on blanks, checks the type set with
 * ParseTypeSet, reads the values with ParseNumberList or from a quoted text, and builds a value
 * function of the clock.
 */
#include "simhost/dataref_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace simhost {

namespace {

// The most elements one dataref may have (keeps a typo like 1e9*0 harmless).
constexpr size_t kMaxElements = 1u << 20;

// '\n' is not a blank because the text is split into lines on it first; '\r' is, so CRLF line ends
// parse.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Takes the next blank-separated token from `rest`.
std::string_view NextToken(std::string_view& rest) {
  size_t i = 0;
  while (i < rest.size() && IsSpace(rest[i])) ++i;
  size_t j = i;
  while (j < rest.size() && !IsSpace(rest[j])) ++j;
  std::string_view tok = rest.substr(i, j - i);
  // Removes the token and the blanks before it, but not the blanks after it; when no token is left
  // it returns an empty view.
  rest.remove_prefix(j);
  return tok;
}

void SkipSpaces(std::string_view& rest) {
  while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
}

// The whole token must be a finite number in strtod syntax: "0x41" and "1e3" pass, while "1.5x",
// "inf", "nan" and an overflowing "1e999" fail. The copy gives strtod a terminated string.
bool ParseNumber(std::string_view text, double* out) {
  if (text.empty()) return false;
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// "1,2.5,3*0" → numbers; "-" → empty. False with *why on a bad list.
bool ParseNumberList(std::string_view text, std::vector<double>* out, std::string* why) {
  out->clear();
  // Otherwise an empty item, as in "1,,2" or a trailing comma, fails as a bad number.
  if (text == "-") return true;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    size_t star = item.find('*');
    if (star != std::string_view::npos) {
      double n = 0, v = 0;
      // N must be a whole number from 0 to kMaxElements: "3*0" adds three zeros, "0*5" adds
      // nothing, and "2.5*1" and "-1*1" fail.
      if (!ParseNumber(item.substr(0, star), &n) || n < 0 || n != std::floor(n) || n > kMaxElements ||
          !ParseNumber(item.substr(star + 1), &v)) {
        *why = "bad repeated value '" + std::string(item) + "'";
        return false;
      }
      // Checked before inserting; both terms are at most kMaxElements, so the sum cannot overflow.
      if (out->size() + static_cast<size_t>(n) > kMaxElements) {
        *why = "too many values";
        return false;
      }
      out->insert(out->end(), static_cast<size_t>(n), v);
    } else {
      double v = 0;
      if (!ParseNumber(item, &v)) {
        *why = "bad number '" + std::string(item) + "'";
        return false;
      }
      if (out->size() >= kMaxElements) {
        *why = "too many values";
        return false;
      }
      out->push_back(v);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

bool ParseLine(std::string_view line, DataRefDef* def, std::string* why) {
  std::string_view rest = line;
  std::string_view name = NextToken(rest);
  std::string_view type = NextToken(rest);
  if (type.empty()) {
    *why = "expected NAME TYPE VALUES";
    return false;
  }
  XPLMDataTypeID types = ParseTypeSet(type);
  if (types == 0) {
    *why = "unknown type '" + std::string(type) + "'";
    return false;
  }
  std::vector<double> values;
  SkipSpaces(rest);
  // Quoted text: each byte between the quotes becomes one value read as unsigned, so "AB" gives 65
  // and 66; blanks inside are kept, and the text cannot contain a quote.
  if (!rest.empty() && rest.front() == '"') {
    size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) {
      *why = "text value without closing quote";
      return false;
    }
    for (char c : rest.substr(1, close - 1)) values.push_back(static_cast<unsigned char>(c));
    rest.remove_prefix(close + 1);
  } else {
    std::string_view list = NextToken(rest);
    if (list.empty()) {
      *why = "missing values";
      return false;
    }
    if (!ParseNumberList(list, &values, why)) return false;
  }
  std::vector<double> rates;
  std::string_view word = NextToken(rest);
  if (!word.empty()) {
    if (word != "ramp") {
      *why = "unexpected '" + std::string(word) + "' (expected 'ramp RATES')";
      return false;
    }
    std::string_view list = NextToken(rest);
    // A '-' is refused here, though ParseNumberList accepts it, because a ramp needs at least one
    // rate.
    if (list.empty() || list == "-" || !ParseNumberList(list, &rates, why)) {
      if (why->empty()) *why = "missing rates after 'ramp'";
      return false;
    }
    if (!NextToken(rest).empty()) {
      *why = "unexpected text after the rates";
      return false;
    }
  }
  // Any array or data bit allows many values, so 'int+floatarray' takes a list while 'ifd' takes
  // exactly one.
  const bool vector = (types & (xplmType_FloatArray | xplmType_IntArray | xplmType_Data)) != 0;
  if (!vector && values.size() != 1) {
    *why = "a " + TypeNames(types) + " dataref takes exactly one value";
    return false;
  }
  if (rates.size() > 1 && rates.size() != values.size()) {
    *why = "give one rate, or one rate for each of the " + std::to_string(values.size()) + " values";
    return false;
  }

  def->name = std::string(name);
  def->types = types;
  def->count = static_cast<int>(values.size());
  // Shared, immutable vectors keep copies of def cheap; the lambdas do not check the index and
  // rely on callers such as Element to keep it below count.
  auto base = std::make_shared<const std::vector<double>>(std::move(values));
  if (rates.empty()) {
    def->value = [base](const SimClock&, int i) { return (*base)[static_cast<size_t>(i)]; };
  } else {
    auto r = std::make_shared<const std::vector<double>>(std::move(rates));
    // Example: values 10,20 with the single rate 2 give element 1 at 1.5 simulated seconds the
    // value 20 + 2*1.5 = 23.
    def->value = [base, r](const SimClock& clock, int i) {
      double rate = r->size() == 1 ? (*r)[0] : (*r)[static_cast<size_t>(i)];
      return (*base)[static_cast<size_t>(i)] + rate * clock.Seconds();
    };
  }
  return true;
}

}  // namespace

// ORs one xplmType bit per '+'-joined name, matched exactly; an unknown, empty or repeated part,
// as in "int+" or "int+int", returns 0, and "ifd" is accepted only on its own.
XPLMDataTypeID ParseTypeSet(std::string_view text) {
  if (text == "ifd") return xplmType_Int | xplmType_Float | xplmType_Double;
  static const struct {
    const char* name;
    XPLMDataTypeID bit;
  } kTypes[] = {{"int", xplmType_Int},           {"float", xplmType_Float},       {"double", xplmType_Double},
                {"intarray", xplmType_IntArray}, {"floatarray", xplmType_FloatArray}, {"data", xplmType_Data}};
  XPLMDataTypeID types = 0;
  size_t start = 0;
  while (true) {
    size_t plus = text.find('+', start);
    std::string_view part = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    XPLMDataTypeID bit = 0;
    for (const auto& t : kTypes) {
      if (part == t.name) bit = t.bit;
    }
    if (bit == 0 || (types & bit) != 0) return 0;
    types |= bit;
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return types;
}

bool ParseDataRefText(std::string_view text, const std::string& fileName, std::vector<DataRefDef>* out,
                      std::string* error) {
  std::vector<DataRefDef> parsed;
  int lineNo = 0;
  size_t pos = 0;
  // Running up to pos == size parses a last line that has no newline; pos then becomes size+1,
  // which ends the loop. Blank and comment lines still count toward lineNo.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++lineNo;
    std::string_view probe = line;
    SkipSpaces(probe);
    // Only leading blanks may come before '#': a '#' after the values reaches ParseLine and fails
    // as unexpected text.
    if (probe.empty() || probe.front() == '#') continue;
    DataRefDef def;
    std::string why;
    if (!ParseLine(line, &def, &why)) {
      *error = fileName + ":" + std::to_string(lineNo) + ": " + why;
      return false;
    }
    def.origin = fileName + ":" + std::to_string(lineNo);
    parsed.push_back(std::move(def));
  }
  for (auto& d : parsed) out->push_back(std::move(d));
  return true;
}

bool LoadDataRefFile(const std::string& path, std::vector<DataRefDef>* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read datarefs file " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    *error = "error reading datarefs file " + path;
    return false;
  }
  return ParseDataRefText(text.str(), path, out, error);
}

}  // namespace simhost
