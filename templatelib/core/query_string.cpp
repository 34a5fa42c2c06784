#include "templatelib/core/query_string.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "templatelib/core/attribute.h"
#include "templatelib/core/debug_print.h"
#include "templatelib/core/query_context.h"

namespace {

void DeleteRow(tQueryString<char>* row) { delete row; }


}  // namespace

tResultList::tResultList() : rowQueue_(kObjectQueueDefaultCapacity, /*blocking=*/false, /*growable=*/false) {
  ownsObjects = true;
  deleter = &DeleteRow;
}

tResultList::~tResultList() {
  Destroy();
  while (tQueryString<char>* row = rowQueue_.Pop()) delete row;
}

void tResultList::Clear() {
  tGenericContainerIterator<tQueryString<char>> it(this);
  while (tQueryString<char>* row = it.Next()) {
    row->sortKey = nullptr;
    if (rowQueue_.Push(row) != kS_OK) delete row;
  }
  SetClearing(true);
  Empty();
  SetClearing(false);
  placed_.clear();
  placedChanges_ = Changes();
}

tQueryString<char>* tResultList::AcquireRow() {
  if (tQueryString<char>* row = rowQueue_.Pop()) return row;
  auto* row = new (std::nothrow) tQueryString<char>();
  if (row == nullptr) return nullptr;
  if (defaultRowCapacity > 0 && row->text.Reserve(defaultRowCapacity) != kS_OK) {
    delete row;
    return nullptr;
  }
  return row;
}

HResult tResultList::AddTextRow(const char* text) {
  tQueryString<char>* row = AcquireRow();
  if (row == nullptr) return kE_OUTOFMEMORY;
  const bool placedValid = placedChanges_ == Changes();
  HResult hr = row->text.Assign(text != nullptr ? text : "");
  if (hr == kS_OK) hr = Append(row);
  if (hr != kS_OK) {
    if (rowQueue_.Push(row) != kS_OK) delete row;
    return hr;
  }
  if (placedValid) {
    try {
      placed_.push_back({tail_, row});
      placedChanges_ = Changes();
    } catch (const std::bad_alloc&) {
      placed_.clear();  // the next sort walks the chain
    }
  }
  return kS_OK;
}

// --- Projection ---

HResult tQueryContext::AddResultRow(tAttribute<char>* row, bool& stop) {
  errorFlag = false;
  if (resultLine.Capacity() >= 5001) {
    resultLine.Release();
    resultLine.Reserve(2000);
  }
  resultLine.Clear();
  if (row == nullptr || results == nullptr) return kE_POINTER;
  const char* columns = table.definition != nullptr ? table.definition->value.Buffer() : nullptr;
  int32_t position = 0;
  while (NextToken(columnList.c_str(), position, token_, ',') == kS_OK) {
    const char* token = token_.c_str();
    const tString* source = &row->value;
    if (token[0] == '$') {
      ++token;
      if (row->state != kStateEdited) return kE_FAIL;
      source = &row->previousValue;
    }
    HResult hr = kS_OK;
    if (std::strcmp(token, "*") == 0) {
      hr = resultLine.Append(source->c_str());
    } else if (EqualNoCase(token, kSystemRowNumber)) {
      hr = resultLine.Append(row->name.c_str());
    } else if (EqualNoCase(token, kSystemRowState)) {
      hr = resultLine.Append(StateText(row->state));
    } else if (EqualNoCase(token, kSystemErrorState)) {
      char number[16];
      std::snprintf(number, sizeof number, "%d", row->count);
      hr = resultLine.Append(number);
    } else {
      int32_t index = (columns == nullptr || token[0] == '\0') ? -1 : FindColumnIndex(columns, token);
      if (index < 0 || GetField(source->c_str(), static_cast<uint32_t>(index), '|', field_) != kS_OK) {
        Report("tSqlQueryEngine: Query (%s) failed, unknown column token (%s) in query\n", queryText.c_str(), token);
        errorFlag = true;
        return kE_FAIL;
      }
      hr = resultLine.Append(field_.c_str());
    }
    if (hr == kS_OK) hr = resultLine.Append(columnSeparator.c_str());
    if (hr != kS_OK) return hr;
  }
  int32_t length = resultLine.Length();
  if (length > 0) resultLine.Truncate(length - 1);

  if (distinctRows) {
    tGenericContainerIterator<tQueryString<char>> it(results);
    while (tQueryString<char>* existing = it.Next()) {
      if (CompareTrimmedNoCase(existing->text.c_str(), resultLine.c_str()) == 0) return kS_OK;
    }
  }
  if (results->AddTextRow(resultLine.c_str()) != kS_OK) return kE_FAIL;
  if (topCount >= 1 && results->Count() >= static_cast<uint32_t>(topCount)) stop = true;
  return kS_OK;
}

