// Result rows of a select and their list.
//
// tQueryString<char>: one result line, the projected columns of one table
// row joined by the output separator; `sortKey` points into `text` at the
// sort column while a sort runs.
//
// tResultList: the ordered list of result rows a select fills. It owns its
// rows. Clear() keeps them for reuse in a row queue (and the list nodes as
// spares), so repeated selects stop allocating. Beside the list it keeps
// the nodes and rows that AddTextRow appended, in order, for as long as
// nothing else changed the list: a sort then reads them from there
// instead of walking the chain of nodes.
//
// SortResults orders a list by one '|'-separated column: numerically
// (atof of the field, quicksort) or as text without regard to case (an
// in-place most-significant-character radix sort; a key ends at the
// column's '|', a prefix sorts first). Rows with equal keys keep no
// particular order.
//
// Not thread-safe: a list belongs to its statement runner.
#pragma once

#include <cstdint>
#include <vector>

#include "templatelib/core/generic_container.h"
#include "templatelib/core/object_queue.h"
#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

template <class CharT>
class tQueryString;

template <>
class tQueryString<char> {
 public:
  tString text;
  const char* sortKey = nullptr;
};

class tResultList;
HResult SortResults(tResultList& list, uint32_t column, bool numeric);

class tResultList : public tGenericContainer<tQueryString<char>> {
 public:
  tResultList();
  ~tResultList() override;

  // Moves every row to the row queue (rows it refuses are freed); the list
  // keeps its nodes as spares.
  void Clear();
  // A recycled row, or a new one whose text has defaultRowCapacity bytes;
  // null on out of memory. Not yet in the list.
  tQueryString<char>* AcquireRow();
  // Appends a row holding exactly `text`. kE_OUTOFMEMORY.
  HResult AddTextRow(const char* text);

  int32_t defaultRowCapacity = 256;

 private:
  // Reads and rewrites the list's nodes in place.
  friend HResult SortResults(tResultList& list, uint32_t column, bool numeric);

  struct Placed {
    Node* node;
    tQueryString<char>* row;
  };
  // The appended nodes and rows in list order, valid while the list's
  // change count is placedChanges_.
  std::vector<Placed> placed_;
  uint64_t placedChanges_ = 0;

  tObjectQueue<tQueryString<char>> rowQueue_;
};

// Sorts `list` ascending by column `column` (from 0) of its rows. A row
// without that column is logged and sorts by its whole text.
// kE_OUTOFMEMORY leaves the list untouched.
HResult SortResults(tResultList& list, uint32_t column, bool numeric);
