#include "templatelib/core/query_context.h"

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "templatelib/core/byte_scan.h"
#include "templatelib/core/debug_print.h"
#include "templatelib/core/hash.h"
#include "templatelib/core/primary_key.h"

namespace {

// White space of the "C" locale.
inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Narrows [start, end) to the text without the white space around it.
inline void TrimBlanks(const char*& start, const char*& end) {
  while (start < end && IsBlank(*start)) ++start;
  while (end > start && IsBlank(end[-1])) --end;
}

// Makes `out` the text [start, end) (which holds no NUL); false on out of
// memory.
bool SetSlice(tString& out, const char* start, const char* end) {
  const size_t n = static_cast<size_t>(end - start);
  if (n >= static_cast<size_t>(INT32_MAX) - 8) return false;
  if (out.Buffer() == nullptr || static_cast<size_t>(out.Capacity()) < n + 1) {
    out.Clear();
    if (out.Reserve(static_cast<int32_t>(n) + 1) != kS_OK) return false;
  }
  std::memcpy(out.Buffer(), start, n);
  out.Buffer()[n] = '\0';
  return true;
}

// The bytes that stop the first scan of a field value: its end, what no
// field holds ('|' and 0x1A, never white space, so never trimmed away) and
// the line breaks (refused too, unless trimming removes them).
constexpr auto kFieldStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : {'\0', '|', '\x1a', '\n', '\r'}) stops[c] = true;
  return stops;
}();

// Narrows [start, ...) (a terminated text) to the value without the white
// space around it, in [start, end): false when that value holds what
// IsWritableField refuses. One pass over a value without line breaks.
bool TrimmedField(const char*& start, const char*& end) {
  const char* p = start;
  while (!kFieldStops[static_cast<unsigned char>(*p)]) ++p;
  if (*p == '|' || *p == '\x1a') return false;
  const bool lineBreak = *p != '\0';
  end = lineBreak ? p + std::strlen(p) : p;
  TrimBlanks(start, end);
  if (lineBreak) {
    for (const char* c = start; c < end; ++c) {
      if (kFieldStops[static_cast<unsigned char>(*c)]) return false;
    }
  }
  return true;
}

// Makes `value` a row of `fieldCount` fields, all empty but the `count` set
// ones, which `setField(k)` gives in column order as {column, text}: the
// separators up to each set field, its text, and so on. The row's length
// goes to `length`. False when the row would be too long or memory ran out.
template <class SetField>
bool WriteEmptyRow(size_t fieldCount, size_t count, SetField setField, tString& value, size_t& length) {
  length = fieldCount - 1;
  for (size_t k = 0; k < count; ++k) length += setField(k).second.size();
  if (length >= static_cast<size_t>(INT32_MAX) - 8) return false;
  if (value.Buffer() == nullptr || static_cast<size_t>(value.Capacity()) < length + 1) {
    value.Clear();
    if (value.Reserve(static_cast<int32_t>(length) + 1) != kS_OK) return false;
  }
  char* out = value.Buffer();
  size_t field = 0;  // the field `out` stands at
  for (size_t k = 0; k < count; ++k) {
    const auto [column, text] = setField(k);
    const size_t gap = column - field;  // mostly one: the next column
    if (gap == 1) {
      *out = '|';
    } else {
      std::memset(out, '|', gap);
    }
    out += gap;
    std::memcpy(out, text.data(), text.size());
    out += text.size();
    field = column;
  }
  std::memset(out, '|', fieldCount - 1 - field);
  out += fieldCount - 1 - field;
  *out = '\0';
  return true;
}

}  // namespace

void tQueryContext::AttachTree(tAttribute<char>* root, bool* treeReplaced) {
  root_ = root;
  treeReplaced_ = treeReplaced != nullptr ? treeReplaced : &ownReplacedFlag_;
  table.Clear();
  currentRow = nullptr;
}

bool tQueryContext::TakeTreeReplaced() {
  if (treeReplaced_ == nullptr || !*treeReplaced_) return false;
  *treeReplaced_ = false;
  return true;
}

void tQueryContext::Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  message.FormatV(format, args);
  va_end(args);
  DebugPrint("%s", message.c_str());
}

