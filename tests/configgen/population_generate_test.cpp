// The whole generation on a real folder: the first start's file, what later
// starts change and keep, the backup, and files that must be left alone.
#include "configgen/generate_configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/files.h"
#include "templatelib/core/attribute.h"
#include "templatelib/query/sql_query_engine.h"
#include "templatelib/store/config_source.h"
#include "platform/output_file.h"
#include "tests/configgen/population_support.h"
#include "tests/support/files.h"
#include "tests/store/store_test_util.h"
#include "tests/support/status_lines.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using configgen::GenerateConfigurationFile;
using configgen::GenerationReport;
using testsupport::ReadFile;
using poptest::Select;
using poptest::Table;
using poptest::Var;
using poptest::WithoutRowKeys;

// The variables of most tests: every kind the catalogue produces.
std::vector<Var> MixedVars() {
  return {
      Var{"sim/a/int", kTypeInt},       Var{"sim/a/float", kTypeFloat},
      Var{"sim/a/double", kTypeDouble}, Var{"sim/a/missing", kTypeUnresolved},
      Var{"sim/a/fa", kTypeBlob, kArrayFloat, 3}, Var{"sim/a/ia", kTypeBlob, kArrayInt, 2},
      Var{"sim/a/bytes", kTypeBlob, kArrayBytes, 0},
  };
}

class PopulationGenerate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine's own failure texts are not what these tests look at.
    platform::SetDebugOutputSink([this](std::string_view line) { debug_.emplace_back(line); });
    path_ = platform::JoinPath(dir_.str(), "BrevXPlane.brevConfig");
  }
  void TearDown() override { platform::SetDebugOutputSink({}); }

  HResult Generate(const Table& table, GenerationReport* report = nullptr, platform::FileEnv* env = nullptr) {
    return GenerateConfigurationFile(path_, table.data(), table.count(), status_, report, env);
  }

  // Runs `statement` on the file as it is on disk.
  std::vector<std::string> Query(const std::string& statement, const std::string& file = std::string()) {
    tConfigSource<char> source;
    if (source.LoadAttributesFromFile((file.empty() ? path_ : file).c_str()) == nullptr) return {"<no load>"};
    tSqlQueryEngine engine;
    engine.SetConfigSource(&source);
    return Select(engine, statement);
  }

  int TableCount() {
    tConfigSource<char> source;
    tAttribute<char>* root = source.LoadAttributesFromFile(path_.c_str());
    if (root == nullptr || root->children == nullptr) return -1;
    int n = 0;
    root->children->ResetWalk();
    while (tAttribute<char>* child = root->children->WalkNext()) n += child->name.c_str() == std::string("Table");
    return n;
  }

  testsupport::TempDir dir_;
  std::string path_;
  testsupport::StatusLines status_;
  std::vector<std::string> debug_;
};

TEST_F(PopulationGenerate, FirstStartWritesTheWholeConfiguration) {
  Table table(MixedVars());
  GenerationReport report;
  ASSERT_EQ(Generate(table, &report), kS_OK);
  EXPECT_TRUE(report.created);
  EXPECT_TRUE(report.saved);
  EXPECT_FALSE(report.backedUp);
  EXPECT_EQ(report.parameterRows, 6 + 3 + 2);

  const std::string text = ReadFile(path_);
  EXPECT_EQ(text.rfind("Root VersionFivePointZero\r\n{\r\n", 0), 0u);
  EXPECT_EQ(TableCount(), 63);
  EXPECT_EQ(Query("select * from Desktops").size(), 2u);
  EXPECT_EQ(Query("select * from Users").size(), 1u);
  EXPECT_EQ(Query("select * from AnalysisWindows").size(), 1u);
  EXPECT_EQ(Query("select * from DataDisplays").size(), 9u);
  EXPECT_EQ(Query("select * from StripChart").size(), 9u);
  // Seven variables: seven charts with a parameter (the unresolved one
  // included), two without.
  EXPECT_EQ(Query("select Parameter from ParametersSavedInDisplays"),
            (std::vector<std::string>{"int", "float", "double", "missing", "fa", "ia", "bytes"}));
  EXPECT_EQ(Query("select * from ParameterDefaultsState"), (std::vector<std::string>{"_BrevManaged_||True|"}));
  EXPECT_EQ(Query("select Parameter,ParamType,DataSourceType from ParameterDefaults"),
            (std::vector<std::string>{"int|int|Tpp", "float|float|Tpp", "double|double|Tpp", "fa|blob|Tpp",
                                      "fa[1]|float|Derived", "fa[2]|float|Derived", "fa[3]|float|Derived",
                                      "ia|blob|Tpp", "ia[1]|int|Derived", "ia[2]|int|Derived",
                                      "bytes|blob|Tpp"}));
  EXPECT_FALSE(platform::PathExists(configgen::BackupPathOf(path_)));
  EXPECT_FALSE(platform::PathExists(path_ + ".tarvik-new"));

  std::vector<std::string> lines = status_.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Created Configuration File: " + path_);
  EXPECT_EQ(lines[1].rfind("Updated Configuration File: " + path_ + " (11 parameter rows, ", 0), 0u) << lines[1];
}

