#include "templatelib/query/statement_grammar.h"

#include <climits>
#include <cstring>

#include "templatelib/core/debug_print.h"

namespace {

inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Case-insensitive comparison of the `length` characters at `text` with
// `word` (which has exactly that length).
bool StartsWithNoCase(const char* text, const char* word) {
  for (; *word != '\0'; ++text, ++word) {
    if (*text == '\0' || UpperAscii(*text) != UpperAscii(*word)) return false;
  }
  return true;
}

// The slice between two keywords: from `start` up to, not including, the
// character just before `next` (normally the blank in front of the
// keyword). A slice that would end before it starts is empty.
HResult SliceBefore(tString& out, const char* start, const char* next) {
  const char* end = next - 1;
  if (end < start) end = start;
  return CopyStringSlice(out, start, end);
}

// Copies [start, end) trimmed.
HResult CopyTrimmed(tString& out, const char* start, const char* end) {
  while (start < end && IsSpace(*start)) ++start;
  while (end > start && IsSpace(end[-1])) --end;
  return CopyStringSlice(out, start, end);
}

// Last case-insensitive occurrence of `pattern` in `text`, or null.
const char* FindLastNoCase(const char* text, const char* pattern) {
  const char* last = nullptr;
  for (const char* hit = FindNoCase(text, pattern); hit != nullptr; hit = FindNoCase(hit + 1, pattern)) {
    last = hit;
    if (hit[1] == '\0') break;
  }
  return last;
}

bool HasInnerSpace(const char* text) {
  for (; *text != '\0'; ++text) {
    if (IsSpace(*text)) return true;
  }
  return false;
}

// Splits a column list at commas, trims every item and joins them again
// with ",": "Name , X" becomes "Name,X"; a blank inside an item stays.
HResult NormaliseColumnList(tString& list) {
  if (!HasInnerSpace(list.c_str())) return kS_OK;
  tString joined;
  HResult hr = joined.Assign("");
  const char* item = list.c_str();
  bool first = true;
  while (hr == kS_OK) {
    const char* comma = std::strchr(item, ',');
    const char* end = comma != nullptr ? comma : item + std::strlen(item);
    tString one;
    hr = CopyTrimmed(one, item, end);
    if (hr != kS_OK) break;
    if (!first) hr = joined.AppendChar(',');
    if (hr == kS_OK) hr = joined.Append(one.c_str());
    first = false;
    if (comma == nullptr) break;
    item = comma + 1;
  }
  if (hr != kS_OK) return hr;
  return list.Assign(joined);
}

// Cuts `text` at the first " suggestedRowId " and moves what follows it,
// trimmed, into `suggested`. False when the keyword is not there.
bool SplitSuggestedRowId(tString& text, tString& suggested, HResult& hr) {
  static constexpr char kKeyword[] = " suggestedRowId ";
  char* buffer = text.Buffer();
  if (buffer == nullptr) return false;
  const char* hit = FindNoCase(buffer, kKeyword);
  if (hit == nullptr) return false;
  hr = suggested.Assign(hit + sizeof kKeyword - 1);
  if (hr == kS_OK) TrimString(suggested);
  text.Truncate(static_cast<int32_t>(hit - buffer));
  return true;
}

// The table name between "from " (at `from`) and the next "where ", and the
// where clause after it; without "where " the whole rest is the table and the
// clause is "1" (noWhere). Both come out trimmed.
HResult ReadTableAndWhere(const char* from, tStatementClauses& c) {
  const char* where = FindNoCase(from, "where ");
  HResult hr;
  if (where != nullptr) {
    hr = SliceBefore(c.tableName, from + 5, where);
    if (hr == kS_OK) hr = c.whereClause.Assign(where + 6);
    c.noWhere = false;
  } else {
    hr = c.tableName.Assign(from + 5);
    if (hr == kS_OK) hr = c.whereClause.Assign("1");
    c.noWhere = true;
  }
  if (hr != kS_OK) return hr;
  TrimString(c.tableName);
  TrimString(c.whereClause);
  return kS_OK;
}

}  // namespace

void TrimString(tString& text) {
  if (text.Buffer() != nullptr) Trim(text.Buffer());
}

bool TextAfterEquals(const char* clause, tString& value) {
  value.Clear();
  const char* equals = clause != nullptr ? std::strchr(clause, '=') : nullptr;
  if (equals == nullptr) return false;
  value.Assign(equals + 1);
  TrimString(value);
  return true;
}

bool EqualsTrimmedNoCase(const char* text, const char* word) { return CompareTrimmedNoCase(text, word) == 0; }

