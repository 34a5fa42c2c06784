/*
 * Reads the parameter definition text into a table keyed by parameter number. ParsePrnText splits
 * the text into lines, skips blank ones and hands each to ParseLine, which expects NUMBER NAME
 * RATE TYPE, optionally followed by a DataSize or SystemParamType tail. The first bad line or
 * repeated number stops the parse with a message naming the line. LoadPrnFile reads the whole file
 * before parsing and puts the path in front of any error. ExpectedValueSize gives the byte size
 * that a value of each type code must have.
 */
#include "tools/tarvik-listen/prn_parser.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace listen {
namespace {

// Whole-text decimal parse of a non-negative or signed integer.
bool ParseInteger(std::string_view text, int64_t minimum, int64_t maximum, int64_t& value) {
  // More than 20 characters cannot be a signed 64-bit value. The overflow test before each digit
  // keeps v within INT64_MAX; for example, once v is above (INT64_MAX - 7) / 10, a following 7 is
  // rejected.
  if (text.empty() || text.size() > 20) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
    if (text.size() == 1) return false;
  }
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (v > (INT64_MAX - (text[i] - '0')) / 10) return false;
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v < minimum || v > maximum) return false;
  value = v;
  return true;
}

// Checks characters only: digits, '.', '-' and '+', with at least one digit, as in "20" or "0.5".
// The rate is kept as text, not converted.
bool IsRate(std::string_view text) {
  if (text.empty()) return false;
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.' && c != '-' && c != '+') {
      return false;
    }
  }
  return digit;
}

std::string LineError(size_t lineNumber, const std::string& what) {
  return "line " + std::to_string(lineNumber) + ": " + what;
}

bool ParseLine(std::string_view line, size_t lineNumber, ParameterDefinition& out, std::string& error) {
  // The tail first: it sits after the type.
  static constexpr std::string_view kDataSize = " DataSize = ";
  static constexpr std::string_view kSystemType = " SystemParamType = ";
  std::string_view head = line;
  // rfind takes the last occurrence. DataSize is tried first, and only one tail is taken off the
  // line.
  size_t at = line.rfind(kDataSize);
  if (at != std::string_view::npos) {
    int64_t size = 0;
    if (!ParseInteger(line.substr(at + kDataSize.size()), 0, INT32_MAX, size)) {
      error = LineError(lineNumber, "DataSize is not a byte count");
      return false;
    }
    out.dataSize = size;
    head = line.substr(0, at);
  } else if ((at = line.rfind(kSystemType)) != std::string_view::npos) {
    out.systemType = std::string(line.substr(at + kSystemType.size()));
    head = line.substr(0, at);
  }
  // NUMBER NAME RATE TYPE, the name possibly empty or with blanks.
  size_t firstBlank = head.find(' ');
  size_t lastBlank = head.rfind(' ');
  if (firstBlank == std::string_view::npos || lastBlank == firstBlank) {
    error = LineError(lineNumber, "expected NUMBER NAME RATE TYPE");
    return false;
  }
  // The blank before the last one ends the rate, so the name between number and rate may hold
  // blanks: "12 Pitch angle 20 2" gives name "Pitch angle", rate 20, type 2.
  size_t rateBlank = head.rfind(' ', lastBlank - 1);
  if (rateBlank == std::string_view::npos || rateBlank < firstBlank) {
    error = LineError(lineNumber, "expected NUMBER NAME RATE TYPE");
    return false;
  }
  int64_t number = 0, type = 0;
  if (!ParseInteger(head.substr(0, firstBlank), 1, UINT32_MAX, number)) {
    error = LineError(lineNumber, "parameter number is not a positive integer");
    return false;
  }
  std::string_view rate = head.substr(rateBlank + 1, lastBlank - rateBlank - 1);
  if (!IsRate(rate)) {
    error = LineError(lineNumber, "rate is not a number");
    return false;
  }
  if (!ParseInteger(head.substr(lastBlank + 1), INT32_MIN, INT32_MAX, type)) {
    error = LineError(lineNumber, "data type is not an integer");
    return false;
  }
  out.number = static_cast<uint32_t>(number);
  // Between the number and the rate: the name (empty when the blanks touch).
  out.name = rateBlank > firstBlank ? std::string(head.substr(firstBlank + 1, rateBlank - firstBlank - 1)) : "";
  out.rate = std::string(rate);
  out.type = static_cast<int>(type);
  // A blob's size comes only from DataSize, which ExpectedValueSize returns for type 7, so a blob
  // line needs that tail.
  if (out.type == 7 && out.dataSize < 0) {
    error = LineError(lineNumber, "blob without DataSize");
    return false;
  }
  return true;
}

}  // namespace

bool ParsePrnText(std::string_view text, ParameterTable& table, std::string& error) {
  // Cleared first; on an error the table keeps the lines accepted so far.
  table.clear();
  size_t lineNumber = 0;
  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    ++lineNumber;
    // The CR of CRLF files is removed. Blank lines are skipped but still counted, so line numbers
    // in errors match the file.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    ParameterDefinition definition;
    if (!ParseLine(line, lineNumber, definition, error)) return false;
    if (!table.emplace(definition.number, definition).second) {
      error = LineError(lineNumber, "parameter number " + std::to_string(definition.number) + " defined twice");
      return false;
    }
  }
  return true;
}

bool LoadPrnFile(const std::string& path, ParameterTable& table, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open the parameter definition file " + path;
    return false;
  }
  std::string text;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  if (readFailed) {
    error = "cannot read the parameter definition file " + path;
    return false;
  }
  if (!ParsePrnText(text, table, error)) {
    error = path + ", " + error;
    return false;
  }
  return true;
}

// Returns -1 for any type code not listed.
int64_t ExpectedValueSize(const ParameterDefinition& definition) {
  switch (definition.type) {
    case 0:  // int
    case 1:  // discrete (the time words)
    case 2:  // float
      return 4;
    case 5:  // double
      return 8;
    case 7:  // blob
      return definition.dataSize;
    default:
      return -1;
  }
}

}  // namespace listen
