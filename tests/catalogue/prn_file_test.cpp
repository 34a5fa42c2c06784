/*
 * Tests WritePrnFile against a fake simulator. Datarefs are published with fakexplm, a variable
 * table is built from text, and the written file and the status lines are compared with exact
 * expected text. The fake is reset in SetUp, and each test writes into its own temporary folder.
 */
#include "catalogue/prn_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "platform/output_file.h"
#include "tests/store/store_test_util.h"
#include "tests/support/fake_xplm.h"
#include "tests/support/files.h"
#include "tests/support/status_lines.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class PrnFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fakexplm::Reset(); }

  HResult Write(platform::FileEnv* env = nullptr) { return WritePrnFile(path_, table_, status_, env); }

  testsupport::TempDir folder_;
  std::string path_ = folder_.Path("BrevXPlane.prn");
  tVariableTable table_;
  testsupport::StatusLines status_;
};

TEST_F(PrnFileTest, WritesEveryResolvedVariableWithGapsForTheOthers) {
  fakexplm::AddDataRef("sim/a/speed", xplmType_Double);
  fakexplm::AddDataRef("sim/a/lat", xplmType_Float | xplmType_Int);
  // Eight floats: the expected line says DataSize = 32, four bytes each.
  fakexplm::AddDataRef("sim/a/N", xplmType_FloatArray).floats.assign(8, 0.0f);
  fakexplm::AddDataRef("sim/a/count", xplmType_Int);
  fakexplm::AddDataRef("sim/a/", xplmType_Float);
  fakexplm::AddDataRef("sim/a/raw", xplmType_Data).bytes.assign(3, 0);
  ASSERT_EQ(
      BuildVariableTable("h\nsim/a/speed\nsim/a/missing\nsim/a/lat\nsim/a/N\nsim/a/count\nsim/a/\nsim/a/raw\n", table_),
      kS_OK);
  // Write over an older, longer file: it is replaced, not appended to.
  WriteFile(folder_.Path("BrevXPlane.prn"), std::string(5000, 'z'));

  ASSERT_EQ(Write(), kS_OK);
  // Variable lines are numbered from 3, after the two time lines. Number 4 is missing because
  // sim/a/missing is not published. The fourth field follows the dataref's type: Double 5, Float
  // or Float|Int 2, Int 0, float array and raw data 7.
  EXPECT_EQ(ReadFile(folder_.Path("BrevXPlane.prn")),
            "1 CurrentTimeHigh 0.0 1 SystemParamType = MajorTime\r\n"
            "2 CurrentTimeLow 0.0 1 SystemParamType = MinorTime\r\n"
            "3 speed 50.000000 5\r\n"
            "5 lat 50.000000 2\r\n"
            "6 N 50.000000 7 DataSize = 32\r\n"
            "7 count 50.000000 0\r\n"
            "8  50.000000 2\r\n"
            "9 raw 50.000000 7 DataSize = 3\r\n");
  std::vector<std::string> lines = status_.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Created PRN File: " + folder_.Path("BrevXPlane.prn"));
}

TEST_F(PrnFileTest, NoVariablesGiveTheTwoTimeLines) {
  ASSERT_EQ(Write(), kS_OK);
  EXPECT_EQ(ReadFile(folder_.Path("BrevXPlane.prn")),
            "1 CurrentTimeHigh 0.0 1 SystemParamType = MajorTime\r\n"
            "2 CurrentTimeLow 0.0 1 SystemParamType = MinorTime\r\n");
}

TEST_F(PrnFileTest, AFileThatCannotBeCreatedIsReported) {
  // The parent folder is never created, so the file cannot be opened.
  path_ = platform::JoinPath(folder_.Path("missing"), "BrevXPlane.prn");
  EXPECT_EQ(Write(), kE_FAIL);
  std::vector<std::string> lines = status_.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Error - Creating PRN File: " + platform::JoinPath(folder_.Path("missing"), "BrevXPlane.prn"));
}

TEST_F(PrnFileTest, TheFileIsReplacedInOneStepOrNotAtAll) {
  const std::string path = folder_.Path("BrevXPlane.prn");
  // The lambda runs one write in the given environment, expects a single status line starting with
  // the success or failure prefix, and returns whether the write succeeded.
  storetest::ExpectEveryWriteFaultLeavesTheTarget(path, "an older parameter file", [this](platform::FileEnv& env) {
    const bool ok = Write(&env) == kS_OK;
    std::vector<std::string> lines = status_.Take();
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.at(0).rfind(ok ? "Created PRN File: " : "Error - Creating PRN File: ", 0), 0u) << lines.at(0);
    return ok;
  });
}

TEST_F(PrnFileTest, WhateverIsAtTheNameIsReplacedNeverWrittenThrough) {
  namespace fs = std::filesystem;
  const std::string path = folder_.Path("BrevXPlane.prn");
  const std::string twoTimeLines =
      "1 CurrentTimeHigh 0.0 1 SystemParamType = MajorTime\r\n"
      "2 CurrentTimeLow 0.0 1 SystemParamType = MinorTime\r\n";
  // A name beside it held by someone else: a unique one, and the log says so.
  const std::string held = platform::ReplacementPathOf(path);
  // A folder sits at the replacement name: the write still succeeds, and the first status line
  // names held and a name beginning with held followed by '-'.
  fs::create_directory(held);
  ASSERT_EQ(Write(), kS_OK);
  EXPECT_EQ(ReadFile(path), twoTimeLines);
  std::vector<std::string> lines = status_.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Note - " + held + " is held by someone else; " + held + "-", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "Created PRN File: " + path);
#ifndef _WIN32
  // A link at the name: replaced, what it leads to left alone.
  const std::string victim = folder_.Path("victim");
  WriteFile(victim, "precious");
  fs::remove(path);
  // The link at path points at victim; afterwards path must be a plain file with the two time
  // lines, and victim must be untouched.
  fs::create_symlink(victim, path);
  ASSERT_EQ(Write(), kS_OK);
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(ReadFile(path), twoTimeLines);
  EXPECT_EQ(ReadFile(victim), "precious");
#endif
}

}  // namespace
