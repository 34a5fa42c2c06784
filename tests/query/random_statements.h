// Random where clauses and statements over one small table R, for tests
// that compare the engine with a reference: the same statements by scan and
// through primary key indexes, or against SQLite. Every clause also comes as
// an SQL expression with the same meaning: the engine's left-to-right
// grouping written out with parentheses, its comparisons as SQLite writes
// them. Every statement also comes as a description the reference can
// carry out. A seed gives the same run on every platform (only the
// generator's own arithmetic is used).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace querytest {

struct RandomColumn {
  const char* name;
  const char* type;  // its word in the table's types
  char kind;         // 's' text, 'i' signed, 'f' floating point, 'u' unsigned
  std::vector<std::string> values;
};

// The columns of R; the two text columns draw from the same few values, so
// that they often hold the same one.
inline const std::vector<RandomColumn>& RandomColumns() {
  static const std::vector<RandomColumn> columns = {
      {"S1", "String", 's', {"a", "A", "b", "B", "", "ab", "a b"}},
      {"S2", "String", 's', {"a", "A", "b", "", "ab"}},
      {"N", "Int", 'i', {"-1", "0", "1", "2", "10"}},
      {"F", "Float", 'f', {"-1.5", "0", "0.5", "2", "10"}},
      {"D", "dword", 'u', {"0", "1", "2", "-1"}},
  };
  return columns;
}

// The key column lists the index runs try.
inline const std::vector<const char*>& RandomKeyLists() {
  static const std::vector<const char*> lists = {
      "S1", "S2", "S1,S2", "S2,S1", "S1,S1", "System.RowNumber,S1", "S1,S2,System.RowNumber", "N,S2", "F,D",
      " S1,S2", "S1,Nope"};
  return lists;
}

struct Clause {
  std::string where;  // for the engine
  std::string sql;    // the same condition for SQLite, over the columns s1, s2, n, f, d (all text)
};

struct RandomStatement {
  enum Kind { kSelect, kUpdate, kDelete, kCommit, kSort, kRefused };
  Kind kind = kSelect;
  std::string text;     // the statement; "<commit>" for the Commit operation
  std::string keyword;  // update, updat2 or updat3
  bool wholeRow = false;
  std::vector<std::pair<int, std::string>> assignments;  // column, value
  std::vector<std::string> row;                          // whole-row values
  Clause where;                                          // unless byKey
  bool byKey = false;                                    // where System.RowNumber = key
  std::string key;                                       // byKey: the key; update: the suggested key
};

class RandomStatements {
 public:
  explicit RandomStatements(uint32_t seed) : rng_(seed) {}

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  std::string Value(int column) {
    const std::vector<std::string>& values = RandomColumns()[static_cast<size_t>(column)].values;
    return values[static_cast<size_t>(Pick(static_cast<int>(values.size())))];
  }

  // One comparison of a column with a value, or the always-true term.
  Clause Term() {
    if (Chance(4)) return {"1", "1"};
    static const char* const kOps[] = {"=", "!=", "<", ">", "<=", ">="};
    const int c = Pick(static_cast<int>(RandomColumns().size()));
    const RandomColumn& column = RandomColumns()[static_cast<size_t>(c)];
    const std::string op = kOps[Pick(6)];
    const std::string value = Value(c);
    const std::string sqlOp = op == "!=" ? "<>" : op;
    std::string lower = column.name;
    for (char& ch : lower) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    Clause t;
    switch (column.kind) {
      case 's':
        t.where = std::string(column.name) + " " + op + " '" + value + "'";
        t.sql = "(" + lower + " " + sqlOp + " '" + value + "'" +
                (op == "=" || op == "!=" ? " COLLATE NOCASE" : "") + ")";
        break;
      case 'i':
        t.where = std::string(column.name) + " " + op + " " + value;
        t.sql = "(CAST(" + lower + " AS INTEGER) " + sqlOp + " " + value + ")";
        break;
      case 'f':
        t.where = std::string(column.name) + " " + op + " " + value;
        t.sql = "(CAST(" + lower + " AS REAL) " + sqlOp + " " + value + ")";
        break;
      default:
        t.where = std::string(column.name) + " " + op + " " + value;
        t.sql = "((CAST(" + lower + " AS INTEGER) & 4294967295) " + sqlOp + " (" + value + " & 4294967295))";
        break;
    }
    return t;
  }

  // Items joined by && and ||, applied left to right; an item is a term or
  // a group in parentheses.
  Clause Expression(int depth) {
    Clause e = Item(depth);
    const int more = Pick(4);
    for (int i = 0; i < more; ++i) {
      const bool conjunction = Chance(50);
      Clause next = Item(depth);
      e.where += conjunction ? " && " : " || ";
      e.where += next.where;
      e.sql = "(" + e.sql + (conjunction ? " AND " : " OR ") + next.sql + ")";
    }
    return e;
  }

  // A where clause: mostly an expression, now and then "1" or "0".
  Clause Where() {
    if (Chance(4)) return {"1", "1"};
    if (Chance(3)) return {"0", "0"};
    return Expression(0);
  }

