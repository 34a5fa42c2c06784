/*
 * Turns a table's key column list into the keys its rows are filed under and keeps a tHash in step
 * with row values. Resolve maps one list item to a field position or to the row's name; KeyOf
 * reads that key from a given value text. FileRow, UnfileRow and RefileRow walk the list with
 * ForEachKeyColumn and call tHash::Add or RemoveItem for each item that resolves, so a row's
 * filings follow its value.
 */
#include "templatelib/core/primary_key.h"

#include <cstring>

#include "templatelib/core/attribute.h"
#include "templatelib/core/hash.h"

namespace primarykey {
namespace {

inline bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the `length` characters at `item`, without the white space at
// their ends, are "System.RowNumber" in any letter case.
bool IsRowNumberItem(const char* item, size_t length) {
  while (length > 0 && IsWhite(item[0])) {
    ++item;
    --length;
  }
  while (length > 0 && IsWhite(item[length - 1])) --length;
  const size_t wanted = std::strlen(kSystemRowNumber);
  if (length != wanted) return false;
  for (size_t i = 0; i < length; ++i) {
    if (UpperAscii(item[i]) != UpperAscii(kSystemRowNumber[i])) return false;
  }
  return true;
}

}  // namespace

KeyColumn Resolve(const char* columns, const char* item, size_t length) {
  KeyColumn column;
  // A column name is tried before System.RowNumber, so a table column of that name files rows by
  // its field.
  const int32_t position = columns != nullptr ? FindItemNoCase(columns, item, length, '|') : -1;
  if (position >= 0) {
    column.kind = KeyColumn::kField;
    column.position = position;
  } else if (IsRowNumberItem(item, length)) {
    column.kind = KeyColumn::kRowNumber;
  }
  return column;
}

bool KeyOf(const tAttribute<char>* row, const char* text, const KeyColumn& column, tString& key) {
  switch (column.kind) {
    case KeyColumn::kField:
      // A row with fewer fields reads as an empty field, as in a where clause.
      if (GetField(text, static_cast<uint32_t>(column.position), '|', key) != kS_OK) key.Clear();
      return true;
    case KeyColumn::kRowNumber:
      // The row-number key is the row attribute's name, whatever the value text holds.
      key.Assign(row->name);
      return true;
    case KeyColumn::kNone: break;
  }
  key.Clear();
  return false;
}

HResult FileRow(tHash& index, const char* columns, tAttribute<char>* row, int32_t* largestPlace) {
  tString key;
  HResult result = kS_OK;
  ForEachKeyColumn(columns, index.keyColumnList.c_str(), [&](const KeyColumn& column, const char*, size_t) {
    if (!KeyOf(row, row->value.c_str(), column, key)) return;
    int32_t place = 0;
    // With matchValue, a second key column with the same key adds a filing to the same entry
    // rather than a new entry.
    HResult hr = index.Add(key.c_str(), row, /*matchValue=*/true, &place);
    // The last failure is kept, but the remaining key columns are still filed.
    if (hr != kS_OK) result = hr;
    if (largestPlace != nullptr && place > *largestPlace) *largestPlace = place;
  });
  return result;
}

void UnfileRow(tHash& index, const char* columns, tAttribute<char>* row, const char* text) {
  tString key;
  ForEachKeyColumn(columns, index.keyColumnList.c_str(), [&](const KeyColumn& column, const char*, size_t) {
    if (KeyOf(row, text, column, key)) index.RemoveItem(key.c_str(), row);
  });
}

void RefileRow(tHash& index, const char* columns, tAttribute<char>* row, const char* oldText) {
  // Without bins RemoveItem would fail and Add must not be called.
  if (index.BinCount() == 0) return;
  tString oldKey;
  tString newKey;
  ForEachKeyColumn(columns, index.keyColumnList.c_str(), [&](const KeyColumn& column, const char*, size_t) {
    if (!KeyOf(row, oldText, column, oldKey)) return;
    KeyOf(row, row->value.c_str(), column, newKey);
    // A key that changes only in letter case (for example "abc" to "ABC") stays on its entry.
    if (EqualNoCase(oldKey.c_str(), newKey.c_str())) return;  // the same entry
    index.RemoveItem(oldKey.c_str(), row);
    index.Add(newKey.c_str(), row, /*matchValue=*/true, nullptr);
  });
}

}  // namespace primarykey