// --- Sorting ---

namespace {

using Row = tQueryString<char>;

// A row with its sort key beside it, so that the sort reads the key text
// without going through the row object.
struct Item {
  const unsigned char* key;
  Row* row;
};

// Mapped key character: '|' ends the key (0), letters fold to upper case.
inline unsigned KeyChar(const Item& item, size_t depth) {
  unsigned c = item.key[depth];
  if (c == '|') return 0;
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return c;
}

// True when the key of a is smaller than the key of b, from `depth` on.
bool KeyLess(const Item& a, const Item& b, size_t depth) {
  for (size_t d = depth;; ++d) {
    unsigned ca = KeyChar(a, d), cb = KeyChar(b, d);
    if (ca != cb) return ca < cb;
    if (ca == 0) return false;
  }
}

void InsertionSort(Item* items, size_t n, size_t depth) {
  for (size_t i = 1; i < n; ++i) {
    Item item = items[i];
    size_t j = i;
    while (j > 0 && KeyLess(item, items[j - 1], depth)) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = item;
  }
}

struct Group {
  size_t first;
  size_t n;
  size_t depth;
};

constexpr size_t kInsertionLimit = 16;
constexpr size_t kStackSize = 512;

void RadixSort(Item* rows, size_t n, size_t depth) {
  Group stack[kStackSize];
  size_t top = 0;
  stack[top++] = {0, n, depth};
  while (top > 0) {
    Group g = stack[--top];
    Item* base = rows + g.first;
    if (g.n < kInsertionLimit) {
      InsertionSort(base, g.n, g.depth);
      continue;
    }
    size_t counts[256] = {};
    for (size_t i = 0; i < g.n; ++i) ++counts[KeyChar(base[i], g.depth)];
    // Every key has the same character here (a common prefix): nothing to
    // move, go one character deeper.
    int distinct = 0;
    for (unsigned c = 1; c < 256; ++c) distinct += counts[c] != 0;
    if (counts[0] == 0 && distinct == 1) {
      stack[top++] = {g.first, g.n, g.depth + 1};
      continue;
    }
    size_t starts[256];
    size_t next[256];
    size_t sum = 0;
    for (int c = 0; c < 256; ++c) {
      starts[c] = sum;
      next[c] = sum;
      sum += counts[c];
    }
    // Cycle swapping: put each row into its bucket in place.
    for (int c = 0; c < 256; ++c) {
      size_t end = starts[c] + counts[c];
      while (next[c] < end) {
        Item row = base[next[c]];
        unsigned k = KeyChar(row, g.depth);
        while (k != static_cast<unsigned>(c)) {
          std::swap(row, base[next[k]++]);
          k = KeyChar(row, g.depth);
        }
        base[next[c]++] = row;
      }
    }
    // Buckets of two or more rows go deeper; the largest is pushed first so
    // that it is taken last.
    int largest = -1;
    for (int c = 1; c < 256; ++c) {
      if (counts[c] >= 2 && (largest < 0 || counts[c] > counts[largest])) largest = c;
    }
    auto push = [&](int c) {
      Group sub{g.first + starts[c], counts[c], g.depth + 1};
      if (top < kStackSize) {
        stack[top++] = sub;
      } else {
        RadixSort(rows + sub.first, sub.n, sub.depth);
      }
    };
    if (largest > 0) push(largest);
    for (int c = 1; c < 256; ++c) {
      if (c != largest && counts[c] >= 2) push(c);
    }
  }
}

// A row with its numeric key beside it.
struct NumberItem {
  double value;
  Row* row;
};

// Ascending by value; equal values end in any order. The smaller side is
// sorted by recursion, the larger by the loop, so the depth stays
// logarithmic. (Written with < and > only, so that a NaN key cannot make
// it run past the range.)
void QuickSort(NumberItem* items, long lo, long hi) {
  while (hi - lo >= 1) {
    if (hi - lo < 16) {
      // Short ranges: insertion sort.
      for (long i = lo + 1; i <= hi; ++i) {
        NumberItem item = items[i];
        long j = i;
        while (j > lo && items[j - 1].value > item.value) {
          items[j] = items[j - 1];
          --j;
        }
        items[j] = item;
      }
      return;
    }
    double p = items[(lo + hi) / 2].value;
    long i = lo, j = hi;
    do {
      while (i <= hi && items[i].value < p) ++i;
      while (j >= lo && items[j].value > p) --j;
      if (i > j) break;
      std::swap(items[i], items[j]);
      ++i;
      --j;
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(items, lo, j);
      lo = i;
    } else {
      if (i < hi) QuickSort(items, i, hi);
      hi = j;
    }
  }
}

// atof of `text`: the common plain decimals ([+-]digits[.digits], at most
// 15 significant digits and 22 decimals, not followed by an exponent or a
// hexadecimal mark) are converted here, exactly as atof does (the digits
// and the power of ten are exact doubles, so their quotient is the
// correctly rounded value); anything else goes to atof, and so does
// everything when the locale's decimal point is not '.'.
double ReadNumber(const char* text, bool pointIsDecimal) {
  if (!pointIsDecimal) return std::atof(text);
  const char* p = text;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
  }
  uint64_t digits = 0;
  int significant = 0;
  int decimals = 0;
  bool any = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    any = true;
    if (digits != 0 || *p != '0') ++significant;
    digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    if (significant > 15) return std::atof(text);
  }
  if (*p == '.') {
    ++p;
    for (; *p >= '0' && *p <= '9'; ++p) {
      any = true;
      if (digits != 0 || *p != '0') ++significant;
      digits = digits * 10 + static_cast<uint64_t>(*p - '0');
      ++decimals;
      if (significant > 15 || decimals > 22) return std::atof(text);
    }
  }
  if (!any || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') return std::atof(text);
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double value = static_cast<double>(digits) / kPowers[decimals];
  return negative ? -value : value;
}

}  // namespace

