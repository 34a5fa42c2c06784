// tarvik-config: the table store as a command-line tool. Loads a
// configuration file (plain text, or a ".zip" archive), runs statements
// against it and, on request, commits and saves it.
//
// Usage: tarvik-config [--save] FILE [STATEMENT...]
//        tarvik-config --help
//        tarvik-config --version
//
// Each STATEMENT argument is one statement. Without any, statements are
// read from standard input, one per line (blank lines are skipped); on a
// terminal a prompt is shown. The rows a select finds go to standard
// output, one per line; every statement gets one line on standard error
// with its status code in hex; the table store's diagnostic lines also go
// to standard error.
//
// A damaged FILE (its reading stopped before the end: a stray closing
// brace with text after it, a carriage return inside a line) can be read
// with a warning, but is never saved.
//
// Exit status: 0 when every statement returned 0 (success) or 1 (a select
// found nothing) and a requested save succeeded; 1 otherwise; 2 when FILE
// does not load, is damaged and --save was given, or the command line is
// wrong.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/stdin_terminal.h"
#include "tarvik_version.h"
#include "templatelib/core/table_store.h"
#include "templatelib/query/sql_query_engine.h"
#include "templatelib/store/config_source.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitNoFile = 2;

void Usage(FILE* to) {
  std::fputs(
      "Usage: tarvik-config [--save] FILE [STATEMENT...]\n"
      "       tarvik-config --help\n"
      "       tarvik-config --version\n"
      "\n"
      "Runs statements of the table store's language against the configuration\n"
      "FILE (plain text, or an archive when the name ends in .zip). Each STATEMENT\n"
      "argument is one statement; without any, statements are read from standard\n"
      "input, one per line (with a prompt on a terminal).\n"
      "\n"
      "  --save   after the last statement, commit the changes (deleted rows go,\n"
      "           all rows become Unchanged) and save FILE. A damaged FILE (one\n"
      "           whose reading stopped before its end) is never saved: exit\n"
      "           status 2, with the line and the reason. The saved file replaces\n"
      "           whatever is at FILE; a link there is replaced, not followed\n"
      "  --help   show this text\n"
      "  --version  show the version\n"
      "\n"
      "Statements (keywords in any letter case):\n"
      "  select [top N ][distinct ]COLS from TABLE [where COND] [order by COL]\n"
      "  update TABLE set COL = VALUE[, COL = 'VALUE'...] [where COND]\n"
      "                          change the matching rows, or add one when none\n"
      "  update TABLE set * = V1|V2|... [where COND]     the whole row\n"
      "  updat2 ...              change only;  updat3 ...  add only when missing\n"
      "  delete * from TABLE [where COND]                 rows become Deleted\n"
      "  create table NAME (COL TYPE, ...)     drop table NAME\n"
      "  sort table NAME on COL[,COL...]       build the primary-key index\n"
      "  comment ANYTHING\n"
      "COND combines COL = 'text', COL > 5, ... with && and ||; the columns\n"
      "System.RowNumber, System.RowState, System.ErrorState, System.TableDefinition\n"
      "and System.TableType show a row's key, state and error state, and a table's\n"
      "column names and types.\n"
      "\n"
      "Select rows go to standard output, one per line, columns joined by '|'.\n"
      "Each statement's status goes to standard error as '0xCODE NAME statement'\n"
      "(0x00000000 S_OK, 0x00000001 S_FALSE: nothing found), as do the store's\n"
      "diagnostic lines.\n"
      "\n"
      "Exit status: 0 every statement returned S_OK or S_FALSE (and the save\n"
      "succeeded); 1 otherwise; 2 FILE did not load (or is damaged and --save\n"
      "was given), or bad usage.\n",
      to);
}

const char* StatusName(HResult hr) {
  switch (hr) {
    case kS_OK: return "S_OK";
    case kS_FALSE: return "S_FALSE";
    case kE_FAIL: return "E_FAIL";
    case kE_POINTER: return "E_POINTER";
    case kE_OUTOFMEMORY: return "E_OUTOFMEMORY";
    case kE_INVALIDARG: return "E_INVALIDARG";
    case kE_NOTIMPL: return "E_NOTIMPL";
    case kE_UNEXPECTED: return "E_UNEXPECTED";
    default: return "?";
  }
}

