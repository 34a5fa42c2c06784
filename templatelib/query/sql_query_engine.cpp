/*
 * Runs the SQL-like statements of the table store on the configuration tree of a config source.
 * ExecuteQuery copies the statement, attaches the source's root, picks the result list, then
 * parseStatement fills clauses_ (or the schema texts) by the first keyword and a handler acts on
 * the table bound in ctx_. Sort and drop do their work during parsing. Updates and deletes only
 * mark rows and tables, and Commit later settles those marks. TryAddRow adds one row without any
 * statement text. The engine's scratch strings, matched_ and treeReplaced_ are shared by all
 * handlers, so an engine runs one statement at a time.
 */
#include "templatelib/query/sql_query_engine.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "templatelib/core/debug_print.h"
#include "templatelib/core/hash.h"
#include "templatelib/core/primary_key.h"
#include "templatelib/query/new_row_key.h"
#include "templatelib/store/zball.h"

namespace {

using Row = tAttribute<char>;

// Counts the tables dropped by any engine of the process. An engine that
// sees the count change looks its table up afresh: the table it had bound
// may be gone, whichever engine dropped it.
std::atomic<uint64_t> g_tablesDropped{0};

// The most new row texts an engine keeps allocated between updates.
constexpr size_t kKeptNewValues = 256;


// FindNoCase gives null for an empty text, so an empty column list or where clause never contains
// anything, not even an empty pattern.
inline bool Contains(const tString& text, const char* pattern) {
  return FindNoCase(text.c_str(), pattern) != nullptr;
}

// Position (from 0) of `item` among the ","-separated items of `list`,
// compared without regard to case as whole items; the number of items
// when it is not there.
int32_t FindListItem(const char* list, const char* item) {
  const int32_t at = FindItemNoCase(list, item, ',');
  if (at >= 0) return at;
  // When the item is absent, the result is one more than the number of commas, which is one past
  // the last position: "a,b,c" gives 3 and "" gives 1.
  int32_t items = 1;
  for (const char* p = list; *p != '\0'; ++p) items += *p == ',';
  return items;
}

// The row state named by the first letter of `text`; false for a letter
// that names none.
bool StateFromLetter(const char* text, uint32_t& state) {
  // Only the first letter counts, so "D", "deleted" and "Dx" all give kStateDeleted. An empty text
  // reads '\0' and gives false.
  switch (UpperAscii(text[0])) {
    case 'D': state = kStateDeleted; return true;
    case 'E': state = kStateEdited; return true;
    case 'U': state = kStateUnchanged; return true;
    case 'N': state = kStateNew; return true;
    case 'A': state = kStateAny; return true;
    default: return false;
  }
}

}  // namespace

// The working strings are reserved once here. Their capacity never shrinks, so ordinary statements
// do not reallocate. SetConfigSource(nullptr) selects the default source and sets treeReplaced_.
tSqlQueryEngine::tSqlQueryEngine() {
  EnsureAttributePool();
  ctx_.queryText.Reserve(2000);
  ctx_.columnList.Reserve(2000);
  ctx_.whereClause.Reserve(2000);
  clauses_.suggestedRowId.Reserve(100);
  newRowKeyText_.Reserve(80);
  ownResults_.defaultRowCapacity = 2000;
  SetConfigSource(nullptr);
}

// ctx_.results may point at a caller's list. The pointer is only dropped here and the list is not
// cleared.
tSqlQueryEngine::~tSqlQueryEngine() { ctx_.results = nullptr; }

// A null source means the process-wide default. Detaching the tree and setting treeReplaced_ makes
// the next statement attach the source's root and look its table up afresh.
HResult tSqlQueryEngine::SetConfigSource(tConfigSource<char>* source) {
  source_ = source != nullptr ? source : &tConfigSource<char>::Default();
  ctx_.queryText.Clear();
  ctx_.columnSeparator.Assign("|");
  ctx_.errorFlag = false;
  ctx_.AttachTree(nullptr, &treeReplaced_);
  ctx_.noWhere = false;
  treeReplaced_ = true;
  return kS_OK;
}

// Either signal sets treeReplaced_, the flag whose address ctx_ got in AttachTree, so that the
// next setDatabaseTable does not reuse the table it had bound. The source's flag is cleared when
// it is taken over. The dropped-table count is compared with the last value this engine saw.
void tSqlQueryEngine::SyncWithSource() {
  if (source_ != nullptr && source_->TreeReplaced()) {
    source_->ClearTreeReplaced();
    treeReplaced_ = true;
  }
  // The acquire load pairs with the acq_rel increment in parseAndExecuteDropStatement.
  uint64_t dropped = g_tablesDropped.load(std::memory_order_acquire);
  if (dropped != tablesDroppedSeen_) {
    tablesDroppedSeen_ = dropped;
    treeReplaced_ = true;
  }
}

HResult tSqlQueryEngine::setDatabaseTable(const char* name) {
  // The sync comes first so that a table dropped by another engine is not used through a stale
  // binding.
  SyncWithSource();
  return ctx_.setDatabaseTable(name);
}

// --- Dispatch ---

HResult tSqlQueryEngine::ExecuteQuery(const char* text, tResultList* results) {
  // This flag is reset before the early returns, so no later code can rely on the previous
  // statement's equation.
  ctx_.wherePrepared = false;
  if (text == nullptr) return kE_POINTER;
  if (text[0] == '\0') return kE_INVALIDARG;
  ctx_.errorFlag = false;
  ctx_.columnSeparator.Assign("|");
  // The statement is copied first: the caller's text may live in the
  // result list that is emptied below.
  if (ctx_.queryText.Assign(text) != kS_OK) return kE_OUTOFMEMORY;

  Row* root = source_ != nullptr ? source_->Root() : nullptr;
  // Without a tree, the context is detached so that it keeps no pointer into a tree the source no
  // longer has.
  if (root == nullptr) {
    ctx_.AttachTree(nullptr, &treeReplaced_);
    ctx_.Report("tSqlQueryEngine: Query (%s) failed, database not loaded properly\n", ctx_.queryText.c_str());
    return kE_FAIL;
  }
  // The context is attached again only when the source's root has changed. Attaching keeps the
  // same flag pointer.
  if (ctx_.Root() != root) ctx_.AttachTree(root, &treeReplaced_);
  SyncWithSource();

  // Without a caller's list the engine's own list takes the results. Either list is emptied before
  // parsing, so a failing statement leaves it empty.
  ctx_.results = results != nullptr ? results : &ownResults_;
  ctx_.results->Clear();

  HResult hr = parseStatement(ctx_.queryText.c_str());
  // Every parse failure, an unrecognised keyword included, comes back as kE_FAIL.
  if (Failed(hr)) return kE_FAIL;
  switch (statementKind_) {
    case StatementKind::kSelect: return handleSelectStatement();
    case StatementKind::kUpdate: return handleUpdateStatement();
    case StatementKind::kDelete: return handleDeleteStatement();
    case StatementKind::kCreate: return handleCreateStatement();
    case StatementKind::kComment: return kS_OK;
    case StatementKind::kNone: break;
  }
  // Sort and drop did their work while being parsed.
  return hr;
}