HResult SortResults(tResultList& list, uint32_t column, bool numeric) {
  size_t n = list.Count();
  if (n == 0) return kS_OK;
  NumberItem* numbers = nullptr;
  Item* items = nullptr;
  if (numeric) {
    numbers = new (std::nothrow) NumberItem[n];
  } else {
    items = new (std::nothrow) Item[n];
  }
  if (numbers == nullptr && items == nullptr) return kE_OUTOFMEMORY;  // the list is untouched
  const lconv* locale = std::localeconv();
  const bool pointIsDecimal = locale != nullptr && locale->decimal_point != nullptr &&
                              std::strcmp(locale->decimal_point, ".") == 0;
  // The list's nodes and rows first, in one walk, then the keys: the row
  // objects and their texts lie wherever they were made, so each is
  // fetched ahead of its turn.
  using Node = tResultList::Node;
  Node** nodes = new (std::nothrow) Node*[n];
  Row** rows = new (std::nothrow) Row*[n];
  if (nodes == nullptr || rows == nullptr) {
    delete[] nodes;
    delete[] rows;
    delete[] numbers;
    delete[] items;
    return kE_OUTOFMEMORY;
  }
  size_t count = 0;
  if (list.placedChanges_ == list.Changes() && list.placed_.size() == n) {
    for (const tResultList::Placed& p : list.placed_) {
      nodes[count] = p.node;
      rows[count] = p.row;
      ++count;
    }
  } else {
    for (Node* node = list.head_; node != nullptr && node->object != nullptr && count < n; node = node->next) {
      nodes[count] = node;
      rows[count] = node->object;
      ++count;
      if (node == list.tail_) break;
    }
  }
  constexpr size_t kAheadRow = 32;
  constexpr size_t kAheadText = 16;
  for (size_t i = 0; i < count; ++i) {
    if (i + kAheadRow < count) __builtin_prefetch(rows[i + kAheadRow]);
    if (i + kAheadText < count) __builtin_prefetch(rows[i + kAheadText]->text.c_str());
    Row* row = rows[i];
    const char* text = row->text.c_str();
    const char* key = text;
    for (uint32_t c = 0; c < column && key != nullptr; ++c) {
      key = std::strchr(key, '|');
      if (key != nullptr) ++key;
    }
    if (text[0] == '\0' || key == nullptr) {
      DebugPrint("tQueryString: Sort algorithm attempted on non existant column... FIX!!!\n");
      key = text;
    }
    row->sortKey = key;
    if (numeric) {
      numbers[i] = {ReadNumber(key, pointIsDecimal), row};
    } else {
      items[i] = {reinterpret_cast<const unsigned char*>(key), row};
    }
  }
  delete[] rows;
  if (numeric) {
    QuickSort(numbers, 0, static_cast<long>(count) - 1);
  } else {
    RadixSort(items, count, 0);
  }
  // The list in sorted order: the same nodes in the same chain, each now
  // holding the row of its place (what emptying the list and appending
  // the rows again gives, without walking the chain twice more).
  constexpr size_t kAheadNode = 16;
  const bool placed = list.placedChanges_ == list.Changes() && list.placed_.size() == count;
  for (size_t i = 0; i < count; ++i) {
    if (i + kAheadNode < count) __builtin_prefetch(nodes[i + kAheadNode], 1);
    Row* row = numeric ? numbers[i].row : items[i].row;
    nodes[i]->object = row;
    if (placed) list.placed_[i].row = row;
  }
  list.cursor_ = nullptr;
  delete[] nodes;
  delete[] numbers;
  delete[] items;
  return kS_OK;
}