TEST_F(PopulationGenerate, LaterStartsChangeOnlyTheManagedRowsAndKeepABackup) {
  Table table(MixedVars());
  ASSERT_EQ(Generate(table), kS_OK);
  const std::string first = ReadFile(path_);
  GenerationReport report;
  ASSERT_EQ(Generate(table, &report), kS_OK);
  EXPECT_FALSE(report.created);
  EXPECT_TRUE(report.backedUp);
  const std::string second = ReadFile(path_);

  EXPECT_EQ(WithoutRowKeys(second), WithoutRowKeys(first));
  EXPECT_NE(second, first);
  // The keys that change are those of the managed parameter rows only.
  const std::string keyed = "select System.RowNumber from ";
  for (const char* t : {"Desktops", "Users", "AnalysisWindows", "DataDisplays", "StripChart",
                        "ParametersSavedInDisplays", "ParameterDefaultsState"}) {
    EXPECT_EQ(Query(keyed + t), Query(keyed + t, configgen::BackupPathOf(path_))) << t;
  }
  std::vector<std::string> before = Query(keyed + "ParameterDefaults", configgen::BackupPathOf(path_));
  std::vector<std::string> after = Query(keyed + "ParameterDefaults");
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_NE(before[i], after[i]);

  // The backup is the previous file, byte for byte, and loads as it did.
  EXPECT_EQ(ReadFile(configgen::BackupPathOf(path_)), first);
  ASSERT_EQ(Generate(table), kS_OK);
  EXPECT_EQ(ReadFile(configgen::BackupPathOf(path_)), second);
  EXPECT_FALSE(platform::PathExists(SaveSiblingPath(configgen::BackupPathOf(path_))));
}

TEST_F(PopulationGenerate, RemovedVariableLosesItsRowsButKeepsItsChart) {
  ASSERT_EQ(Generate(Table(MixedVars())), kS_OK);
  std::vector<Var> vars = MixedVars();
  vars.erase(vars.begin());  // sim/a/int
  vars.erase(vars.begin() + 3);  // sim/a/fa
  ASSERT_EQ(Generate(Table(vars)), kS_OK);
  EXPECT_EQ(Query("select Parameter from ParameterDefaults"),
            (std::vector<std::string>{"float", "double", "ia", "ia[1]", "ia[2]", "bytes"}));
  EXPECT_EQ(Query("select Parameter from ParametersSavedInDisplays"),
            (std::vector<std::string>{"int", "float", "double", "missing", "fa", "ia", "bytes"}));
}

TEST_F(PopulationGenerate, RowsOfOtherGroupsSurviveEveryStart) {
  ASSERT_EQ(Generate(Table(MixedVars())), kS_OK);
  {
    tConfigSource<char> source;
    ASSERT_NE(source.LoadAttributesFromFile(path_.c_str()), nullptr);
    tSqlQueryEngine engine;
    engine.SetConfigSource(&source);
    ASSERT_EQ(engine.ExecuteQuery("update ParameterDefaults set ParameterDefaults = 'Operator', Parameter = 'mine' "
                                  "where 0"),
              kS_OK);
    ASSERT_EQ(engine.ExecuteQuery("update ParameterDefaults set ParameterDefaults = 'xPlaneTpp', Parameter = 'old' "
                                  "where 0"),
              kS_OK);
    ASSERT_EQ(engine.ExecuteQuery("update Users set User = 'Second' where User = 'Second'"), kS_OK);
    ASSERT_EQ(engine.Commit(), kS_OK);
    ASSERT_EQ(source.SaveAttributesToFile(path_.c_str()), kS_OK);
  }
  for (int start = 0; start < 2; ++start) {
    ASSERT_EQ(Generate(Table({Var{"sim/x", kTypeInt}})), kS_OK);
    EXPECT_EQ(Query("select ParameterDefaults,Parameter from ParameterDefaults"),
              (std::vector<std::string>{"Operator|mine", "_BrevManaged_|x"}));
    EXPECT_EQ(Query("select User from Users"), (std::vector<std::string>{"XPlaneCheckout", "Second"}));
  }
}

