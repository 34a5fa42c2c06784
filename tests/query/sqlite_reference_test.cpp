// The engine against SQLite, which implements the same comparisons and
// updates: random where clauses must match the same rows (the engine's
// left-to-right grouping written out with parentheses), and random runs of
// selects, updates (update-or-add, change-only, add-if-missing, by row key),
// deletes and commits must leave the same table, by scan and through a
// primary key index. Statements the engine must refuse leave the table as
// it was.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "templatelib/core/equation_engine.h"
#include "tests/query/engine_fixture.h"
#include "tests/query/random_statements.h"

namespace querytest {
namespace {

// Owns one in-memory SQLite database for the life of the object; copying is deleted so only one
// object ever closes the handle.
class Sqlite {
 public:
  Sqlite() { sqlite3_open(":memory:", &db_); }
  ~Sqlite() { sqlite3_close(db_); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  // Runs SQL whose result rows are not needed; a failure records a non-fatal test failure with the
  // statement and SQLite's message, and the test goes on.
  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "");
      sqlite3_free(error);
    }
  }

  // The first column of every result row, as text.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return out;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      // A NULL column value comes back as an empty string, so NULL and '' look the same in the
      // result.
      out.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(statement);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Lower-case column names in the order of RandomColumns, so column index c of a generated
// assignment or whole row maps to kSqlColumns[c].
const std::vector<std::string> kSqlColumns = {"s1", "s2", "n", "f", "d"};

// Wraps text in single quotes without escaping; none of the values or keys the generator draws
// contains a quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// --- Where clauses ---

TEST(SqliteReference, WhereClausesMatchTheSameRows) {
  constexpr int kRows = 40;
  constexpr int kClauses = 300;
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    RandomStatements random(seed);
    Sqlite db;
    db.Exec("CREATE TABLE t(seq INTEGER PRIMARY KEY, s1 TEXT, s2 TEXT, n TEXT, f TEXT, d TEXT)");
    std::vector<std::string> rows;
    for (int r = 0; r < kRows; ++r) {
      // row is the pipe-joined text the engine reads as its current row, and values holds the same
      // draws quoted for SQLite, so both sides see identical data.
      std::string row, values;
      for (size_t c = 0; c < kSqlColumns.size(); ++c) {
        std::string v = random.Value(static_cast<int>(c));
        row += (c == 0 ? "" : "|") + v;
        values += ", " + Quoted(v);
      }
      rows.push_back(row);
      db.Exec("INSERT INTO t VALUES (" + std::to_string(r) + values + ")");
    }
    tSqlEquationEngine engine;
    ASSERT_EQ(engine.SetColumns("S1|S2|N|F|D", "String|String|Int|Float|dword"), kS_OK);
    for (int i = 0; i < kClauses; ++i) {
      Clause clause = random.Where();
      ASSERT_EQ(engine.setEquation(clause.where.c_str()), 1) << clause.where;
      std::vector<std::string> ours;
      for (int r = 0; r < kRows; ++r) {
        engine.SetCurrentRow(rows[static_cast<size_t>(r)].c_str());
        // An Evaluate result of 1 counts as a match; the row index is stored as decimal text to
        // compare with SQLite's seq values, which are the same indexes.
        if (engine.Evaluate() == 1) ours.push_back(std::to_string(r));
      }
      // Both lists are in ascending row order, so equal vectors mean the same set of matching
      // rows.
      EXPECT_EQ(ours, db.Column("SELECT seq FROM t WHERE " + clause.sql + " ORDER BY seq"))
          << "seed " << seed << ": " << clause.where << "\n  as SQL: " << clause.sql;
    }
  }
}

// --- Statements ---