  // A configuration holding table R with `rows` rows r0, r1, ...
  std::string Configuration(int rows) {
    std::string names, types;
    for (const RandomColumn& c : RandomColumns()) {
      names += std::string(names.empty() ? "" : "|") + c.name;
      types += std::string(types.empty() ? "" : "|") + c.type;
    }
    std::string text = "Root VersionFivePointZero\n{\nTable R\n{\nTableDefinition " + names + "\nTableType " + types +
                       "\nTableContents\n{\n";
    for (int r = 0; r < rows; ++r) {
      std::string key = "r" + std::to_string(r);
      keys_.push_back(key);
      text += key + " " + RowValues() + "\n";
    }
    return text + "}\n}\n}\n";
  }

  RandomStatement Next() {
    RandomStatement s;
    const int roll = Pick(100);
    if (roll < 25) {
      s.kind = RandomStatement::kSelect;
      if (Chance(10)) {
        s.byKey = true;
        s.key = SomeKey();
        s.text = "select System.RowNumber,S1,S2,N,F,D from R where System.RowNumber = " + s.key;
      } else {
        s.where = Where();
        s.text = "select System.RowNumber,S1,S2,N,F,D from R where " + s.where.where;
      }
    } else if (roll < 65) {
      MakeUpdate(s, roll < 42 ? 0 : roll < 55 ? 1 : 2);
    } else if (roll < 80) {
      s.kind = RandomStatement::kDelete;
      if (Chance(15)) {
        s.byKey = true;
        s.key = SomeKey();
        s.text = "delete * from R where System.RowNumber = " + s.key;
      } else {
        s.where = Where();
        s.text = "delete * from R where " + s.where.where;
      }
    } else if (roll < 87) {
      s.kind = RandomStatement::kCommit;
      s.text = "<commit>";
    } else if (roll < 90) {
      s.kind = RandomStatement::kSort;
      s.text = std::string("sort table R on ") + RandomKeyLists()[static_cast<size_t>(
                                                      Pick(static_cast<int>(RandomKeyLists().size())))];
    } else {
      // Statements that must fail and change nothing: a column the table
      // lacks, a value the file cannot hold.
      s.kind = RandomStatement::kRefused;
      s.where = Where();
      static const char* const kSets[] = {"Nope = 'x'", "S1 = 'a', Nope = 1", "S2 = 'a\nb'", "S1 = 'a|b'",
                                          "N = 1, S1 'x'"};
      s.text = std::string(Chance(50) ? "update" : "updat2") + " R set " + kSets[Pick(5)] + " where " +
               s.where.where + " suggestedRowId " + FreshKey();
    }
    return s;
  }

 private:
  Clause Item(int depth) {
    if (depth < 3 && Chance(30)) {
      Clause inner = Expression(depth + 1);
      return {"(" + inner.where + ")", "(" + inner.sql + ")"};
    }
    return Term();
  }

  std::string RowValues() {
    std::string row;
    for (size_t c = 0; c < RandomColumns().size(); ++c) row += (c == 0 ? "" : "|") + Value(static_cast<int>(c));
    return row;
  }

  std::string FreshKey() {
    std::string key = "n" + std::to_string(nextKey_++);
    keys_.push_back(key);
    return key;
  }

  // A key of a row that is, was or may be in the table.
  std::string SomeKey() {
    if (Chance(10)) return FreshKey();
    std::string key = keys_[static_cast<size_t>(Pick(static_cast<int>(keys_.size())))];
    if (Chance(20)) key[0] = static_cast<char>(key[0] - 'a' + 'A');  // keys compare without regard to case
    return key;
  }

  // form 0: assignments; 1: the whole row; 2: by row key.
  void MakeUpdate(RandomStatement& s, int form) {
    s.kind = RandomStatement::kUpdate;
    static const char* const kKeywords[] = {"update", "updat2", "updat3"};
    s.keyword = kKeywords[Pick(3)];
    s.wholeRow = form == 1 || (form == 2 && Chance(50));
    std::string set;
    if (s.wholeRow) {
      for (size_t c = 0; c < RandomColumns().size(); ++c) s.row.push_back(Value(static_cast<int>(c)));
      set = "* = ";
      for (size_t c = 0; c < s.row.size(); ++c) set += (c == 0 ? "" : "|") + s.row[c];
    } else {
      std::vector<int> columns = {0, 1, 2, 3, 4};
      for (int i = 4; i > 0; --i) std::swap(columns[static_cast<size_t>(i)], columns[static_cast<size_t>(Pick(i + 1))]);
      const int count = 1 + Pick(3);
      for (int i = 0; i < count; ++i) {
        const int c = columns[static_cast<size_t>(i)];
        const std::string value = Value(c);
        s.assignments.emplace_back(c, value);
        const bool text = RandomColumns()[static_cast<size_t>(c)].kind == 's';
        set += std::string(i == 0 ? "" : ", ") + RandomColumns()[static_cast<size_t>(c)].name + " = " +
               (text ? "'" + value + "'" : value);
      }
    }
    if (form == 2) {
      s.byKey = true;
      s.key = SomeKey();
      s.text = s.keyword + " R set " + set + " where System.RowNumber = " + s.key;
      return;
    }
    s.where = Where();
    s.key = FreshKey();
    s.text = s.keyword + " R set " + set + " where " + s.where.where + " suggestedRowId " + s.key;
  }

  std::mt19937 rng_;
  int nextKey_ = 0;
  std::vector<std::string> keys_;
};

}  // namespace querytest
