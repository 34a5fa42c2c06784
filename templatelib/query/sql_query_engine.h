// tSqlQueryEngine: runs statements of the table store's language against
// the tree that a tConfigSource holds in memory.
//
// Statements (keywords and clause keywords in any letter case; see
// statement_grammar.h for the exact grammar and its quirks):
//
//   select [top [N] ][distinct ]<cols> from <table>[ where <c>][ order by <col>]
//   update <table> set <set clause>[ where <c>][ suggestedRowId <key>]
//                                       change the matching rows, else add one
//   updat2 ...                          change the matching rows only
//   updat3 ...                          add a row only when none matches
//   delete <cols> from <table>[ where <c>]      mark whole rows Deleted
//   create table <name> (<col> <type>, ...)     an existing table is kept
//   drop table <name>
//   sort table <name> on <col>[,<col>...]       build the primary-key index
//   comment <anything>                          does nothing
//
// A set clause is either the whole row, `* = v1|v2|...` (values taken
// literally, normalised to the table's column count), or assignments,
// `Col = value, Col2 = 'quoted, value'`. `System.TableDefinition = a|b` and
// `System.TableType = ...` replace the table's schema.
//
// An update reads and checks its new values before it changes anything: an
// assignment without "=", a column the table lacks, or a matching row that
// lacks an assigned field fails the whole statement, and no row is changed
// or added. Nothing the configuration file cannot hold enters the tree
// (attribute.h, IsWritable...): a line break in a value, '|' inside one
// field, a row key that is not one word or begins with a brace; such a
// statement fails with kE_INVALIDARG and changes nothing.
//
// A primary key index (sort) only narrows the rows a statement visits:
// through it a select, update or delete finds the same rows, in the same
// order, as a scan (primary_key.h).
//
// Where clauses go to the where evaluator (conditions on the table's
// columns joined by && and ||), except these forms, recognised by a
// case-insensitive search of the clause:
//   System.RowNumber = <key>    the one row with that key (select, update, delete)
//   System.RowState = <letter>  U(nchanged) N(ew) E(dited) D(eleted) A(ny)
//                               (select; delete removes those rows at once)
//   System.ErrorState = <n> / != <n>   (select; delete answers kE_NOTIMPL)
//   1 / 0                       every row / no row
//
// Row life: an update adds rows New and marks changed rows Edited (keeping
// the text before the change); a delete marks rows Deleted, which selects,
// updates and deletes then skip. Commit() removes the Deleted rows and marks
// every other row of each changed table Unchanged; the caller then saves
// the source. The statement "commit" is rejected: commit with Commit().
//
// Results: a select fills the result list (the caller's, or the engine's
// own) with one text row per table row, the selected columns joined by
// "|", and leaves the list's walk at its first row. Status codes:
//   kS_OK        success
//   kS_FALSE     a select found no rows
//   kE_POINTER   no statement text
//   kE_INVALIDARG an empty statement text; a text the configuration file
//                cannot hold
//   kE_FAIL      every other failure: no loaded tree, an unknown first
//                word or "commit", a statement that does not parse, an
//                unknown table, an unparseable where clause, an update
//                whose assignments cannot be applied, ...
//   kE_NOTIMPL   delete by System.ErrorState
// Failures are also described on the debugger output channel (DebugPrint),
// one line each, quoting the statement.
//
// Typical use (the configuration generator):
//   tConfigSource<char> source;
//   source.LoadAttributesFromFile(path);
//   tSqlQueryEngine engine;
//   engine.SetConfigSource(&source);
//   engine.ExecuteQuery("updat3 Users set User = 'me' where User = 'me'");
//   engine.ExecuteQuery("delete * from Parameters where Source = 'XPlane'");
//   engine.Commit();
//   source.SaveAttributesToFile(nullptr);
//
// Thread-safety: an engine is used by one thread at a time and takes no
// lock; so is the source it is attached to. Only the making of new row keys
// (new_row_key.h) and a count of dropped tables (so that every engine
// forgets a table binding that a drop may have made stale) are shared by
// the whole process.
// The engine never owns the source; the source must outlive its use here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "templatelib/core/attribute.h"
#include "templatelib/core/query_context.h"
#include "templatelib/core/query_string.h"
#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"
#include "templatelib/query/statement_grammar.h"
#include "templatelib/store/config_source.h"