StatementKeyword RecogniseKeyword(const char* text) {
  if (text == nullptr) return StatementKeyword::kUnknown;
  const char* space = std::strchr(text, ' ');
  const char* end = space != nullptr ? space : text + std::strlen(text);
  const char* start = text;
  while (start < end && IsSpace(*start)) ++start;
  while (end > start && IsSpace(end[-1])) --end;
  size_t length = static_cast<size_t>(end - start);
  struct Entry {
    const char* word;
    StatementKeyword keyword;
  };
  static constexpr Entry kKeywords[] = {
      {"select", StatementKeyword::kSelect}, {"update", StatementKeyword::kUpdate},
      {"updat2", StatementKeyword::kUpdat2}, {"updat3", StatementKeyword::kUpdat3},
      {"delete", StatementKeyword::kDelete}, {"create", StatementKeyword::kCreate},
      {"commit", StatementKeyword::kCommit}, {"sort", StatementKeyword::kSort},
      {"drop", StatementKeyword::kDrop},     {"comment", StatementKeyword::kComment},
  };
  for (const Entry& entry : kKeywords) {
    if (std::strlen(entry.word) == length && StartsWithNoCase(start, entry.word)) return entry.keyword;
  }
  return StatementKeyword::kUnknown;
}

HResult ParseSelectStatement(const char* text, tStatementClauses& c) {
  if (text == nullptr) return kE_POINTER;
  if (text[0] == '\0') return kE_FAIL;
  // The order-by clause is cut off first, so that neither the table name
  // nor the where clause includes it.
  tString work;
  HResult hr = work.Assign(text);
  if (hr != kS_OK) return kE_OUTOFMEMORY;
  const char* base = work.c_str();
  const char* select = FindNoCase(base, "select ");
  if (select == nullptr) return kE_FAIL;
  const char* p = select + 7;

  c.topCount = 0;
  if (StartsWithNoCase(p, "top ")) {
    p += 4;
    if (*p >= '0' && *p <= '9') {
      int64_t value = 0;
      while (*p >= '0' && *p <= '9') {
        if (value < INT32_MAX) value = value * 10 + (*p - '0');
        ++p;
      }
      c.topCount = value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
    } else {
      c.topCount = 1;
    }
  }

  const char* distinct = FindNoCase(p, "distinct ");
  c.distinctRows = distinct != nullptr;
  if (distinct != nullptr) p = distinct + 9;
  if (*p == '\0') return kE_FAIL;

  const char* from = FindNoCase(p, "from ");
  if (from == nullptr) return kE_FAIL;
  hr = SliceBefore(c.columnList, p, from);
  if (hr != kS_OK) return hr;
  TrimString(c.columnList);
  hr = NormaliseColumnList(c.columnList);
  if (hr != kS_OK) return hr;

  const char* orderBy = FindNoCase(from, " order by ");
  c.hasOrderBy = orderBy != nullptr;
  if (orderBy != nullptr) {
    hr = c.orderByColumn.Assign(orderBy + 10);
    if (hr != kS_OK) return hr;
    TrimString(c.orderByColumn);
    work.Truncate(static_cast<int32_t>(orderBy - base));
  }

  hr = ReadTableAndWhere(from, c);
  if (hr != kS_OK) return hr;
  if (c.columnList.Empty()) return kE_FAIL;
  return kS_OK;
}

HResult ParseUpdateStatement(const char* text, tStatementClauses& c) {
  if (text == nullptr) return kE_POINTER;
  if (!StartsWithNoCase(text, "update ") && !StartsWithNoCase(text, "updat2 ") &&
      !StartsWithNoCase(text, "updat3 ")) {
    DebugPrint("tSqlQueryEngine: Illegal update statement, missing 'update' clause (%s)\n", text);
    return kE_FAIL;
  }
  const char* set = FindNoCase(text, "set ");
  if (set == nullptr) {
    DebugPrint("tSqlQueryEngine: Illegal update statement, missing 'set' clause (%s)\n", text);
    return kE_FAIL;
  }
  // The table name runs from the eighth character; "set " may be found
  // inside the keyword's own blank only in text that has no table name.
  HResult hr = SliceBefore(c.updateTable, text + 7 <= set ? text + 7 : set, set);
  if (hr != kS_OK) return hr;
  TrimString(c.updateTable);

  // Only a "where " behind "set " can start the where clause.
  const char* where = FindLastNoCase(set + 4, "where ");
  bool suggested = false;
  if (where != nullptr) {
    hr = SliceBefore(c.setList, set + 4, where);
    if (hr == kS_OK) hr = c.whereClause.Assign(where + 6);
    if (hr != kS_OK) return hr;
    TrimString(c.setList);
    TrimString(c.whereClause);
    suggested = SplitSuggestedRowId(c.whereClause, c.suggestedRowId, hr);
  } else {
    hr = c.whereClause.Assign("0");
    if (hr == kS_OK) hr = c.setList.Assign(set + 4);
    if (hr != kS_OK) return hr;
    suggested = SplitSuggestedRowId(c.setList, c.suggestedRowId, hr);
  }
  if (hr != kS_OK) return hr;
  if (!suggested) hr = c.suggestedRowId.Assign("");
  return hr;
}

