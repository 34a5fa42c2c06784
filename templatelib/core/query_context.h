// tQueryContext: the state a statement runner keeps while it works on a
// loaded tree, and the table operations that use it. The query engine owns
// one and drives it; on its own it is everything the table, index and
// result-row operations need:
//
//   root, treeReplaced  the tree of the configuration source it is attached to
//   table               the current table (Table, TableDefinition, TableType,
//                       TableContents: all set or all null)
//   currentRow          the row being worked on
//   where               the where evaluator, with noWhere / wherePrepared
//   queryText           the statement being run (for messages)
//   message, errorFlag  the last failure message and the error flag
//   result fields       select column list, separator, distinct, top, the
//                       projection buffer and the result list in use
//
// Failures of statements are reported by formatting the message into
// `message` and sending it to the debugger output (Report).
//
// Not thread-safe: one context per statement runner.
#pragma once

#include <cstdint>
#include <vector>

#include "templatelib/core/attribute.h"
#include "templatelib/core/equation_engine.h"
#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

class tResultList;

// A column of a row and the text its field takes, as it is stored: an
// assignment already read (no quotes around it, no quote doubled).
struct tFieldValue {
  const char* column = nullptr;
  const char* value = nullptr;
};

struct tCurrentTable {
  tAttribute<char>* table = nullptr;
  tAttribute<char>* definition = nullptr;
  tAttribute<char>* type = nullptr;
  tAttribute<char>* contents = nullptr;

  void Clear() { table = definition = type = contents = nullptr; }
  bool IsSet() const { return table != nullptr; }
};

class tQueryContext {
 public:
  tQueryContext() = default;
  tQueryContext(const tQueryContext&) = delete;
  tQueryContext& operator=(const tQueryContext&) = delete;

  // Attaches the tree of a configuration source. `treeReplaced` (may be
  // null) is the source's flag that says its tree was replaced or a table
  // dropped since the table binding was made; setDatabaseTable reads and
  // clears it, DropTable sets it. Clears the table binding and currentRow.
  void AttachTree(tAttribute<char>* root, bool* treeReplaced);
  tAttribute<char>* Root() const { return root_; }

  // --- Tables ---
  // Creates table `name` with its definition, types and empty contents
  // (all New) under the root and makes it current. An existing table: kS_OK,
  // nothing changed. kE_POINTER for null arguments, kE_FAIL without a root
  // or when a part cannot be created.
  HResult CreateTable(const char* name, const char* columnList, const char* typeList);
  // Removes table `name` with its rows (destroyed in the background); a
  // missing table gives kS_OK. Clears the binding when it was current.
  HResult DropTable(const char* name);
  // Binds table `name` (cached while the same table is asked for and the
  // tree was not replaced). Creates a missing TableContents (New). kE_FAIL
  // when the table or one of its parts is missing.
  HResult setDatabaseTable(const char* name);

  // --- Rows ---
  // Prepares the where evaluator with the current table's columns and
  // `whereClause`; noWhere is set for the clause "1". 1 parsed, 0 rejected.
  int32_t PrepareWhere();
  // The next row of the current table that satisfies the where clause (all
  // rows when noWhere), skipping Deleted rows unless includeDeleted. Before
  // the first call either ResetRowWalk(), or position the index with
  // FindFirst and pass useIndex. Null at the end.
  tAttribute<char>* NextMatchingRow(bool includeDeleted, bool useIndex);
  void ResetRowWalk();
  // Positions the scan of NextMatchingRow after PrepareWhere (or the
  // statement's own preparation): through the primary key index when the
  // where clause fixes a key column and the index yields exactly the rows a
  // scan would match (returns true; pass useIndex), else all rows.
  bool StartRowScan();
  // Applies an update's set list ("col = value, col2 = 'v,w'") to `row`:
  // ParseSetList, AssignedValue, then SetRowValue. An empty set list (or no
  // row) changes nothing. A failure leaves the row as it was.
  HResult ApplySetList(tAttribute<char>* row, const char* setList);
  // Reads the assignments of a set list against the current table's
  // columns (kept for AssignedValue). kS_OK; kE_FAIL for an assignment
  // without "=" or a column the table does not have; kE_INVALIDARG for a
  // value no field can hold (IsWritableField). The failure is reported.
  HResult ParseSetList(const char* setList);
  // Rows of empty fields with some set, without a set list: what
  // ParseSetList and AssignedEmptyRow make of "<column> = '<value>', ..."
  // (each value trimmed of white space as a read value is, a later field of
  // a column in place of an earlier), made straight from the values in two
  // steps: PlanRow finds where the columns go in the bound table (once for
  // a run of rows with the same columns), EmptyRowFrom makes each row.
  // Neither reports anything nor keeps assignments: false means that
  // ParseSetList or AssignedEmptyRow would fail (an unknown column, one
  // beyond the first `fieldCount`, a value no field can hold), that memory
  // ran out, or that there are more than kMostDirectFields fields; the set
  // list is then to be read as a statement.
  static constexpr size_t kMostDirectFields = 32;
  struct RowPlan {
    int32_t fieldCount = 0;  // fields of a row
    size_t count = 0;        // names planned
    // The names that set a field, by column: the name's place and its
    // column (of names of one column, the last).
    size_t used = 0;
    uint8_t place[kMostDirectFields] = {};
    int32_t column[kMostDirectFields] = {};
  };
  // Plans rows of `fieldCount` fields with the `count` columns `names` set.
  bool PlanRow(const char* const* names, size_t count, int32_t fieldCount, RowPlan& plan);
  // The row of `plan` with values[i] for names[i], into `value` (`length`
  // characters).
  static bool EmptyRowFrom(const RowPlan& plan, const char* const* values, tString& value, size_t& length);
  // The row value `text` becomes with the assignments of the last
  // ParseSetList. kE_FAIL (reported) when it lacks a field that is assigned.
  HResult AssignedValue(const char* text, tString& value);
  // The same for a row of `columns` empty fields (what AssignedValue gives
  // for such a text), without reading one.
  HResult AssignedEmptyRow(int32_t columns, tString& value);
  // Makes `value` the value of `row`: the old value becomes its previous
  // value, the row Edited and the table Modified, and the row's primary
  // key filings follow key fields that changed.
  HResult SetRowValue(tAttribute<char>* row, const char* value);
  // The primary key value fixed by the where clause: kS_OK with `key` and
  // (when not null) *termIndex, the where term it came from; kE_FAIL
  // without an index with key columns; kE_NOTIMPL for the clauses "", "1",
  // "0" or a wildcard clause; kE_UNEXPECTED when no key column that files
  // rows has an "=" term (logged).
  HResult GetPrimaryKeyValueInWhereEquation(tString& key, int32_t* termIndex = nullptr);