HResult tQueryContext::CreateTable(const char* name, const char* columnList, const char* typeList) {
  if (name == nullptr || columnList == nullptr || typeList == nullptr) return kE_POINTER;
  if (root_ == nullptr) return kE_FAIL;
  if (root_->FindChild("Table", name) != nullptr) return kS_OK;
  tAttribute<char>* t = tAttribute<char>::CreateChild(root_, "Table", name);
  if (t == nullptr) return kE_FAIL;
  tAttribute<char>* d = tAttribute<char>::CreateChild(t, "TableDefinition", columnList);
  tAttribute<char>* ty = d != nullptr ? tAttribute<char>::CreateChild(t, "TableType", typeList) : nullptr;
  tAttribute<char>* c = ty != nullptr ? tAttribute<char>::CreateChild(t, "TableContents", "") : nullptr;
  if (c == nullptr) {
    root_->RemoveChild(t);  // no half-made table stays behind
    return kE_FAIL;
  }
  table.table = t;
  table.definition = d;
  table.type = ty;
  table.contents = c;
  if (d->count == 0) d->count = CountColumns(columnList);
  return kS_OK;
}

HResult tQueryContext::DropTable(const char* name) {
  if (name == nullptr) return kE_POINTER;
  if (root_ == nullptr) return kE_FAIL;
  tAttribute<char>* t = root_->FindChild("Table", name);
  if (t == nullptr) return kS_OK;
  if (table.table == t) table.Clear();
  if (currentRow != nullptr && currentRow->parent != nullptr && currentRow->parent->parent == t) currentRow = nullptr;
  if (treeReplaced_ != nullptr) *treeReplaced_ = true;
  return root_->RemoveChild(t);
}

HResult tQueryContext::setDatabaseTable(const char* name) {
  bool stale = TakeTreeReplaced();
  if (!stale && table.table != nullptr && table.contents != nullptr) {
    const char* current = table.table->value.Buffer();
    bool same = (current == nullptr || name == nullptr) ? (current == nullptr && name == nullptr)
                                                        : EqualNoCase(current, name);
    if (same) return kS_OK;
  }
  table.Clear();
  if (root_ == nullptr) return kE_FAIL;
  tAttribute<char>* t = root_->FindChild("Table", name);
  if (t == nullptr) return kE_FAIL;
  tAttribute<char>* d = t->FindChild("TableDefinition", nullptr);
  if (d != nullptr && d->count == 0) d->count = CountColumns(d->value.c_str());
  tAttribute<char>* c = t->FindChild("TableContents", nullptr);
  if (c == nullptr) c = tAttribute<char>::CreateChild(t, "TableContents", "");
  tAttribute<char>* ty = t->FindChild("TableType", nullptr);
  if (d == nullptr || c == nullptr || ty == nullptr) return kE_FAIL;
  table.table = t;
  table.definition = d;
  table.type = ty;
  table.contents = c;
  return kS_OK;
}

int32_t tQueryContext::PrepareWhere() {
  where.SetColumns(table.definition != nullptr ? table.definition->value.c_str() : nullptr,
                   table.type != nullptr ? table.type->value.c_str() : nullptr);
  noWhere = std::strcmp(whereClause.c_str(), "1") == 0;
  int32_t parsed = where.setEquation(whereClause.c_str());
  wherePrepared = parsed == 1;
  return parsed;
}

void tQueryContext::ResetRowWalk() {
  if (table.contents != nullptr && table.contents->children != nullptr) table.contents->children->ResetWalk();
}

bool tQueryContext::StartRowScan() {
  tAttribute<char>* contents = table.contents;
  int32_t term = -1;
  if (!noWhere && contents != nullptr && contents->index != nullptr &&
      GetPrimaryKeyValueInWhereEquation(probeKey_, &term) == kS_OK && IndexProbeIsSound(term)) {
    contents->index->FindFirst(probeKey_.c_str());
    return true;
  }
  ResetRowWalk();
  return false;
}

bool tQueryContext::IndexProbeIsSound(int32_t term) {
  // Every row the clause matches must make the key term true: no
  // alternative ("||") may match rows filed under other keys.
  if (term < 0 || std::strstr(where.Template(), "||") != nullptr) return false;
  // The index compares texts as a text "=" does (primary_key.h); a number
  // written another way ("5.0" for 5) is found only by a scan.
  return where.GetTerm(term).type == tSqlEquationEngine::kTypeString;
}