HResult tSqlQueryEngine::parseStatement(const char* text) {
  // All three are reset on every parse, so a previous statement's update-only or insert-only mode
  // does not carry over.
  statementKind_ = StatementKind::kNone;
  updateOnly_ = false;
  insertOnly_ = false;
  switch (RecogniseKeyword(text)) {
    case StatementKeyword::kSelect:
      statementKind_ = StatementKind::kSelect;
      return ParseSelectStatement(text, clauses_);
    case StatementKeyword::kUpdat2:
      // With updateOnly_, handleUpdateStatement changes matching rows but never adds a row when
      // nothing matches.
      updateOnly_ = true;
      statementKind_ = StatementKind::kUpdate;
      return ParseUpdateStatement(text, clauses_);
    case StatementKeyword::kUpdat3:
      // With insertOnly_, matching rows are left as they are, and a row is added only when nothing
      // matches.
      insertOnly_ = true;
      statementKind_ = StatementKind::kUpdate;
      return ParseUpdateStatement(text, clauses_);
    case StatementKeyword::kUpdate:
      statementKind_ = StatementKind::kUpdate;
      return ParseUpdateStatement(text, clauses_);
    case StatementKeyword::kDelete:
      statementKind_ = StatementKind::kDelete;
      return ParseDeleteStatement(text, clauses_);
    case StatementKeyword::kCreate:
      statementKind_ = StatementKind::kCreate;
      return ParseCreateStatement(text, schemaName_, schemaColumns_, schemaTypes_);
    case StatementKeyword::kSort: return parseAndExecuteSortStatement(text);
    case StatementKeyword::kDrop: return parseAndExecuteDropStatement(text);
    case StatementKeyword::kComment:
      statementKind_ = StatementKind::kComment;
      return kS_OK;
    // A commit keyword is refused here with kE_INVALIDARG, which ExecuteQuery turns into kE_FAIL.
    // Committing happens only through Commit().
    case StatementKeyword::kCommit:  // committing is Commit()
    case StatementKeyword::kUnknown: break;
  }
  return kE_INVALIDARG;
}

// --- Shared row helpers ---

tSqlQueryEngine::Row* tSqlQueryEngine::FindRowByKey(const char* key) {
  Row* contents = ctx_.table.contents;
  // No bound contents means no row to find. This happens when no table has been bound yet.
  if (contents == nullptr) return nullptr;
  // Through the index when it files the rows under their keys (FindChild
  // uses it then), else by a search of the rows: the same row either way.
  return contents->FindChild(key, nullptr);
}

HResult tSqlQueryEngine::CollectMatchingRows() {
  // matched_ is emptied first, so on kE_OUTOFMEMORY the caller never sees a partial set.
  // NextMatchingRow is called with includeDeleted false, so rows already marked Deleted are not
  // taken.
  matched_.clear();
  const bool useIndex = ctx_.StartRowScan();
  try {
    while (Row* row = ctx_.NextMatchingRow(false, useIndex)) matched_.push_back(row);
  } catch (const std::bad_alloc&) {
    matched_.clear();
    return kE_OUTOFMEMORY;
  }
  return kS_OK;
}

// REQUIRES: a bound table whose contents have an index, because the index is dereferenced
// unchecked. The index key mode is decided first. It becomes kIndexKeyName when any key column is
// the row-number kind, and otherwise stays kIndexKeyNone. After that, each row's key text for each
// key column is filed.
void tSqlQueryEngine::FileAllRows(bool reportUnknownColumns, int32_t* largestPlace) {
  Row* contents = ctx_.table.contents;
  tHash* index = contents->index;
  const char* columns = ctx_.table.definition->value.c_str();
  const char* keyList = index->keyColumnList.c_str();
  contents->indexKeyMode = kIndexKeyNone;
  primarykey::ForEachKeyColumn(columns, keyList, [&](const primarykey::KeyColumn& column, const char*, size_t) {
    if (column.kind == primarykey::KeyColumn::kRowNumber) contents->indexKeyMode = kIndexKeyName;
  });
  // With no rows, only the key mode has changed.
  if (contents->children == nullptr) return;
  // Every row, Deleted ones too: they stay visible to selects of row states
  // and row keys until the commit, which takes them out of the index.
  Row::ChildIterator it(contents->children);
  while (Row* row = it.Next()) {
    primarykey::ForEachKeyColumn(columns, keyList, [&](const primarykey::KeyColumn& column, const char* item,
                                                       size_t length) {
      // A row whose key cannot be made for a column is skipped for that column. With
      // reportUnknownColumns, each such failure is reported with the column's item and sets
      // errorFlag.
      if (!primarykey::KeyOf(row, row->value.c_str(), column, valueText_)) {
        if (reportUnknownColumns) {
          column_.Clear();
          // The item is not terminated at `length`, so only that many bytes are copied.
          column_.Append(item, static_cast<int32_t>(length));
          ctx_.Report("tSqlQueryEngine: Query (%s) failed, unknown column token (%s) in query\n",
                      ctx_.queryText.c_str(), column_.c_str());
          ctx_.errorFlag = true;
        }
        return;
      }
      int32_t place = 0;
      // An index with no bins files nothing, and place stays 0. largestPlace keeps the largest
      // place returned, which the sort reports as the largest bin size.
      if (index->BinCount() > 0) index->Add(valueText_.c_str(), row, true, &place);
      if (largestPlace != nullptr && place > *largestPlace) *largestPlace = place;
    });
  }
}