// A run of rows with the same columns for tSqlQueryEngine::TryAddRow: table
// `table` and the `count` columns `columns` (copied). The engine finds
// where the columns go once, and again only when the table's columns
// change, instead of for every row.
// Thread-safety: as the engine it is used with (one at a time).
class tPreparedRow {
 public:
  tPreparedRow(const char* table, const char* const* columns, size_t count);
  tPreparedRow(const tPreparedRow&) = delete;
  tPreparedRow& operator=(const tPreparedRow&) = delete;
  const char* Table() const { return table_.c_str(); }
  size_t Count() const { return names_.size(); }

 private:
  friend class tSqlQueryEngine;
  std::string table_;
  std::vector<std::string> columns_;
  std::vector<const char*> names_;  // into columns_
  bool planned_ = false;
  tString plannedFor_;  // the column list the plan was made for
  tQueryContext::RowPlan plan_;
};

class tSqlQueryEngine {
 public:
  // What the executor step of ExecuteQuery runs after the parse.
  enum class StatementKind { kNone, kSelect, kUpdate, kDelete, kCreate, kComment };

  // Attached to the process-wide default source (tConfigSource::Default),
  // with its own empty result list. Creates AttributePool when needed.
  tSqlQueryEngine();
  ~tSqlQueryEngine();
  tSqlQueryEngine(const tSqlQueryEngine&) = delete;
  tSqlQueryEngine& operator=(const tSqlQueryEngine&) = delete;

  // Attaches the engine to `source` (null: the process-wide default
  // source) and forgets every binding to the tree held before. kS_OK.
  HResult SetConfigSource(tConfigSource<char>* source);
  tConfigSource<char>* ConfigSource() const { return source_; }

  // Runs one statement. `results` is the caller's result list, or null for
  // the engine's own (OwnResults); it is emptied first and, after a
  // select, holds the selected rows. After a sort or drop statement the
  // result is that statement's own status. See the status codes above.
  HResult ExecuteQuery(const char* text, tResultList* results = nullptr);

  // Adds a row to table `table` with the fields of `fields` set and every
  // other field empty, under a new key: the row that the statement
  // "update <table> set <column> = '<value>', ... where 0" adds, each value
  // given as that statement's reading would leave it (no quotes, no quote
  // doubled; white space at its ends is dropped the same way). Nothing is
  // parsed, so a run of such rows costs far less than their statements.
  // True with the status in `result` when it ran; false, with nothing
  // changed and nothing reported, when the statement would fail or report
  // something (no tree, no such table or column, a value the file cannot
  // hold): the caller then runs the statement itself, which says why. It
  // leaves the engine as that statement would, except Clauses() and the
  // text that messages quote, which keep the last statement's.
  bool TryAddRow(const char* table, const tFieldValue* fields, size_t count, HResult& result);
  // The same for a row of `prepared`: values[i] is the value of its column
  // i (prepared.Count() values).
  bool TryAddRow(tPreparedRow& prepared, const char* const* values, HResult& result);

  // Makes the changes of every Modified table final: Deleted rows are
  // removed (and dropped from the primary-key index), all other rows
  // become Unchanged, the tables no longer Modified. kS_OK; kE_FAIL when no
  // tree is loaded or a table failed to commit (the others are still
  // committed). Does not save: the caller saves the source.
  HResult Commit();