tAttribute<char>* tQueryContext::NextMatchingRow(bool includeDeleted, bool useIndex) {
  tAttribute<char>* contents = table.contents;
  if (contents == nullptr) return nullptr;
  while (true) {
    tAttribute<char>* row = nullptr;
    if (!useIndex) {
      if (contents->children == nullptr) return nullptr;
      row = contents->children->WalkNext();
      if (row == nullptr) return nullptr;
    } else {
      tHash* index = contents->index;
      if (index == nullptr || index->BinCount() == 0 || index->EntryCount() == 0) return nullptr;
      row = index->FindNext();
      if (row == nullptr) return nullptr;
      if (!row->isValidAttribute()) {
        DebugPrint("**** Exception in BrevTemplateLib-->tAtrribute::isValidAttribute\n");
        return nullptr;
      }
    }
    if (!includeDeleted && row->state == kStateDeleted) continue;
    if (noWhere) return row;
    where.SetCurrentRow(row->value.c_str());
    if (where.Evaluate() == 1) return row;
  }
}

HResult tQueryContext::ApplySetList(tAttribute<char>* row, const char* setList) {
  if (row == nullptr || setList == nullptr || setList[0] == '\0') return kS_OK;
  HResult hr = ParseSetList(setList);
  if (hr == kS_OK) hr = AssignedValue(row->value.c_str(), token_);
  if (hr == kS_OK) hr = SetRowValue(row, token_.c_str());
  return hr;
}

HResult tQueryContext::ParseSetList(const char* setList) {
  assignmentCount_ = 0;
  if (setList == nullptr) return kS_OK;
  const char* query = queryText.c_str();
  const char* columns = table.definition != nullptr ? table.definition->value.Buffer() : nullptr;
  if (columns != nullptr) SyncColumnCache(columns);
  const char* p = setList;
  while (*p != '\0') {
    const char* eq = std::strchr(p, '=');
    if (eq == nullptr) {
      Report("tSqlQueryEngine: Query (%s) failed, set statement not properly formed\n", query);
      return kE_FAIL;
    }
    Assignment* slot = NextAssignment();
    if (slot == nullptr) return kE_OUTOFMEMORY;
    Assignment& a = *slot;
    // The column name: the text before the "=", trimmed.
    const char* nameStart = p;
    const char* nameEnd = eq;
    TrimBlanks(nameStart, nameEnd);
    if (!SetSlice(a.name, nameStart, nameEnd)) return kE_OUTOFMEMORY;

    // The value ends at a comma outside quotes; '' inside quotes is one quote.
    const char* q = eq + 1;
    int32_t quotes = 0;
    for (;;) {
      q += std::strcspn(q, "',");
      if (*q == '\0') break;
      if (*q == '\'') {
        if (quotes > 0 && q[1] == '\'') {
          q += 2;
          continue;
        }
        ++quotes;
      } else if (quotes % 2 == 0) {
        break;  // a comma outside quotes
      }
      ++q;
    }
    const char* start = eq + 1;
    const char* end = q;
    const char* first_quote = static_cast<const char*>(std::memchr(start, '\'', static_cast<size_t>(end - start)));
    if (first_quote != nullptr) {
      const char* last_quote = end - 1;
      while (*last_quote != '\'') --last_quote;
      start = first_quote + 1;
      end = last_quote;
    }
    if (start > end) {
      CopyStringSlice(a.value, start, end);  // says so, and gives the empty value
    } else {
      // Trimmed (quotes are no white space, so trimming before the quotes
      // are undoubled gives the same text), then every '' becomes '.
      TrimBlanks(start, end);
      if (!SetSlice(a.value, start, end)) return kE_OUTOFMEMORY;
      if (std::memchr(start, '\'', static_cast<size_t>(end - start)) != nullptr) {
        char* out = a.value.Buffer();
        for (const char* in = out; *in != '\0'; ++in) {
          *out++ = *in;
          if (in[0] == '\'' && in[1] == '\'') ++in;
        }
        *out = '\0';
      }
    }

    int32_t index = -1;
    if (columns != nullptr && !a.name.Empty()) {
      index = ColumnAt(assignmentCount_, columns, a.name.c_str());
    }
    if (index < 0) {
      Report("tSqlQueryEngine: Query (%s) failed, ColumnName (%s) in set statement not defined in table\n", query,
             a.name.c_str());
      return kE_FAIL;
    }
    if (!IsWritableField(a.value.c_str())) {
      Report("tSqlQueryEngine: Query (%s) failed, a configuration file cannot hold the value for column (%s): a "
             "field holds no line break and no '|'\n",
             query, a.name.c_str());
      return kE_INVALIDARG;
    }
    a.column = index;
    a.length = static_cast<size_t>(a.value.Length());
    ++assignmentCount_;

    p = q;
    if (*p == ',') ++p;
  }
  return kS_OK;
}