  // --- Result rows ---
  // Projects `row` by the select's column list into a new result row of
  // `results` (distinct and top honoured; stop set when top is reached).
  HResult AddResultRow(tAttribute<char>* row, bool& stop);

  // Formats a failure message into `message` and sends it to the debugger
  // output.
  void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // --- State (public: the engine reads and sets it) ---
  tCurrentTable table;
  tAttribute<char>* currentRow = nullptr;
  tSqlEquationEngine where;
  tString whereClause;
  bool noWhere = false;
  bool wherePrepared = false;
  tString queryText;
  tString message;
  bool errorFlag = false;

  tString columnList;            // the select's column tokens, comma separated
  tString columnSeparator{"|"};  // written between result columns
  bool distinctRows = false;
  int32_t topCount = 0;          // 0: no limit
  tResultList* results = nullptr;
  tString resultLine;            // projection buffer

 private:
  // One assignment of a set list: the column's position and the value
  // that goes into its field.
  struct Assignment {
    int32_t column = -1;
    tString name;
    tString value;
    size_t length = 0;  // of value
  };

  // The slot for the next assignment of a set list (assignments_ grows
  // when all are in use); null when out of memory.
  Assignment* NextAssignment();
  bool TakeTreeReplaced();
  // Whether a probe of the index for where term `term` finds every row a
  // scan would match.
  bool IndexProbeIsSound(int32_t term);

  tAttribute<char>* root_ = nullptr;
  bool* treeReplaced_ = nullptr;
  bool ownReplacedFlag_ = false;
  // Working texts, kept between calls so that they stop allocating.
  tString column_;
  tString key_;
  tString token_;
  tString field_;
  tString before_;
  tString probeKey_;
  std::vector<Assignment> assignments_;  // slots reused by later set lists
  size_t assignmentCount_ = 0;
  // AssignedValue's view of a row text: where each field starts, and which
  // assignment (or -1) gives it its new value.
  std::vector<const char*> fieldStarts_;
  std::vector<int32_t> assignedBy_;
  std::vector<size_t> order_;  // AssignedEmptyRow: assignments by column
  // The column positions of the last set lists, by place in the list, for
  // the definition `cachedColumnList_` of attribute `cachedDefinition_`.
  struct CachedColumn {
    tString name;
    size_t length = 0;  // of name
    int32_t index = -1;
  };
  void CacheColumn(size_t place, const char* name, size_t length, int32_t index);
  // kE_FAIL (reported, for the first in set-list order) when an assignment
  // of the last ParseSetList sets a field beyond a row of `fields` fields.
  HResult CheckAssignedFields(size_t fields);
  // Forgets the cached positions when `columns` is not the definition
  // they were found for.
  void SyncColumnCache(const char* columns);
  // The position of column `name` in `columns`, for place `place` of a set
  // list: the cached one when that place names the same column; else the
  // one cached for it at another place (a run of rows that alternates
  // between two field lists finds both there); else found and cached at
  // this place.
  int32_t ColumnAt(size_t place, const char* columns, const char* name);
  std::vector<CachedColumn> cachedColumns_;
  const tAttribute<char>* cachedDefinition_ = nullptr;
  tString cachedColumnList_;
};