  // The engine's own result list (the one ExecuteQuery fills when it is
  // given none).
  tResultList& OwnResults() { return ownResults_; }
  // The key of the row the last update added (empty before any).
  const tString& NewRowKeyText() const { return newRowKeyText_; }
  // Whether the last statement ended with its error flag set.
  bool ErrorFlag() const { return ctx_.errorFlag; }
  // The kind of the last statement and its clauses as parsed.
  StatementKind Kind() const { return statementKind_; }
  const tStatementClauses& Clauses() const { return clauses_; }

  // Binds table `name` (as statements do; the one-table cache is used
  // unless the source reports a changed tree). kS_OK or kE_FAIL.
  HResult setDatabaseTable(const char* name);

 private:
  using Row = tAttribute<char>;

  HResult parseStatement(const char* text);
  HResult parseAndExecuteDropStatement(const char* text);
  HResult parseAndExecuteSortStatement(const char* text);
  HResult handleSelectStatement();
  HResult handleUpdateStatement();
  HResult handleDeleteStatement();
  HResult handleCreateStatement();
  // Commits the rows of one Table attribute of the root.
  HResult commitTable(Row* table);

  // Select forms.
  HResult SelectSchemaText(const Row* attribute);
  HResult SelectByRowNumber();
  HResult SelectByRowState();
  HResult SelectByErrorState();
  HResult SelectFromArchive();
  HResult SelectGeneral();
  void OrderResults();

  // Update steps. The new values (rowValues_, or the parsed assignments)
  // are read before any row changes.
  HResult ReadNewValues(bool wholeRow);
  HResult UpdateByRowNumber(bool wholeRow);
  HResult ReplaceSchemaText(Row* attribute);
  // Adds a row with a suggested or made-up key: the row values, or empty
  // fields with the assignments.
  HResult AddRow(bool wholeRow);
  // Adds the row newRowKeyText_ with `value` (normalised to the column
  // count) and files it in the index. kE_INVALIDARG for a key that the
  // configuration file cannot hold.
  // `normalised`: the value has the column count already.
  HResult InsertRow(std::string_view value, bool normalised = false);
  // TryAddRow's steps: bind `table` and give its field count (false when
  // there is no tree or no such table), then add the row valueText_ (of
  // `length` characters) as its statement would.
  bool BindForNewRow(const char* table, int32_t& fieldCount);
  void AddNewRow(size_t length, HResult& result, bool& ran);

  // The row with key `key` of the bound table: through the primary-key
  // index when the where clause yields its value, else by a search of the
  // rows. Null when there is none.
  Row* FindRowByKey(const char* key);
  // The rows the where clause matches (Deleted rows never), into matched_.
  HResult CollectMatchingRows();
  // Files every row of the bound table (all states) in its index, which
  // has bins and a key column list; reports items that name no column
  // when asked to. *largestPlace (may be null): the largest place reported.
  void FileAllRows(bool reportUnknownColumns, int32_t* largestPlace);
  // Binds `table` (a Table attribute of the root) without the cache.
  HResult BindTableAttribute(Row* table);
  // Forgets the table binding and the current row when the source's tree
  // changed or the source reports a change.
  void SyncWithSource();

  tConfigSource<char>* source_ = nullptr;
  tQueryContext ctx_;
  bool treeReplaced_ = true;  // the context's copy of the source's report
  uint64_t tablesDroppedSeen_ = 0;  // tables dropped in the process when last bound
  tResultList ownResults_;

  StatementKind statementKind_ = StatementKind::kNone;
  tStatementClauses clauses_;
  bool updateOnly_ = false;
  bool insertOnly_ = false;
  int32_t orderByIndex_ = 0;
  tString newRowKeyText_;
  // Scratch texts, kept between statements so they stop allocating.
  tString schemaName_;
  tString schemaColumns_;
  tString schemaTypes_;
  tString keyText_;
  tString valueText_;
  tString column_;
  tString rowValues_;
  tQueryContext::RowPlan rowPlan_;  // TryAddRow's without a tPreparedRow
  std::vector<Row*> matched_;
  std::vector<tString> newValues_;
};