HResult tSqlQueryEngine::BindTableAttribute(Row* table) {
  // The binding is cleared first, so any failure leaves no table bound.
  ctx_.table.Clear();
  if (table == nullptr) return kE_FAIL;
  Row* definition = table->FindChild("TableDefinition", nullptr);
  // A count of 0 means the columns have not been counted yet. It is counted once and kept on the
  // definition.
  if (definition != nullptr && definition->count == 0) definition->count = CountColumns(definition->value.c_str());
  Row* contents = table->FindChild("TableContents", nullptr);
  // The contents child is created here even when the definition or type then turns out to be
  // missing and the bind fails.
  if (contents == nullptr) contents = Row::CreateChild(table, "TableContents", "");
  Row* type = table->FindChild("TableType", nullptr);
  if (definition == nullptr || contents == nullptr || type == nullptr) return kE_FAIL;
  ctx_.table.table = table;
  ctx_.table.definition = definition;
  ctx_.table.type = type;
  ctx_.table.contents = contents;
  return kS_OK;
}

// --- Select ---

HResult tSqlQueryEngine::handleSelectStatement() {
  // The parsed clauses are copied into the context, which the projection and where evaluation
  // read.
  ctx_.columnList.Assign(clauses_.columnList);
  ctx_.whereClause.Assign(clauses_.whereClause);
  ctx_.noWhere = clauses_.noWhere;
  ctx_.distinctRows = clauses_.distinctRows;
  ctx_.topCount = clauses_.topCount;

  if (Failed(setDatabaseTable(clauses_.tableName.c_str()))) {
    ctx_.Report("tSqlQueryEngine: Query (%s) failed, unknown 'From' table (%s)\n", ctx_.queryText.c_str(),
                clauses_.tableName.c_str());
    ctx_.errorFlag = true;
    return kE_FAIL;
  }
  ctx_.errorFlag = true;  // until a form succeeds

  // The order of the tests decides the form. The column list is tested before the where clause, so
  // "select System.TableDefinition from T where System.RowNumber=5" returns the definition text.
  HResult hr;
  if (Contains(clauses_.columnList, kSystemTableDefinition)) {
    hr = SelectSchemaText(ctx_.table.definition);
  } else if (Contains(clauses_.columnList, kSystemTableType)) {
    hr = SelectSchemaText(ctx_.table.type);
  } else if (Contains(clauses_.whereClause, kSystemRowNumber)) {
    hr = SelectByRowNumber();
  } else if (Contains(clauses_.whereClause, kSystemRowState)) {
    hr = SelectByRowState();
  } else if (Contains(clauses_.whereClause, kSystemErrorState)) {
    hr = SelectByErrorState();
  } else if (EqualsTrimmedNoCase(clauses_.tableName.c_str(), "zBall") &&
             EqualsTrimmedNoCase(clauses_.columnList.c_str(), "FullFileName")) {
    hr = SelectFromArchive();
  } else if (std::strcmp(clauses_.whereClause.c_str(), "0") == 0) {
    ctx_.results->Clear();
    hr = kS_OK;
  } else {
    hr = SelectGeneral();
  }
  // The walk position is rewound for the caller whatever the form returned.
  ctx_.results->ResetWalk();
  return hr;
}

HResult tSqlQueryEngine::SelectSchemaText(const Row* attribute) {
  // An attribute without a buffer fails. An empty value, by contrast, succeeds with one empty row.
  if (attribute == nullptr || attribute->value.Buffer() == nullptr) return kE_FAIL;
  if (ctx_.results->AddTextRow(attribute->value.c_str()) != kS_OK) return kE_FAIL;
  ctx_.errorFlag = false;
  return kS_OK;
}

HResult tSqlQueryEngine::SelectByRowNumber() {
  // The row key is the text after '=' in the where clause. The stop flag is ignored because
  // exactly one row is added.
  if (!TextAfterEquals(clauses_.whereClause.c_str(), keyText_)) return kE_FAIL;
  Row* row = FindRowByKey(keyText_.c_str());
  if (row == nullptr) {
    ctx_.Report(
        "tSqlQueryEngine::handleSelectStatement, select statement using System.RowNumber failed to find the row, "
        "possible problem???\n");
    return kE_FAIL;
  }
  ctx_.currentRow = row;
  bool stop = false;
  if (ctx_.AddResultRow(row, stop) != kS_OK) {
    ctx_.Report("tSqlQueryEngine::handleSelectStatement, select statement failed to add row to results!!\n");
    return kE_FAIL;
  }
  return kS_OK;
}

HResult tSqlQueryEngine::SelectByRowState() {
  if (!TextAfterEquals(clauses_.whereClause.c_str(), valueText_)) return kE_FAIL;
  // "A" gives kStateAny, which takes every row, Deleted ones included. A letter that names no
  // state fails before any row is added.
  uint32_t state = kStateAny;
  if (!StateFromLetter(valueText_.c_str(), state)) return kE_FAIL;
  Row* contents = ctx_.table.contents;
  Row::ChildIterator it(contents->children);
  while (Row* row = it.Next()) {
    if (state != kStateAny && row->state != state) continue;
    ctx_.currentRow = row;
    bool stop = false;
    // The first row that cannot be added ends the select with kE_FAIL, and the rows added before
    // it stay in the results.
    if (ctx_.AddResultRow(row, stop) != kS_OK) return kE_FAIL;
  }
  return kS_OK;
}

