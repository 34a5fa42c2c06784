// The primary key index of a table: under which keys its rows are filed.
//
// The sort statement gives a table's TableContents an index (tHash) and a
// list of key columns, separated by ",": names of the table's columns
// (whole names, any letter case; a blank belongs to the name), or
// System.RowNumber (blanks around it allowed) for the row key. An item that
// is neither files nothing.
//
// Invariant, kept by every statement that adds, changes or removes rows:
//   every row of TableContents, whatever its state, is filed once per key
//   column: under that column's field of the row's current value (the empty
//   text when the row has fewer fields, which is how a where clause reads
//   such a row), or under its key for System.RowNumber.
// Filings of one row under keys that are equal without regard to case
// share one entry, which counts them (tHash::Add), so key columns that
// hold the same value never lose each other's filing. Chains keep rows in
// table order.
//
// So a lookup of a text value V under a key column yields, in table order
// and once each, exactly the rows whose field equals V the way a where
// clause's "=" compares texts: what a scan of the table finds for that term.
//
// Not thread-safe: used by the thread that runs statements.
#pragma once

#include <cstddef>
#include <cstdint>

#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

class tHash;
template <class CharT>
class tAttribute;

namespace primarykey {

// What one item of a key column list files a row under.
struct KeyColumn {
  enum Kind { kNone, kField, kRowNumber };
  Kind kind = kNone;
  int32_t position = -1;  // kField: the column's position (from 0)
};

// The item of `length` characters at `item`, for a table whose column
// names are `columns` ('|'-joined; null reads as none).
KeyColumn Resolve(const char* columns, const char* item, size_t length);

// Calls visit(KeyColumn, item, length) for each item of `keyList`, in order
// (items are what lies between commas; a comma at the end starts none).
template <class Visit>
void ForEachKeyColumn(const char* columns, const char* keyList, Visit visit) {
  if (keyList == nullptr) return;
  const char* p = keyList;
  while (*p != '\0') {
    const char* end = p;
    while (*end != '\0' && *end != ',') ++end;
    const size_t length = static_cast<size_t>(end - p);
    visit(Resolve(columns, p, length), p, length);
    if (*end == '\0') return;
    p = end + 1;
  }
}

// The key `row` is filed under for `column` while its value is `text`.
// False (key empty) for an item that files nothing.
bool KeyOf(const tAttribute<char>* row, const char* text, const KeyColumn& column, tString& key);

// Files `row` under the keys of its current value, once per key column of
// `index`. *largestPlace (may be null) becomes at least the largest place
// that tHash::Add reported. REQUIRES: the index has bins.
HResult FileRow(tHash& index, const char* columns, tAttribute<char>* row, int32_t* largestPlace);
// Takes the filings of `row` under the keys of `text` (the value it was
// filed with) out of `index`.
void UnfileRow(tHash& index, const char* columns, tAttribute<char>* row, const char* text);
// Moves the filings of `row` from the keys of `oldText` to those of its
// current value, for each key column whose key changed.
void RefileRow(tHash& index, const char* columns, tAttribute<char>* row, const char* oldText);

}  // namespace primarykey