bool tQueryContext::PlanRow(const char* const* names, size_t count, int32_t fieldCount, RowPlan& plan) {
  assignmentCount_ = 0;
  const char* list = table.definition != nullptr ? table.definition->value.Buffer() : nullptr;
  if (list == nullptr || fieldCount < 1 || count > kMostDirectFields) return false;
  SyncColumnCache(list);
  plan.fieldCount = fieldCount;
  plan.count = count;
  plan.used = 0;
  for (size_t i = 0; i < count; ++i) {
    const char* name = names[i];
    if (name == nullptr || name[0] == '\0') return false;
    const int32_t column = ColumnAt(i, list, name);
    if (column < 0 || column >= fieldCount) return false;
    // Insertion by column; a later name of the same column takes its place.
    size_t at = plan.used;
    while (at > 0 && plan.column[at - 1] > column) --at;
    if (at > 0 && plan.column[at - 1] == column) {
      plan.place[at - 1] = static_cast<uint8_t>(i);
      continue;
    }
    for (size_t k = plan.used; k > at; --k) {
      plan.place[k] = plan.place[k - 1];
      plan.column[k] = plan.column[k - 1];
    }
    plan.place[at] = static_cast<uint8_t>(i);
    plan.column[at] = column;
    ++plan.used;
  }
  return true;
}

bool tQueryContext::EmptyRowFrom(const RowPlan& plan, const char* const* values, tString& value, size_t& length) {
  // Every value is checked, also one that a later value of its column
  // replaces (as the set list's reading checks each assignment).
  // Not initialised: only the first plan.count are filled and read.
  const char* starts[kMostDirectFields];
  size_t lengths[kMostDirectFields];
  for (size_t i = 0; i < plan.count; ++i) {
    const char* start = values[i];
    if (start == nullptr) return false;
    const char* end = nullptr;
    if (!TrimmedField(start, end)) return false;
    starts[i] = start;
    lengths[i] = static_cast<size_t>(end - start);
  }
  return WriteEmptyRow(
      static_cast<size_t>(plan.fieldCount), plan.used,
      [&](size_t k) {
        const size_t i = plan.place[k];
        return std::pair(static_cast<size_t>(plan.column[k]), std::string_view(starts[i], lengths[i]));
      },
      value, length);
}