HResult tSqlQueryEngine::SelectByErrorState() {
  const char* where = clauses_.whereClause.c_str();
  // "!=" is searched before '=' because it contains '='. In "x != 3" the first '=' would otherwise
  // leave "3" with a leading '='.
  const char* notEqual = std::strstr(where, "!=");
  const char* number = nullptr;
  if (notEqual != nullptr) {
    number = notEqual + 2;
  } else {
    const char* equals = std::strchr(where, '=');
    if (equals == nullptr) return kE_FAIL;
    number = equals + 1;
  }
  valueText_.Assign(number);
  TrimString(valueText_);
  int32_t wanted = tSqlEquationEngine::Atol32(valueText_.c_str());
  Row::ChildIterator it(ctx_.table.contents->children);
  while (Row* row = it.Next()) {
    // Each row's count field is compared with the number. For "= 3" a row is skipped when its
    // count differs from 3 (false == false). For "!= 3" a row is skipped when its count is 3 (true
    // == true).
    if ((row->count == wanted) == (notEqual != nullptr)) continue;
    ctx_.currentRow = row;
    bool stop = false;
    if (ctx_.AddResultRow(row, stop) != kS_OK) return kE_FAIL;
  }
  return kS_OK;
}

HResult tSqlQueryEngine::SelectFromArchive() {
  const char* where = clauses_.whereClause.c_str();
  const char* equals = std::strchr(where, '=');
  // The file name lies between the first quote after '=' and the last quote after that. Without a
  // closing quote it runs to the end: "FullFileName = 'a.txt'" gives "a.txt".
  const char* quote = equals != nullptr ? std::strchr(equals, '\'') : nullptr;
  if (quote == nullptr) return kE_FAIL;
  const char* start = quote + 1;
  const char* end = std::strrchr(start, '\'');
  if (end == nullptr) end = start + std::strlen(start);
  CopyStringSlice(valueText_, start, end);
  TrimString(valueText_);

  tString extracted;
  // Assign("") gives the string a buffer, so the row below holds "" when nothing is extracted.
  extracted.Assign("");
  {
    // The archive is opened from the default source's path, whichever source this engine uses. The
    // block ends the archive object's life before the result row is added.
    tZBall archive(tConfigSource<char>::Default().Path().c_str());
    if (archive.HasComponent() && archive.UnzipMiscToTemp(valueText_.c_str(), extracted) != kS_OK) {
      extracted.Clear();
    }
  }
  // One row is always added. It is empty when the archive has no component or the extraction
  // failed, and the result is still kS_OK.
  if (ctx_.results->AddTextRow(extracted.c_str()) != kS_OK) return kE_FAIL;
  ctx_.errorFlag = false;
  return kS_OK;
}

HResult tSqlQueryEngine::SelectGeneral() {
  // The columns and types are set before the equation, which refers to them.
  ctx_.where.SetColumns(ctx_.table.definition->value.c_str(), ctx_.table.type->value.c_str());
  if (!ctx_.noWhere) {
    if (ctx_.whereClause.Empty() || ctx_.where.setEquation(ctx_.whereClause.c_str()) != 1) {
      ctx_.Report("tSqlQueryEngine: Query (%s) failed, illegal where clause (%s)\n", ctx_.queryText.c_str(),
                  ctx_.whereClause.c_str());
      ctx_.errorFlag = true;
      return kE_FAIL;
    }
  }
  ctx_.wherePrepared = true;
  // Deleted rows take part only when the column list names the row state column.
  bool includeDeleted = Contains(clauses_.columnList, kSystemRowState);
  ctx_.errorFlag = false;

  // A row whose projection fails is left out; any such failure fails the
  // select (the projection itself only remembers the latest row's).
  bool projectionFailed = false;
  bool useIndex = ctx_.StartRowScan();
  while (Row* row = ctx_.NextMatchingRow(includeDeleted, useIndex)) {
    ctx_.currentRow = row;
    bool stop = false;
    // AddResultRow's own result is not checked here. Its failure shows in errorFlag, and `stop`
    // ends the walk early.
    ctx_.AddResultRow(row, stop);
    projectionFailed = projectionFailed || ctx_.errorFlag;
    if (stop) break;
  }
  ctx_.errorFlag = projectionFailed;

  // The results are ordered even when a row failed, before the failure is returned.
  if (clauses_.hasOrderBy) OrderResults();
  if (ctx_.errorFlag) return kE_FAIL;
  // kS_FALSE reports a select that succeeded but gave no rows.
  return ctx_.results->Count() == 0 ? kS_FALSE : kS_OK;
}

void tSqlQueryEngine::OrderResults() {
  const char* columns = ctx_.table.definition->value.c_str();
  const char* column = clauses_.orderByColumn.c_str();
  if (std::strcmp(clauses_.columnList.c_str(), "*") == 0) {
    // With "*", the sort position is the column's place in the table, or the column count (one
    // past the last) when the column is unknown. With a named list, it is the place in that list,
    // or the list's item count.
    int32_t index = FindColumnIndex(columns, column);
    orderByIndex_ = index >= 0 ? index : CountColumns(columns);
  } else {
    orderByIndex_ = FindListItem(clauses_.columnList.c_str(), column);
  }
  bool numeric = false;
  // The column's type is the field at the same place in TableType. It is numeric unless it begins
  // with "ST" in any case, so "String" sorts as text and "Int" as numbers. An unknown column or
  // empty type leaves `numeric` false, which sorts as text.
  int32_t at = FindColumnIndex(columns, column);
  if (at >= 0 && GetField(ctx_.table.type->value.c_str(), static_cast<uint32_t>(at), '|', valueText_) == kS_OK &&
      !valueText_.Empty()) {
    const char* type = valueText_.c_str();
    numeric = !(UpperAscii(type[0]) == 'S' && UpperAscii(type[1]) == 'T');
  }
  SortResults(*ctx_.results, static_cast<uint32_t>(orderByIndex_), numeric);
}

// --- Update ---