// Runs one statement; true when it returned S_OK or S_FALSE.
bool RunStatement(tSqlQueryEngine& engine, const std::string& statement) {
  HResult hr = engine.ExecuteQuery(statement.c_str());
  if (engine.Kind() == tSqlQueryEngine::StatementKind::kSelect) {
    tResultList& rows = engine.OwnResults();
    rows.ResetWalk();
    while (tQueryString<char>* row = rows.WalkNext()) {
      std::fputs(row->text.c_str(), stdout);
      std::fputc('\n', stdout);
    }
  }
  std::fflush(stdout);
  std::fprintf(stderr, "0x%08X %s %s\n", static_cast<unsigned>(static_cast<uint32_t>(hr)), StatusName(hr),
               statement.c_str());
  std::fflush(stderr);
  return hr == kS_OK || hr == kS_FALSE;
}

int Run(int argc, char** argv) {
  bool save = false;
  std::string file;
  std::vector<std::string> statements;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options && arg == "--help") {
      Usage(stdout);
      return kExitOk;
    }
    if (options && arg == "--version") {
      std::printf("tarvik-config %s\n", TARVIK_VERSION);
      return kExitOk;
    }
    if (options && arg == "--save") {
      save = true;
    } else if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      std::fprintf(stderr, "tarvik-config: unknown option %s\n", arg.c_str());
      Usage(stderr);
      return kExitNoFile;
    } else if (file.empty()) {
      file = arg;
    } else {
      statements.push_back(arg);
    }
  }
  if (file.empty()) {
    Usage(stderr);
    return kExitNoFile;
  }

  tConfigSource<char> source;
  if (source.LoadAttributesFromFile(file.c_str()) == nullptr) {
    if (source.LoadRefusal() != platform::ReadRefusal::kNone) {
      std::fprintf(stderr, "tarvik-config: %s did not load: %s\n", file.c_str(),
                   platform::DescribeReadRefusal(source.LoadRefusal()));
    } else {
      std::fprintf(stderr, "tarvik-config: %s did not load as a configuration file\n", file.c_str());
    }
    return kExitNoFile;
  }
  // A file whose reading stopped early holds more than was read: saving
  // would cut it short. It may still be read.
  if (source.LoadStoppedEarly()) {
    std::fprintf(stderr, "tarvik-config: %s is damaged at line %d (%s)", file.c_str(),
                 static_cast<int>(source.LoadStopLine()), source.LoadStopReason().c_str());
    if (save) {
      std::fputs(": it is not saved, and no statement was run\n", stderr);
      return kExitNoFile;
    }
    std::fputs(": only what comes before that line was read\n", stderr);
  }
  tSqlQueryEngine engine;
  engine.SetConfigSource(&source);

  bool allGood = true;
  if (!statements.empty()) {
    for (const std::string& statement : statements) allGood = RunStatement(engine, statement) && allGood;
  } else {
    bool interactive = platform::StdinIsTerminal();
    std::string line;
    while (true) {
      if (interactive) {
        std::fputs("tarvik> ", stdout);
        std::fflush(stdout);
      }
      if (!std::getline(std::cin, line)) break;
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      allGood = RunStatement(engine, line) && allGood;
    }
    if (interactive) std::fputc('\n', stdout);
  }

  if (save) {
    HResult hr = engine.Commit();
    if (hr != kS_OK) {
      std::fprintf(stderr, "tarvik-config: commit failed (0x%08X)\n", static_cast<unsigned>(static_cast<uint32_t>(hr)));
      allGood = false;
    }
    hr = source.SaveAttributesToFile(nullptr);
    if (hr != kS_OK) {
      std::fprintf(stderr, "tarvik-config: saving %s failed (0x%08X)\n", file.c_str(),
                   static_cast<unsigned>(static_cast<uint32_t>(hr)));
      allGood = false;
    }
  }
  return allGood ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // The table store's diagnostic lines go to standard error on every system
  // (on Windows they would otherwise go to the debugger).
  platform::SetDebugOutputSink([](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  });
  int status = Run(argc, argv);
  ShutdownTableStore();
  platform::SetDebugOutputSink({});
  return status;
}