// A file that exists but does not load is the user's: it stays exactly as
// it is (no backup, no new file) and the log names it.
TEST_F(PopulationGenerate, FileThatDoesNotLoadIsLeftAlone) {
  const std::string damaged = "Not a configuration\r\n{\r\n   Table X\r\n";
  testsupport::WriteFile(path_, damaged);
  testsupport::WriteFile(configgen::BackupPathOf(path_), "older backup");
  GenerationReport report;
  EXPECT_EQ(Generate(Table(MixedVars()), &report), kE_FAIL);
  EXPECT_FALSE(report.created);
  EXPECT_FALSE(report.loaded);
  EXPECT_EQ(ReadFile(path_), damaged);
  EXPECT_EQ(ReadFile(configgen::BackupPathOf(path_)), "older backup");
  std::vector<std::string> lines = status_.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Error - Configuration File " + path_ +
                          " could not be loaded: it was left unchanged, and the ground station gets no parameters "
                          "from this start");

  // Also an entry that cannot be read as a file is never replaced, and the
  // log says why.
  std::filesystem::remove(path_);
  std::filesystem::create_directory(path_);
  EXPECT_EQ(Generate(Table(MixedVars())), kE_FAIL);
  EXPECT_TRUE(platform::IsDirectory(path_));
  lines = status_.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Error - Configuration File " + path_ +
                          " could not be read (it is a folder, not a file): it was left unchanged, and the ground "
                          "station gets no parameters from this start");
#ifndef _WIN32
  // A FIFO would hold the start-up until someone writes into it.
  std::filesystem::remove(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(Generate(Table(MixedVars())), kE_FAIL);
  EXPECT_EQ(std::filesystem::status(path_).type(), std::filesystem::file_type::fifo);
  lines = status_.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("could not be read (it is not a regular file"), std::string::npos) << lines[0];
#endif
}

// A file whose reading stopped before its end (here two stray closing
// braces a third of the way in, which end the reading there) holds more
// than the loaded tree: it is never saved over, and its backup stays the
// last file that loaded completely, however often the simulator starts.
TEST_F(PopulationGenerate, DamagedFileIsLeftAloneAndItsBackupStaysTheLastGoodOne) {
  Table table(MixedVars());
  ASSERT_EQ(Generate(table), kS_OK);
  ASSERT_EQ(Generate(table), kS_OK);
  const std::string lastGood = ReadFile(configgen::BackupPathOf(path_));
  std::string text = ReadFile(path_);
  // After the closing brace of a table a third of the way in: the first
  // inserted brace closes the root's block, the second closes nothing.
  const std::string tableEnd = "\r\n   }\r\n";
  const size_t at = text.find(tableEnd, text.size() / 3) + tableEnd.size();
  const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
  text.insert(at, "}\r\n}\r\n");
  testsupport::WriteFile(path_, text);
  status_.Take();

  for (int start = 0; start < 2; ++start) {
    GenerationReport report;
    EXPECT_EQ(Generate(table, &report), kE_FAIL);
    EXPECT_FALSE(report.saved);
    EXPECT_FALSE(report.backedUp);
    EXPECT_EQ(report.damagedAtLine, line + 1);
    EXPECT_EQ(ReadFile(path_), text);
    EXPECT_EQ(ReadFile(configgen::BackupPathOf(path_)), lastGood);
    std::vector<std::string> lines = status_.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Error - Configuration File " + path_ + " is damaged at line " + std::to_string(line + 1) +
                            " (a \"}\" that closes no block, with more text after it): it was left unchanged, and "
                            "the ground station gets no parameters from this start");
  }
}

// Every file of the generation (backup, new file beside the target,
// rename) survives each failing step: the configuration stays as it was.
TEST_F(PopulationGenerate, EveryFailingWriteLeavesTheConfiguration) {
  Table table(MixedVars());
  ASSERT_EQ(Generate(table), kS_OK);
  const std::string good = ReadFile(path_);
  storetest::ExpectEveryWriteFaultLeavesTheTarget(path_, good, [&](platform::FileEnv& env) {
    return Generate(table, nullptr, &env) == kS_OK;
  });
}

// Names held by someone else in the working folder (the draft of a new
// file, the new files beside the configuration and its backup) give way to
// unique names, and the log says so.
TEST_F(PopulationGenerate, HeldNamesGiveWayToUniqueOnesAndTheLogSaysSo) {
  const std::string held[] = {path_ + ".tarvik-new", platform::ReplacementPathOf(path_),
                              platform::ReplacementPathOf(configgen::BackupPathOf(path_))};
  for (const std::string& name : held) std::filesystem::create_directory(name);
  Table table(MixedVars());
  ASSERT_EQ(Generate(table), kS_OK);
  GenerationReport report;
  ASSERT_EQ(Generate(table, &report), kS_OK);
  EXPECT_TRUE(report.backedUp);
  std::vector<std::string> notes;
  for (const std::string& line : status_.Take()) {
    if (line.rfind("Note - ", 0) == 0) notes.push_back(line);
  }
  // First start: the draft, the new file of the first and of the second
  // stage; second start: the backup and the new file.
  ASSERT_EQ(notes.size(), 5u);
  for (size_t i = 0; i < notes.size(); ++i) {
    const std::string& name = held[std::vector<int>{0, 1, 1, 2, 1}[i]];
    EXPECT_EQ(notes[i].rfind("Note - " + name + " is held by someone else; " + name + "-", 0), 0u) << notes[i];
  }
  EXPECT_EQ(Query("select * from ParameterDefaultsState"), (std::vector<std::string>{"_BrevManaged_||True|"}));
  for (const std::string& name : held) EXPECT_TRUE(std::filesystem::is_directory(name)) << name;
}