HResult tSqlQueryEngine::handleUpdateStatement() {
  if (Failed(setDatabaseTable(clauses_.updateTable.c_str()))) return kE_FAIL;
  ctx_.whereClause.Assign(clauses_.whereClause);
  const char* setList = clauses_.setList.c_str();
  const char* equals = std::strchr(setList, '=');
  if (equals == nullptr) return kE_FAIL;
  // A set list that starts with '*' replaces whole rows. Its values are everything after the first
  // '='.
  bool wholeRow = setList[0] == '*';
  // The row values of a whole-row set list ("* = v1|v2|..."); assignments
  // have none.
  if (wholeRow) {
    rowValues_.Assign(equals + 1);
    TrimString(rowValues_);
  }
  const char* where = ctx_.whereClause.c_str();
  // A where clause of exactly "1" matches every row without an equation.
  ctx_.noWhere = std::strcmp(where, "1") == 0;

  // The row-number form is tried before the schema forms and the equation.
  if (where[0] != '\0' && FindNoCase(where, kSystemRowNumber) != nullptr) return UpdateByRowNumber(wholeRow);
  // (Both names begin with "System.Table": a set list without that text
  // names neither.)
  if (FindNoCase(setList, "System.Table") != nullptr) {
    if (FindNoCase(setList, kSystemTableDefinition) != nullptr) return ReplaceSchemaText(ctx_.table.definition);
    if (FindNoCase(setList, kSystemTableType) != nullptr) return ReplaceSchemaText(ctx_.table.type);
  }

  // The new values are read and checked before anything changes: a
  // statement that cannot store them changes nothing.
  HResult hr = ReadNewValues(wholeRow);
  if (hr != kS_OK) return hr;

  bool matchNothing = std::strcmp(where, "0") == 0;
  // Where "0" matches nothing. A whole-row set list adds its row at once. Assignments skip the
  // equation and reach AddRow below, unless updateOnly_ is set.
  if (matchNothing) {
    if (wholeRow) return AddRow(true);
    ctx_.noWhere = true;
  } else {
    // (An update that matches nothing evaluates no where clause.)
    ctx_.where.SetColumns(ctx_.table.definition->value.c_str(), ctx_.table.type->value.c_str());
  }
  // An empty where clause or an equation that does not parse to 1 is refused before any row
  // changes.
  if (!ctx_.noWhere && (where[0] == '\0' || ctx_.where.setEquation(where) != 1)) {
    ctx_.Report("tSqlQueryEngine: Query (%s) failed, illegal where clause (%s)\n", ctx_.queryText.c_str(), where);
    return kE_FAIL;
  }
  ctx_.wherePrepared = true;

  if (!matchNothing) {
    // The matching rows are taken first and changed afterwards, so that no
    // change can make a row be met twice (through the index) or be left
    // half done.
    hr = CollectMatchingRows();
    if (hr != kS_OK) return hr;
    if (!matched_.empty()) {
      // With insertOnly_, matches leave every row as it was.
      if (insertOnly_) return kS_OK;
      if (wholeRow) {
        for (Row* row : matched_) {
          ctx_.currentRow = row;
          hr = ctx_.SetRowValue(row, rowValues_.c_str());
          if (hr != kS_OK) return hr;
        }
        return kS_OK;
      }
      // Every row must take the assignments before any row changes.
      try {
        // newValues_ only grows here, so the texts stay allocated for the next update up to
        // kKeptNewValues.
        if (newValues_.size() < matched_.size()) newValues_.resize(matched_.size());
      } catch (const std::bad_alloc&) {
        return kE_OUTOFMEMORY;
      }
      for (size_t i = 0; i < matched_.size(); ++i) {
        // Each row's new text is computed from its current text and the parsed set list. The first
        // row that cannot take them fails the statement before anything is written.
        hr = ctx_.AssignedValue(matched_[i]->value.c_str(), newValues_[i]);
        if (hr != kS_OK) return hr;
      }
      for (size_t i = 0; i < matched_.size(); ++i) {
        ctx_.currentRow = matched_[i];
        hr = ctx_.SetRowValue(matched_[i], newValues_[i].c_str());
        // The writing stops at the first failure and returns it. Rows written before it keep their
        // new values.
        if (hr != kS_OK) break;
      }
      // The texts of a large update are not kept for the next statement.
      if (newValues_.size() > kKeptNewValues) {
        newValues_.clear();
        newValues_.shrink_to_fit();
      }
      return hr;
    }
  }
  // Nothing matched: unless updateOnly_ is set, the update adds a row. For example, "update T set
  // a=1 where b=2" with no row b=2 adds a row whose field a is 1.
  if (updateOnly_) return kS_OK;
  return AddRow(wholeRow);
}

HResult tSqlQueryEngine::ReadNewValues(bool wholeRow) {
  // Assignments are parsed into ctx_ and checked there. Whole-row values are cut or padded to the
  // definition's column count and must not hold a line break.
  if (!wholeRow) return ctx_.ParseSetList(clauses_.setList.c_str());
  // The row values, normalised to the table's column count.
  NormaliseFieldCount(rowValues_, ctx_.table.definition->count);
  if (!IsWritableValue(rowValues_.c_str())) {
    ctx_.Report("tSqlQueryEngine: Query (%s) failed, a configuration file cannot hold the row values: they hold a "
                "line break\n",
                ctx_.queryText.c_str());
    return kE_INVALIDARG;
  }
  return kS_OK;
}

HResult tSqlQueryEngine::UpdateByRowNumber(bool wholeRow) {
  if (!TextAfterEquals(ctx_.whereClause.c_str(), keyText_)) return kE_FAIL;
  Row* row = FindRowByKey(keyText_.c_str());
  // Whole-row form: an existing row is replaced unless insertOnly_ is set. An absent row is added
  // under the key from the where clause unless updateOnly_ is set.
  if (wholeRow) {
    HResult hr = ReadNewValues(true);
    if (hr != kS_OK) return hr;
    if (row != nullptr) {
      if (!insertOnly_) {
        ctx_.currentRow = row;
        return ctx_.SetRowValue(row, rowValues_.c_str());
      }
      return kS_OK;
    }
    if (updateOnly_) return kS_OK;
    if (newRowKeyText_.Assign(keyText_) != kS_OK) return kE_OUTOFMEMORY;
    return InsertRow(rowValues_.c_str());
  }
  // Assignments need an existing row, because the new text is built from the row's current text
  // into valueText_.
  if (row == nullptr) {
    ctx_.Report(
        "tSqlQueryEngine::handleUpdateStatement, illegal statement using System.RowNumber and 'Set' option failed. "
        "Can only do this for an existing row. Need to fix!\n");
    return kE_FAIL;
  }
  HResult hr = ctx_.ParseSetList(clauses_.setList.c_str());
  if (hr == kS_OK) hr = ctx_.AssignedValue(row->value.c_str(), valueText_);
  if (hr != kS_OK) return hr;
  ctx_.currentRow = row;
  return ctx_.SetRowValue(row, valueText_.c_str());
}