tQueryContext::Assignment* tQueryContext::NextAssignment() {
  if (assignmentCount_ == assignments_.size()) {
    try {
      assignments_.emplace_back();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return &assignments_[assignmentCount_];
}

void tQueryContext::SyncColumnCache(const char* columns) {
  if (cachedDefinition_ == table.definition && std::strcmp(cachedColumnList_.c_str(), columns) == 0) return;
  cachedColumns_.clear();
  cachedDefinition_ = nullptr;
  if (cachedColumnList_.Assign(columns) == kS_OK) cachedDefinition_ = table.definition;
}

int32_t tQueryContext::ColumnAt(size_t place, const char* columns, const char* name) {
  // The columns of a run of like statements come in the same order: the
  // position found for this place of the last set list is reused when it
  // names the same column of the same definition.
  auto names = [name](const CachedColumn& c) {
    // (A cached name holds no NUL, so a shorter `name` differs at its end.)
    const char* cached = c.name.c_str();
    size_t i = 0;
    while (i < c.length && cached[i] == name[i]) ++i;
    return i == c.length && name[i] == '\0';
  };
  if (place < cachedColumns_.size() && names(cachedColumns_[place])) return cachedColumns_[place].index;
  for (const CachedColumn& c : cachedColumns_) {
    if (names(c)) return c.index;
  }
  const int32_t index = FindColumnIndex(columns, name);
  CacheColumn(place, name, std::strlen(name), index);
  return index;
}

void tQueryContext::CacheColumn(size_t place, const char* name, size_t length, int32_t index) {
  if (cachedDefinition_ == nullptr || cachedDefinition_ != table.definition) return;
  try {
    if (place > cachedColumns_.size()) return;  // only the places in order
    if (place == cachedColumns_.size()) cachedColumns_.emplace_back();
  } catch (const std::bad_alloc&) {
    return;
  }
  CachedColumn& c = cachedColumns_[place];
  if (!SetSlice(c.name, name, name + length)) {
    cachedColumns_.resize(place);
    return;
  }
  c.length = length;
  c.index = index;
}

HResult tQueryContext::CheckAssignedFields(size_t fields) {
  for (size_t i = 0; i < assignmentCount_; ++i) {
    const Assignment& a = assignments_[i];
    if (static_cast<size_t>(a.column) >= fields) {
      Report("tSqlQueryEngine: Query (%s) failed, ColumnName (%s) in set statement not in row contents\n",
             queryText.c_str(), a.name.c_str());
      return kE_FAIL;
    }
  }
  return kS_OK;
}

HResult tQueryContext::AssignedValue(const char* text, tString& value) {
  if (text == nullptr) text = "";
  if (assignmentCount_ == 0) return value.Assign(text) == kS_OK ? kS_OK : kE_OUTOFMEMORY;
  // The fields of the text. An assigned value holds no '|', so the fields
  // are the same before and after each assignment: the assignments are
  // checked in their order, then applied in one pass (a later assignment
  // of a column wins, as if each were applied in turn).
  try {
    fieldStarts_.clear();
    fieldStarts_.push_back(text);
    ForEachByte(text, std::strlen(text), '|', [&](size_t at) {
      fieldStarts_.push_back(text + at + 1);
      return true;
    });
    assignedBy_.assign(fieldStarts_.size(), -1);
  } catch (const std::bad_alloc&) {
    return kE_OUTOFMEMORY;
  }
  const size_t fields = fieldStarts_.size();
  if (const HResult hr = CheckAssignedFields(fields); hr != kS_OK) return hr;
  for (size_t i = 0; i < assignmentCount_; ++i) {
    assignedBy_[static_cast<size_t>(assignments_[i].column)] = static_cast<int32_t>(i);
  }
  // The new text, put together in place: its length is known first. Runs
  // of fields that keep their text are copied in one piece each.
  const char* textEnd = text + std::strlen(text);
  auto fieldEnd = [&](size_t f) { return f + 1 < fields ? fieldStarts_[f + 1] - 1 : textEnd; };
  size_t length = static_cast<size_t>(textEnd - text);
  for (size_t f = 0; f < fields; ++f) {
    if (assignedBy_[f] < 0) continue;
    length -= static_cast<size_t>(fieldEnd(f) - fieldStarts_[f]);
    length += assignments_[static_cast<size_t>(assignedBy_[f])].length;
  }
  if (length >= static_cast<size_t>(INT32_MAX) - 8) return kE_OUTOFMEMORY;
  field_.Clear();
  if (field_.Reserve(static_cast<int32_t>(length) + 1) != kS_OK) return kE_OUTOFMEMORY;
  char* out = field_.Buffer();
  const char* run = text;  // the start of the text not yet copied
  for (size_t f = 0; f < fields; ++f) {
    if (assignedBy_[f] < 0) continue;
    std::memcpy(out, run, static_cast<size_t>(fieldStarts_[f] - run));
    out += fieldStarts_[f] - run;
    const Assignment& a = assignments_[static_cast<size_t>(assignedBy_[f])];
    std::memcpy(out, a.value.c_str(), a.length);
    out += a.length;
    run = fieldEnd(f);
  }
  std::memcpy(out, run, static_cast<size_t>(textEnd - run));
  out += textEnd - run;
  *out = '\0';
  return value.Assign(field_) == kS_OK ? kS_OK : kE_OUTOFMEMORY;
}

HResult tQueryContext::AssignedEmptyRow(int32_t columns, tString& value) {
  if (columns < 1) columns = 1;  // "" has one (empty) field
  const size_t fields = static_cast<size_t>(columns);
  if (const HResult hr = CheckAssignedFields(fields); hr != kS_OK) return hr;
  // The assignments by column, a later one of a column in place of an
  // earlier (as if each were applied in turn).
  try {
    order_.clear();
    for (size_t i = 0; i < assignmentCount_; ++i) {
      const Assignment& a = assignments_[i];
      // Insertion by column; the same column again replaces the entry.
      size_t at = order_.size();
      while (at > 0 && assignments_[order_[at - 1]].column > a.column) --at;
      if (at > 0 && assignments_[order_[at - 1]].column == a.column) {
        order_[at - 1] = i;
      } else {
        order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), i);
      }
    }
  } catch (const std::bad_alloc&) {
    return kE_OUTOFMEMORY;
  }
  size_t length = 0;
  const bool written = WriteEmptyRow(
      fields, order_.size(),
      [&](size_t k) {
        const Assignment& a = assignments_[order_[k]];
        return std::pair(static_cast<size_t>(a.column), std::string_view(a.value.c_str(), a.length));
      },
      value, length);
  return written ? kS_OK : kE_OUTOFMEMORY;
}