// Without a backup the previous content could not be got back: the file is
// then not saved over.
TEST_F(PopulationGenerate, NoSaveWithoutBackup) {
  class NoBackupEnv : public platform::FileEnv {
   public:
    std::unique_ptr<platform::WritableFile> NewFile(const std::string& path) override {
      if (path.find(".bak") != std::string::npos) return nullptr;
      return Default()->NewFile(path);
    }
    bool ReplaceFile(const std::string& from, const std::string& to) override {
      return Default()->ReplaceFile(from, to);
    }
    bool RemoveFile(const std::string& path) override { return Default()->RemoveFile(path); }
  } env;

  Table table(MixedVars());
  ASSERT_EQ(Generate(table, nullptr, &env), kS_OK);  // a new file needs no backup
  const std::string first = ReadFile(path_);
  status_.Take();
  GenerationReport report;
  EXPECT_EQ(Generate(table, &report, &env), kE_FAIL);
  EXPECT_FALSE(report.backedUp);
  EXPECT_FALSE(report.saved);
  EXPECT_EQ(ReadFile(path_), first);
  std::vector<std::string> lines = status_.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Error - Backing up Configuration File " + path_ + " to " + path_ +
                          ".bak: the file was left unchanged");
}

TEST_F(PopulationGenerate, FolderThatDoesNotExist) {
  path_ = platform::JoinPath(dir_.str(), "missing/BrevXPlane.brevConfig");
  GenerationReport report;
  EXPECT_EQ(Generate(Table(MixedVars()), &report), kE_FAIL);
  EXPECT_FALSE(report.created);
  EXPECT_FALSE(platform::PathExists(path_));
  std::vector<std::string> lines = status_.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Error - Creating Configuration File: " + path_);
  // The layout statements ran on no tree and said so.
  bool notLoaded = false;
  for (const std::string& line : debug_) notLoaded |= line.find("database not loaded properly") != std::string::npos;
  EXPECT_TRUE(notLoaded);
}

// One line per variable whose texts lose characters; a variable that is
// written nowhere (unresolved, not shown in a chart) is not mentioned.
TEST_F(PopulationGenerate, ReplacedCharactersAreReportedOncePerVariable) {
  std::vector<Var> vars;
  for (int i = 0; i < 9; ++i) vars.push_back(Var{"sim/v" + std::to_string(i), kTypeFloat});
  vars[1].longName = "a|b\tc";
  vars[1].units = "|";
  vars[2].type = kTypeUnresolved;
  vars[2].path = "sim/un|resolved";  // shown in chart 3 on the first start
  Var hidden{"sim/hid|den", kTypeUnresolved};
  vars.push_back(hidden);
  Var quoted{"sim/it's", kTypeInt};  // quotes are kept, not replaced
  vars.push_back(quoted);

  ASSERT_EQ(Generate(Table(vars)), kS_OK);
  std::vector<std::string> lines = status_.Take();
  std::vector<std::string> replaced;
  for (const std::string& l : lines) {
    if (l.rfind("Variable ", 0) == 0) replaced.push_back(l);
  }
  const std::string tail =
      ": '|' and control characters in its names, groups or units were replaced ('|' by '_', control characters by "
      "blanks) in the configuration file";
  EXPECT_EQ(replaced, (std::vector<std::string>{"Variable sim/v1" + tail, "Variable sim/un_resolved" + tail}));
  EXPECT_EQ(Query("select Parameter from ParametersSavedInDisplays where DataDisplayName = 'Stipchart3'"),
            (std::vector<std::string>{"un_resolved"}));

  // Later starts write no chart: the unresolved variable is not mentioned.
  ASSERT_EQ(Generate(Table(vars)), kS_OK);
  replaced.clear();
  for (const std::string& l : status_.Take()) {
    if (l.rfind("Variable ", 0) == 0) replaced.push_back(l);
  }
  EXPECT_EQ(replaced, (std::vector<std::string>{"Variable sim/v1" + tail}));
}

}  // namespace