HResult tSqlQueryEngine::ReplaceSchemaText(Row* attribute) {
  if (attribute == nullptr) return kE_FAIL;
  // The new text is everything after '=' in the set list, and it is checked for line breaks before
  // anything changes.
  if (!TextAfterEquals(clauses_.setList.c_str(), valueText_)) return kE_FAIL;
  if (!IsWritableValue(valueText_.c_str())) {
    ctx_.Report("tSqlQueryEngine: Query (%s) failed, a configuration file cannot hold the new %s: it holds a line "
                "break\n",
                ctx_.queryText.c_str(), attribute == ctx_.table.definition ? kSystemTableDefinition : kSystemTableType);
    return kE_INVALIDARG;
  }
  if (attribute->value.Assign(valueText_) != kS_OK) return kE_OUTOFMEMORY;
  if (attribute == ctx_.table.definition) {
    // New column names make the cached column count stale, and move the
    // key columns of an index: it is filed again.
    attribute->count = CountColumns(attribute->value.c_str());
    tHash* index = ctx_.table.contents->index;
    if (index != nullptr) {
      // The index keeps its bin count and is emptied by Setup. Then every row is filed again under
      // the new column positions, and no unknown column is reported.
      index->Setup(static_cast<uint32_t>(index->BinCount()));
      FileAllRows(/*reportUnknownColumns=*/false, nullptr);
    }
  }
  ctx_.errorFlag = false;
  // The attribute, and not the table, is marked Edited.
  attribute->state = kStateEdited;
  return kS_OK;
}

HResult tSqlQueryEngine::AddRow(bool wholeRow) {
  HResult hr;
  // A suggested row id is used once and then cleared, so the next added row gets a generated key.
  if (!clauses_.suggestedRowId.Empty()) {
    hr = newRowKeyText_.Assign(clauses_.suggestedRowId);
    clauses_.suggestedRowId.Clear();
  } else {
    hr = NewRowKey(newRowKeyText_);
  }
  if (hr != kS_OK) return hr;
  if (wholeRow) return InsertRow(rowValues_.c_str());
  // Empty fields, one per column, with the assignments applied. The
  // definition's kept column count (made when the table was bound, kept
  // when its columns change) is the one the new row is cut to as well.
  const int32_t kept = ctx_.table.definition->count;
  // A kept count of 0 means the columns are counted from the definition text, and InsertRow then
  // normalises the row.
  const int32_t columns = kept > 0 ? kept : CountColumns(ctx_.table.definition->value.c_str());
  hr = ctx_.AssignedEmptyRow(columns, valueText_);
  if (hr != kS_OK) return hr;
  // A row of the kept column count is already normalised to it.
  return InsertRow(valueText_.c_str(), /*normalised=*/kept > 0);
}

tPreparedRow::tPreparedRow(const char* table, const char* const* columns, size_t count)
    : table_(table != nullptr ? table : "") {
  columns_.reserve(count);
  for (size_t i = 0; i < count; ++i) columns_.emplace_back(columns[i] != nullptr ? columns[i] : "");
  names_.reserve(count);
  for (const std::string& column : columns_) names_.push_back(column.c_str());
}

bool tSqlQueryEngine::BindForNewRow(const char* table, int32_t& fieldCount) {
  // This follows ExecuteQuery's attach and sync without any statement text. The field count is at
  // least 1, even for a table whose definition counts no columns.
  ctx_.wherePrepared = false;
  Row* root = source_ != nullptr ? source_->Root() : nullptr;
  if (table == nullptr || root == nullptr) return false;
  if (ctx_.Root() != root) ctx_.AttachTree(root, &treeReplaced_);
  SyncWithSource();
  if (Failed(setDatabaseTable(table))) return false;
  const int32_t kept = ctx_.table.definition->count;
  const int32_t columns = kept > 0 ? kept : CountColumns(ctx_.table.definition->value.c_str());
  fieldCount = columns < 1 ? 1 : columns;
  return true;
}

void tSqlQueryEngine::AddNewRow(size_t length, HResult& result, bool& ran) {
  // From here on it is the statement's work, as its run would do it.
  ctx_.errorFlag = false;
  if (std::strcmp(ctx_.columnSeparator.c_str(), "|") != 0) ctx_.columnSeparator.Assign("|");
  ctx_.results = &ownResults_;
  ownResults_.Clear();
  statementKind_ = StatementKind::kUpdate;
  updateOnly_ = false;
  insertOnly_ = false;
  if (std::strcmp(ctx_.whereClause.c_str(), "0") != 0) ctx_.whereClause.Assign("0");
  ctx_.noWhere = true;
  ran = true;
  // After this point `ran` is true and `result` holds the outcome, except for a key that the file
  // cannot hold.
  result = NewRowKey(newRowKeyText_);
  if (result != kS_OK) return;
  // A key the file cannot hold is reported with the statement's text.
  if (!IsWritableName(newRowKeyText_.c_str())) {
    // With ran false, no row is inserted, although a key has been used up.
    ran = false;
    return;
  }
  // The row has the kept column count when there is one.
  result = InsertRow(std::string_view(valueText_.c_str(), length), /*normalised=*/ctx_.table.definition->count > 0);
}

bool tSqlQueryEngine::TryAddRow(const char* table, const tFieldValue* fields, size_t count, HResult& result) {
  int32_t fieldCount = 0;
  // The names and values are put into stack arrays, so more than kMostDirectFields fields, or
  // fields without an array, are refused at once.
  if ((count > 0 && fields == nullptr) || count > tQueryContext::kMostDirectFields) return false;
  if (!BindForNewRow(table, fieldCount)) return false;
  const char* names[tQueryContext::kMostDirectFields];
  const char* values[tQueryContext::kMostDirectFields];
  for (size_t i = 0; i < count; ++i) {
    names[i] = fields[i].column;
    values[i] = fields[i].value;
  }
  // A false result from planning or building means no row was added and `result` is not set.
  if (!ctx_.PlanRow(names, count, fieldCount, rowPlan_)) return false;
  size_t length = 0;
  if (!tQueryContext::EmptyRowFrom(rowPlan_, values, valueText_, length)) return false;
  bool ran = false;
  AddNewRow(length, result, ran);
  return ran;
}

