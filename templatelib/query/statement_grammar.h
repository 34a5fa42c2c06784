// The grammar of the table store's statement language: recognising a
// statement by its first word and splitting its text into clauses.
//
// The language is deliberately simple: a statement is recognised by its
// first word (the text up to the first space character), and its clauses
// are found by case-insensitive substring searches for fixed keyword
// strings that include their blanks ("from ", "where ", " order by ", ...).
// The searches are not token-aware: a keyword string inside a name or a
// quoted value is found there too. A slice between two keywords runs from
// just after the first up to, not including, the character just before the
// second (normally the blank in front of it). Trimming removes the C-locale
// white space (blank, tab, line feed, vertical tab, form feed, carriage
// return) from both ends.
//
// These functions only split text: they touch no table. Every text they
// produce is bounded by the statement text. The only messages they write
// (DebugPrint) are the update and delete parse failures; the statement text
// is always passed as an argument, never as a format.
//
// Not thread-safe per clause object; the functions keep no state.
#pragma once

#include <cstdint>

#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

// The first word of a statement, compared case-insensitively.
enum class StatementKeyword {
  kSelect,
  kUpdate,   // update or insert
  kUpdat2,   // update only
  kUpdat3,   // insert when missing
  kDelete,
  kCreate,
  kCommit,   // recognised and rejected: committing is tSqlQueryEngine::Commit
  kSort,
  kDrop,
  kComment,
  kUnknown,  // no keyword (also an empty first word)
};

// Reads the first word: the text up to the first space character (or the
// whole text), trimmed of white space at both ends. Only the space
// character ends it, so " select ..." has an empty first word and
// "select\t* ..." has the first word "select\t*". Null reads as kUnknown.
StatementKeyword RecogniseKeyword(const char* text);

// The clauses of select, update and delete. A parser sets only the members
// its statement has; the others keep their last values.
struct tStatementClauses {
  tString columnList;      // select: normalised column list; delete: ""
  tString tableName;       // select, delete: after "from "
  tString whereClause;     // "1" when a select/delete has none, "0" for an update
  tString orderByColumn;   // select: after " order by "
  tString suggestedRowId;  // update: after " suggestedRowId ", or ""
  tString updateTable;     // update: between the keyword and "set "
  tString setList;         // update: the set clause
  bool hasOrderBy = false;
  bool distinctRows = false;
  bool noWhere = false;    // select, delete: the where clause is the implicit "1"
  int32_t topCount = 0;    // select: row limit, 0 for none
};

// `select [top [N] ][distinct ]<columns> from <table>[ where <c>][ order by <col>]`
// kS_OK, or kE_FAIL (no message) when a keyword is missing or the column
// list is empty. Sets columnList, tableName, whereClause, noWhere,
// topCount, distinctRows, hasOrderBy and (with an order-by) orderByColumn.
// A "where " that stands after " order by " is not a where clause.
HResult ParseSelectStatement(const char* text, tStatementClauses& clauses);

// `update|updat2|updat3 <table> set <set clause>[ where <c>][ suggestedRowId <key>]`
// The where clause starts after the last "where " behind "set ". kS_OK, or
// kE_FAIL with the "missing 'update'" / "missing 'set'" message. Sets
// updateTable, setList, whereClause and suggestedRowId.
HResult ParseUpdateStatement(const char* text, tStatementClauses& clauses);

// `delete <columns> from <table>[ where <c>]` (the columns are ignored: a
// delete works on whole rows). kS_OK, or kE_FAIL with the "missing delete"
// / "missing 'from'" message. Sets tableName, whereClause, noWhere and
// empties columnList. The where clause is looked for behind "from ".
HResult ParseDeleteStatement(const char* text, tStatementClauses& clauses);

// `create table <name> (<column> <type>[, <column> <type>...])`
// kE_POINTER for null, kE_FAIL (no message) for an empty text, a missing
// keyword, parenthesis or table name. Column definitions are split at
// commas outside parentheses, so a type such as list(Yes,No) stays whole;
// a definition with an empty name is skipped. `columnNames` and
// `columnTypes` receive the names and types joined by "|".
HResult ParseCreateStatement(const char* text, tString& tableName, tString& columnNames,
                             tString& columnTypes);

// `drop table <name>`: the whole rest after "table ", trimmed.
// kE_POINTER for null, kE_FAIL (no message) for empty text or a missing
// keyword.
HResult ParseDropStatement(const char* text, tString& tableName);

// `sort table <name> on <column>[,<column>...]`: the key column list is the
// text after "on ", untrimmed (a blank after a comma belongs to the next
// item). kE_POINTER for null, kE_FAIL (no message) for empty text or a
// missing keyword.
HResult ParseSortStatement(const char* text, tString& tableName, tString& keyColumns);

// Helpers shared with the executors.

// Trims white space from both ends of `text` in place.
void TrimString(tString& text);

// Copies the text after the first "=" of `clause`, trimmed, into `value`;
// false (value empty) when there is no "=".
bool TextAfterEquals(const char* clause, tString& value);

// True when `text`, trimmed, equals `word` ignoring case.
bool EqualsTrimmedNoCase(const char* text, const char* word);