// The table as SQLite holds it, and what each statement does to it.
class Model {
 public:
  // Takes the rows of the engine's table: "key|s1|s2|n|f|d|state" each.
  explicit Model(const std::vector<std::string>& rows) {
    // AUTOINCREMENT seq keeps insertion order, the order in which rows are compared with the
    // engine's; state holds the engine's row state text.
    db_.Exec("CREATE TABLE r(seq INTEGER PRIMARY KEY AUTOINCREMENT, k TEXT, s1 TEXT, s2 TEXT, n TEXT, f TEXT, "
             "d TEXT, state TEXT)");
    // Splits at every '|' and keeps empty fields, so "r0||a|1|0|2|New" gives an empty s1; stored
    // values never hold '|', since the statement that tries to store one must be refused.
    for (const std::string& row : rows) {
      std::vector<std::string> f;
      size_t start = 0;
      while (true) {
        size_t end = row.find('|', start);
        f.push_back(row.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
      Insert(f[0], {f[1], f[2], f[3], f[4], f[5]}, f[6]);
    }
  }

  // Every row, those marked Deleted included, as key|s1|s2|n|f|d|state in seq order, the same
  // shape kWholeTable gives from the engine.
  std::vector<std::string> WholeTable() {
    return db_.Column("SELECT " + RowText() + "||'|'||state FROM r ORDER BY seq");
  }

  // Carries out `s`; false when the engine must report a failure.
  bool Apply(const RandomStatement& s, std::vector<std::string>& rows) {
    // Only selects fill rows; every other kind leaves the list empty.
    rows.clear();
    switch (s.kind) {
      case RandomStatement::kSelect:
        if (s.byKey) {
          // The key lookup ignores state, so a row marked Deleted is still returned; when ByKey
          // gives "NULL", "seq = NULL" matches nothing and the empty result means the select must
          // fail.
          rows = db_.Column("SELECT " + RowText() + " FROM r WHERE seq = " + ByKey(s.key));
          return !rows.empty();
        }
        rows = db_.Column("SELECT " + RowText() + " FROM r WHERE state <> 'Deleted' AND " + s.where.sql +
                          " ORDER BY seq");
        return true;
      case RandomStatement::kUpdate: return Update(s);
      // Deleting only marks rows Deleted; by key it fails when no row has the key, while a row
      // already marked Deleted is marked again and counts as success.
      case RandomStatement::kDelete:
        if (s.byKey) {
          const std::string seq = ByKey(s.key);
          if (db_.Column("SELECT seq FROM r WHERE seq = " + seq).empty()) return false;
          db_.Exec("UPDATE r SET state = 'Deleted' WHERE seq = " + seq);
          return true;
        }
        db_.Exec("UPDATE r SET state = 'Deleted' WHERE state <> 'Deleted' AND " + s.where.sql);
        return true;
      case RandomStatement::kCommit:
        // Commit removes the rows marked Deleted and turns every remaining row, New and Edited
        // alike, into Unchanged.
        db_.Exec("DELETE FROM r WHERE state = 'Deleted'");
        db_.Exec("UPDATE r SET state = 'Unchanged'");
        return true;
      // Sorting changes no row, so the model's table stays as it is.
      case RandomStatement::kSort: return true;
      // A refused statement must fail and leave the table as it was, so nothing is applied.
      case RandomStatement::kRefused: return false;
    }
    return false;
  }

 private:
  // Key and the five values joined by '|', without the state: the shape of a select row from the
  // engine.
  static std::string RowText() { return "k||'|'||s1||'|'||s2||'|'||n||'|'||f||'|'||d"; }

  // The seq of the first row (any state) with the key, compared without
  // regard to case; "NULL" when there is none.
  std::string ByKey(const std::string& key) {
    // COLLATE NOCASE lets "R3" find the row keyed "r3"; when several rows carry the key, the
    // earliest by seq is taken.
    std::vector<std::string> seq =
        db_.Column("SELECT seq FROM r WHERE k = " + Quoted(key) + " COLLATE NOCASE ORDER BY seq LIMIT 1");
    return seq.empty() ? "NULL" : seq[0];
  }

  void Insert(const std::string& key, const std::vector<std::string>& values, const std::string& state) {
    std::string sql = "INSERT INTO r(k, s1, s2, n, f, d, state) VALUES (" + Quoted(key);
    for (const std::string& v : values) sql += ", " + Quoted(v);
    db_.Exec(sql + ", " + Quoted(state) + ")");
  }

  // Only the given columns change and the row becomes Edited. Example: assignments (2,"1") and
  // (0,"a") give "n = '1', s1 = 'a', state = 'Edited'".
  std::string SetClause(const RandomStatement& s) {
    std::string set;
    if (s.wholeRow) {
      for (size_t c = 0; c < s.row.size(); ++c) set += kSqlColumns[c] + " = " + Quoted(s.row[c]) + ", ";
    } else {
      for (const auto& [c, v] : s.assignments) set += kSqlColumns[static_cast<size_t>(c)] + " = " + Quoted(v) + ", ";
    }
    return set + "state = 'Edited'";
  }

  // A new row takes the whole-row values, or the assigned columns with every other column empty,
  // and is stored as New under the given key.
  void AddRow(const RandomStatement& s, const std::string& key) {
    std::vector<std::string> values(kSqlColumns.size());
    if (s.wholeRow) {
      values = s.row;
    } else {
      for (const auto& [c, v] : s.assignments) values[static_cast<size_t>(c)] = v;
    }
    Insert(key, values, "New");
  }

  // update changes matching rows or adds one, updat2 only changes, updat3 only adds; each form is
  // checked against these rules below.
  bool Update(const RandomStatement& s) {
    const bool updateOnly = s.keyword == "updat2";
    const bool insertOnly = s.keyword == "updat3";
    if (s.byKey) {
      const std::string seq = ByKey(s.key);
      const bool found = seq != "NULL";
      // Assignments by key change the found row for every keyword, even a row marked Deleted,
      // which becomes Edited; a missing key fails, because only the whole-row form adds by key.
      if (!s.wholeRow) {
        if (!found) return false;
        db_.Exec("UPDATE r SET " + SetClause(s) + " WHERE seq = " + seq);
        return true;
      }
      // Whole row by key: a found row is overwritten unless the keyword is updat3, a missing key
      // adds a New row unless it is updat2, and both succeed.
      if (found) {
        if (!insertOnly) db_.Exec("UPDATE r SET " + SetClause(s) + " WHERE seq = " + seq);
      } else if (!updateOnly) {
        AddRow(s, s.key);
      }
      return true;
    }
    if (s.where.where == "0") {
      // Nothing matches; the whole-row form adds a row for every keyword.
      if (s.wholeRow || !updateOnly) AddRow(s, s.key);
      return true;
    }
    // Rows marked Deleted never match here, so a where clause cannot bring one back.
    std::vector<std::string> matched =
        db_.Column("SELECT seq FROM r WHERE state <> 'Deleted' AND " + s.where.sql + " ORDER BY seq");
    // No match: update and updat3 add a row under the suggested key, updat2 adds nothing, and all
    // three succeed.
    if (matched.empty()) {
      if (!updateOnly) AddRow(s, s.key);
      return true;
    }
    // updat3 leaves the rows it matched as they are.
    if (insertOnly) return true;
    std::string list;
    for (const std::string& seq : matched) list += (list.empty() ? "" : ",") + seq;
    db_.Exec("UPDATE r SET " + SetClause(s) + " WHERE seq IN (" + list + ")");
    return true;
  }

  Sqlite db_;
};

constexpr const char* kWholeTable = "select System.RowNumber,S1,S2,N,F,D,System.RowState from R";

TEST(SqliteReference, StatementsLeaveTheSameTable) {
  constexpr int kStatements = 80;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    RandomStatements random(seed);
    const std::string configuration = random.Configuration(10);
    // seed % 11 picks the key list, so seeds 1 to 40 try every list, including the one with a
    // leading blank and the one naming a column R lacks.
    const std::string keys = RandomKeyLists()[seed % RandomKeyLists().size()];
    EngineFixture scan(configuration);
    EngineFixture indexed(configuration);
    ASSERT_TRUE(scan.Loaded() && indexed.Loaded());
    // Only the indexed engine is sorted; the scan engine keeps its loaded order for the whole run.
    ASSERT_EQ(indexed.Run("sort table R on " + keys).status, kS_OK);
    // The model starts from the engine's own listing of the loaded table, so keys, values and
    // states begin identical.
    Model model(scan.Run(kWholeTable).rows);
    for (int i = 0; i < kStatements; ++i) {
      RandomStatement s = random.Next();
      SCOPED_TRACE("seed " + std::to_string(seed) + ", sorted on '" + keys + "', statement " + std::to_string(i) +
                   ": " + s.text);
      std::vector<std::string> expected;
      // The model is applied once per statement, and its success and expected rows serve both
      // engines.
      const bool succeeds = model.Apply(s, expected);
      for (EngineFixture* f : {&scan, &indexed}) {
        // Sorts go only to the indexed engine, as in the index-versus-scan test.
        if (s.kind == RandomStatement::kSort && f == &scan) continue;
        Outcome o = f->Run(s.text);
        // Only success or failure is compared, not the exact status; on a mismatch the engine's
        // status is printed in hex.
        ASSERT_EQ(Succeeded(o.status), succeeds) << std::hex << o.status;
        if (s.kind == RandomStatement::kSelect) {
          ASSERT_EQ(o.rows, expected);
        }
        // After every statement, failed and refused ones included, each engine's whole table must
        // equal the model's.
        ASSERT_EQ(f->Run(kWholeTable).rows, model.WholeTable());
      }
    }
  }
}

}  // namespace
}  // namespace querytest