bool tSqlQueryEngine::TryAddRow(tPreparedRow& prepared, const char* const* values, HResult& result) {
  int32_t fieldCount = 0;
  const size_t count = prepared.Count();
  if ((count > 0 && values == nullptr) || count > tQueryContext::kMostDirectFields) return false;
  if (!BindForNewRow(prepared.table_.c_str(), fieldCount)) return false;
  // The plan holds while the table has the columns it was made for.
  const char* columns = ctx_.table.definition->value.c_str();
  // The cached plan is used only while it is complete, the field count is the same and the
  // definition text is exactly the one it was made for. Otherwise it is made again.
  if (!prepared.planned_ || prepared.plan_.fieldCount != fieldCount ||
      std::strcmp(prepared.plannedFor_.c_str(), columns) != 0) {
    // The flag is cleared first, so a plan that fails half way is never taken as valid.
    prepared.planned_ = false;
    if (!ctx_.PlanRow(prepared.names_.data(), count, fieldCount, prepared.plan_)) return false;
    if (prepared.plannedFor_.Assign(columns) != kS_OK) return false;
    prepared.planned_ = true;
  }
  size_t length = 0;
  if (!tQueryContext::EmptyRowFrom(prepared.plan_, values, valueText_, length)) return false;
  bool ran = false;
  AddNewRow(length, result, ran);
  return ran;
}

HResult tSqlQueryEngine::InsertRow(std::string_view value, bool normalised) {
  const char* key = newRowKeyText_.c_str();
  // The key is checked for both the statement path and the direct path, before the tree changes.
  if (!IsWritableName(key)) {
    ctx_.Report("tSqlQueryEngine: Query (%s) failed, a configuration file cannot hold the row key (%s): a key is "
                "one word that does not begin with '{' or '}'\n",
                ctx_.queryText.c_str(), key);
    return kE_INVALIDARG;
  }
  // The row's texts go with the tree's own (a loaded tree keeps them).
  Row* root = ctx_.Root();
  Row* row = Row::CreateChild(ctx_.table.contents, key, value, root != nullptr ? root->texts : nullptr);
  if (row == nullptr) return kE_OUTOFMEMORY;
  // The row is cut or padded to the definition's kept count unless the caller built it with that
  // count.
  if (!normalised) NormaliseFieldCount(row->value, ctx_.table.definition->count);
  // The table is marked Modified so that Commit settles it.
  ctx_.table.table->state = kStateModified;
  ctx_.currentRow = row;
  tHash* index = ctx_.table.contents->index;
  // The row is filed only in an index with bins. An index without bins files nothing, as in
  // FileAllRows.
  if (index != nullptr && index->BinCount() > 0) {
    primarykey::FileRow(*index, ctx_.table.definition->value.c_str(), row, nullptr);
  }
  return kS_OK;
}

// --- Delete ---

HResult tSqlQueryEngine::handleDeleteStatement() {
  ctx_.whereClause.Assign(clauses_.whereClause);
  ctx_.noWhere = clauses_.noWhere;
  if (Failed(setDatabaseTable(clauses_.tableName.c_str()))) {
    ctx_.Report("tSqlQueryEngine: Query (%s) failed, unknown table (%s)\n", ctx_.queryText.c_str(),
                clauses_.tableName.c_str());
    ctx_.errorFlag = true;
    return kE_FAIL;
  }
  ctx_.where.SetColumns(ctx_.table.definition->value.c_str(), ctx_.table.type->value.c_str());
  const char* where = ctx_.whereClause.c_str();

  // The row-number form only marks the row Deleted. The row stays, and selects of row states can
  // still see it until Commit detaches it.
  if (FindNoCase(where, kSystemRowNumber) != nullptr) {
    if (!TextAfterEquals(where, keyText_)) return kE_FAIL;
    Row* row = FindRowByKey(keyText_.c_str());
    if (row == nullptr) {
      ctx_.Report(
          "tSqlQueryEngine::handleDeleteStatement, delete statement using System.RowNumber failed to find the row to "
          "delete!!!!, Why???\n");
      return kE_FAIL;
    }
    ctx_.table.table->state = kStateModified;
    row->state = kStateDeleted;
    return kS_OK;
  }

  if (FindNoCase(where, kSystemRowState) != nullptr) {
    if (!TextAfterEquals(where, valueText_)) return kE_FAIL;
    // D, E, N or A; any other letter (U included) means Unchanged.
    uint32_t state = kStateUnchanged;
    // An unknown letter means Unchanged, and "A" passes kStateAny to the removal.
    if (!StateFromLetter(valueText_.c_str(), state)) state = kStateUnchanged;
    ctx_.table.table->state = kStateModified;
    // Removing a row also removes its entries from the primary-key index.
    ctx_.currentRow = nullptr;
    return ctx_.table.contents->RemoveChildrenByState(state) == kS_OK ? kS_OK : kE_FAIL;
  }

  // Deleting by error state is not done. The table and its rows are left unchanged.
  if (FindNoCase(where, kSystemErrorState) != nullptr) return kE_NOTIMPL;

  if (!ctx_.noWhere && (where[0] == '\0' || ctx_.where.setEquation(where) != 1)) {
    ctx_.Report("tSqlQueryEngine: Query (%s) failed, illegal where clause (%s)\n", ctx_.queryText.c_str(), where);
    ctx_.errorFlag = true;
    return kE_FAIL;
  }
  ctx_.wherePrepared = true;
  ctx_.errorFlag = false;
  ctx_.results->Clear();
  bool useIndex = ctx_.StartRowScan();
  // Each match is marked Deleted. The table becomes Modified only when at least one row matched.
  while (Row* row = ctx_.NextMatchingRow(false, useIndex)) {
    ctx_.currentRow = row;
    row->state = kStateDeleted;
    ctx_.table.table->state = kStateModified;
  }
  return kS_OK;
}