HResult ParseDeleteStatement(const char* text, tStatementClauses& c) {
  if (text == nullptr) return kE_POINTER;
  if (text[0] == '\0' || FindNoCase(text, "delete ") == nullptr) {
    DebugPrint("tSqlQueryEngine: Illegal delete statement, missing delete clause (%s)\n", text);
    return kE_FAIL;
  }
  const char* from = FindNoCase(text, "from ");
  if (from == nullptr) {
    DebugPrint("tSqlQueryEngine: Illegal delete statement, missing 'from' clause (%s)\n", text);
    return kE_FAIL;
  }
  HResult hr = ReadTableAndWhere(from, c);
  if (hr != kS_OK) return hr;
  return c.columnList.Assign("");
}

HResult ParseCreateStatement(const char* text, tString& tableName, tString& columnNames,
                             tString& columnTypes) {
  if (text == nullptr) return kE_POINTER;
  if (text[0] == '\0') return kE_FAIL;
  const char* create = FindNoCase(text, "create ");
  if (create == nullptr) return kE_FAIL;
  const char* table = FindNoCase(create + 7, "table ");
  if (table == nullptr || table[6] == '\0') return kE_FAIL;
  const char* open = std::strchr(table + 6, '(');
  if (open == nullptr) return kE_FAIL;
  const char* close = std::strrchr(open, ')');
  if (close == nullptr) return kE_FAIL;

  HResult hr = SliceBefore(tableName, table + 6, open);
  if (hr != kS_OK) return hr;
  TrimString(tableName);
  // A table without a name could be neither selected nor saved sensibly.
  if (tableName.Empty()) return kE_FAIL;

  hr = columnNames.Assign("");
  if (hr == kS_OK) hr = columnTypes.Assign("");
  bool any = false;
  const char* item = open + 1;
  while (hr == kS_OK && item <= close) {
    // The definition ends at a comma outside parentheses or at the list's
    // closing parenthesis.
    int depth = 0;
    const char* end = item;
    for (; end < close; ++end) {
      if (*end == '(') ++depth;
      else if (*end == ')') --depth;
      else if (*end == ',' && depth <= 0) break;
    }
    tString definition;
    hr = CopyTrimmed(definition, item, end);
    if (hr != kS_OK) break;
    const char* def = definition.c_str();
    const char* blank = std::strchr(def, ' ');
    tString name;
    tString type;
    hr = CopyTrimmed(name, def, blank != nullptr ? blank : def + std::strlen(def));
    if (hr == kS_OK && blank != nullptr) hr = CopyTrimmed(type, blank, def + std::strlen(def));
    if (hr == kS_OK && !name.Empty()) {
      if (any) {
        hr = columnNames.AppendChar('|');
        if (hr == kS_OK) hr = columnTypes.AppendChar('|');
      }
      if (hr == kS_OK) hr = columnNames.Append(name.c_str());
      if (hr == kS_OK) hr = columnTypes.Append(type.c_str());
      any = true;
    }
    item = end + 1;
  }
  return hr;
}

HResult ParseDropStatement(const char* text, tString& tableName) {
  if (text == nullptr) return kE_POINTER;
  if (text[0] == '\0') return kE_FAIL;
  const char* drop = FindNoCase(text, "drop ");
  if (drop == nullptr) return kE_FAIL;
  const char* table = FindNoCase(drop + 5, "table ");
  if (table == nullptr) return kE_FAIL;
  HResult hr = tableName.Assign(table + 6);
  if (hr == kS_OK) TrimString(tableName);
  return hr;
}

HResult ParseSortStatement(const char* text, tString& tableName, tString& keyColumns) {
  if (text == nullptr) return kE_POINTER;
  if (text[0] == '\0') return kE_FAIL;
  const char* sort = FindNoCase(text, "sort ");
  if (sort == nullptr) return kE_FAIL;
  const char* table = FindNoCase(sort + 5, "table ");
  if (table == nullptr || table[6] == '\0') return kE_FAIL;
  const char* on = FindNoCase(table + 6, "on ");
  if (on == nullptr) return kE_FAIL;
  HResult hr = SliceBefore(tableName, table + 6, on);
  if (hr == kS_OK) hr = keyColumns.Assign(on + 3);
  if (hr == kS_OK) TrimString(tableName);
  return hr;
}