HResult tQueryContext::SetRowValue(tAttribute<char>* row, const char* value) {
  if (before_.Assign(row->value) != kS_OK || row->value.Assign(value) != kS_OK) return kE_OUTOFMEMORY;
  if (table.table != nullptr) table.table->state = kStateModified;
  row->state = kStateEdited;
  row->previousValue.Assign(before_);
  tAttribute<char>* contents = table.contents;
  if (contents != nullptr && contents->index != nullptr) {
    primarykey::RefileRow(*contents->index, table.definition != nullptr ? table.definition->value.c_str() : nullptr,
                          row, row->previousValue.c_str());
  }
  return kS_OK;
}

HResult tQueryContext::GetPrimaryKeyValueInWhereEquation(tString& key, int32_t* termIndex) {
  key.Clear();
  if (termIndex != nullptr) *termIndex = -1;
  tAttribute<char>* contents = table.contents;
  if (contents == nullptr || contents->index == nullptr || contents->index->keyColumnList.Empty()) return kE_FAIL;
  const char* clause = whereClause.c_str();
  if (clause[0] == '\0' || std::strcmp(clause, "1") == 0 || std::strcmp(clause, "0") == 0) return kE_NOTIMPL;
  const char* columns = table.definition != nullptr ? table.definition->value.c_str() : nullptr;
  HResult result = kE_UNEXPECTED;
  bool done = false;
  primarykey::ForEachKeyColumn(columns, contents->index->keyColumnList.c_str(),
                               [&](const primarykey::KeyColumn& column, const char*, size_t) {
    if (done) return;
    // Without a prepared clause, the clause is read over the system columns:
    // only a System.RowNumber term can name a key then.
    const bool systemColumns = !wherePrepared;
    if (systemColumns) {
      where.SetColumns(kSystemColumnList, kSystemTypeList);
      if (where.setEquation(clause) != 1) {
        DebugPrint("tSqlQueryEngine: GetPrimaryKeyValueInWhereEquation failed to setEquation for query (%s)\n",
                   queryText.c_str());
        return;
      }
    }
    if (where.HasWildcard()) {
      result = kE_NOTIMPL;
      done = true;
      return;
    }
    for (int32_t i = 0; i < where.TermCount(); ++i) {
      const tSqlEquationEngine::Term& term = where.GetTerm(i);
      if (term.op != tSqlEquationEngine::kOpEqual) continue;
      const bool names = systemColumns ? column.kind == primarykey::KeyColumn::kRowNumber &&
                                             CompareTrimmedNoCase(term.column.c_str(), kSystemRowNumber) == 0
                                       : column.kind == primarykey::KeyColumn::kField &&
                                             term.columnIndex == column.position;
      if (!names) continue;
      result = key.Assign(term.value);
      if (termIndex != nullptr) *termIndex = i;
      done = true;
      return;
    }
  });
  if (result == kE_UNEXPECTED) {
    DebugPrint(
        "tSqlQueryEngine: GetPrimaryKeyValueInWhereEquation: Speed issues? Hash setup on table, but primary key was "
        "not included in query (%s)\n",
        queryText.c_str());
  }
  return result;
}