// --- Create, drop, sort ---

HResult tSqlQueryEngine::handleCreateStatement() {
  // The three texts are checked before any table is made, so a refused create changes nothing.
  if (!IsWritableValue(schemaName_.c_str()) || !IsWritableValue(schemaColumns_.c_str()) ||
      !IsWritableValue(schemaTypes_.c_str())) {
    ctx_.Report("tSqlQueryEngine: Query (%s) failed, a configuration file cannot hold the table's name, column names "
                "or column types: they hold a line break\n",
                ctx_.queryText.c_str());
    return kE_INVALIDARG;
  }
  return ctx_.CreateTable(schemaName_.c_str(), schemaColumns_.c_str(), schemaTypes_.c_str());
}

HResult tSqlQueryEngine::parseAndExecuteDropStatement(const char* text) {
  HResult hr = ParseDropStatement(text, schemaName_);
  if (hr != kS_OK) return hr;
  // The flag is cleared so that only a change made by this DropTable, through ctx_'s pointer to
  // it, is seen. An earlier pending replacement is kept by the OR below.
  bool replacedBefore = treeReplaced_;
  treeReplaced_ = false;
  hr = ctx_.DropTable(schemaName_.c_str());
  if (treeReplaced_) {
    // A table went: every engine (this one's next statement included) and
    // every other user of the source looks its table up afresh.
    g_tablesDropped.fetch_add(1, std::memory_order_acq_rel);
    if (source_ != nullptr) source_->SetTreeReplaced();
  }
  treeReplaced_ = treeReplaced_ || replacedBefore;
  return hr;
}

HResult tSqlQueryEngine::parseAndExecuteSortStatement(const char* text) {
  HResult hr = ParseSortStatement(text, schemaName_, schemaColumns_);
  if (hr != kS_OK) return hr;
  const char* tableName = schemaName_.c_str();
  const char* keyList = schemaColumns_.c_str();
  if (ctx_.Root() == nullptr || Failed(setDatabaseTable(tableName))) {
    ctx_.Report("tSqlQueryEngine: Query (%s) failed, invalid table (%s) for sort statement\n", ctx_.queryText.c_str(),
                tableName);
    ctx_.errorFlag = true;
    return kE_FAIL;
  }
  Row* contents = ctx_.table.contents;
  tHash* index = contents->index;
  // An existing index is reused. A new one is made only when the contents have none.
  if (index == nullptr) {
    index = new (std::nothrow) tHash();
    if (index == nullptr) return kE_OUTOFMEMORY;
  }
  contents->SetIndex(index, kIndexKeyNone);
  if (index->keyColumnList.Assign(keyList) != kS_OK) return kE_OUTOFMEMORY;

  // The bin count is a quarter of the row count times the number of key columns, kept between 1024
  // and 2^30. 100000 rows with 2 key columns give 50000 bins, and 2000 rows with 1 column give
  // 500, raised to 1024.
  uint64_t keyColumns = 1;
  for (const char* p = keyList; *p != '\0'; ++p) keyColumns += *p == ',';
  uint64_t size = static_cast<uint64_t>(contents->ChildCount()) / 4 * keyColumns;
  if (size < 1024) size = 1024;
  if (size > (1u << 30)) size = 1u << 30;
  index->Setup(static_cast<uint32_t>(size));

  int32_t largest = 0;
  FileAllRows(/*reportUnknownColumns=*/true, &largest);

  // The largest bin place decides the outcome. Under 5 it is silent, from 5 it is reported, and
  // from 10000 the index is also taken off the contents.
  if (largest < 5) return kS_OK;
  ctx_.Report(
      "tSqlQueryEngine::parseAndExecuteSortStatement, Opto alert: Hash table max bin size was (%d). Reconsider hash "
      "technique or size used for table (%s) using PrimaryKey (%s)\n",
      largest, tableName, keyList);
  if (largest < 10000) return kS_OK;
  ctx_.Report(
      "tSqlQueryEngine::parseAndExecuteSortStatement, Opto alert: Hash table max bin size was (%d) on table . "
      "Removing PrimaryKey (%s) completely!\n",
      largest, tableName);
  // The key list is emptied and the contents lose their index, so later lookups search the rows.
  index->keyColumnList.Clear();
  contents->SetIndex(nullptr, kIndexKeyNone);
  return kS_OK;
}

// --- Commit ---

HResult tSqlQueryEngine::Commit() {
  Row* root = source_ != nullptr ? source_->Root() : nullptr;
  // Without a loaded tree nothing is committed.
  if (root == nullptr) return kE_FAIL;
  if (ctx_.Root() != root) ctx_.AttachTree(root, &treeReplaced_);
  SyncWithSource();
  HResult result = kS_OK;
  Row::ChildIterator tables(root->children);
  while (Row* table = tables.Next()) {
    // Only top-level attributes named "Table" in any case and marked Modified are settled. A
    // failing table does not stop the others, and any failure makes the result kE_FAIL.
    if (table->state != kStateModified || !EqualNoCase(table->name.c_str(), "Table")) continue;
    if (commitTable(table) != kS_OK) result = kE_FAIL;
  }
  return result;
}

HResult tSqlQueryEngine::commitTable(Row* table) {
  // Bound without the cache: the very Table attribute that is Modified.
  HResult hr = BindTableAttribute(table);
  if (hr != kS_OK) return hr;
  Row* contents = ctx_.table.contents;
  tAttributeReleases released;
  Row::ChildIterator it(contents->children);
  while (Row* row = it.Next()) {
    // Rows that are not Deleted become Unchanged, whether they were New or Edited.
    if (row->state != kStateDeleted) {
      row->state = kStateUnchanged;
      continue;
    }
    // currentRow is dropped before its row is detached, so it never points at a detached row.
    if (ctx_.currentRow == row) ctx_.currentRow = nullptr;
    // Detaching removes the row's entries from the primary-key index.
    if (contents->DetachCurrentChild(it) == kS_OK) released.Add(row);
  }
  // The table is marked Unchanged even when a row could not be detached.
  table->state = kStateUnchanged;
  return kS_OK;
}
