#include "catalogue/prn_file.h"

#include <gtest/gtest.h>

#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "tests/catalogue/test_support.h"

namespace {

using test_support::ReadFile;
using test_support::TakeStatusLines;
using test_support::WorkingFolderFixture;
using test_support::WriteFile;

class PrnFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fakexplm::Reset(); }
  void TearDown() override { ReleaseVariableTable(); }
  WorkingFolderFixture folder_;
};

TEST_F(PrnFileTest, WritesEveryResolvedVariableWithGapsForTheOthers) {
  test_support::AddDataRef("sim/a/speed", xplmType_Double);
  test_support::AddDataRef("sim/a/lat", xplmType_Float | xplmType_Int);
  test_support::AddDataRef("sim/a/N", xplmType_FloatArray).floats.assign(8, 0.0f);
  test_support::AddDataRef("sim/a/count", xplmType_Int);
  test_support::AddDataRef("sim/a/", xplmType_Float);
  test_support::AddDataRef("sim/a/raw", xplmType_Data).bytes.assign(3, 0);
  ASSERT_EQ(BuildVariableTable("h\nsim/a/speed\nsim/a/missing\nsim/a/lat\nsim/a/N\nsim/a/count\nsim/a/\nsim/a/raw\n"),
            kS_OK);
  // Write over an older, longer file: it is replaced, not appended to.
  WriteFile(folder_.PathOf("BrevXPlane.prn"), std::string(5000, 'z'));

  ASSERT_EQ(WritePrnFile(), kS_OK);
  EXPECT_EQ(ReadFile(folder_.PathOf("BrevXPlane.prn")),
            "1 CurrentTimeHigh 0.0 1 SystemParamType = MajorTime\r\n"
            "2 CurrentTimeLow 0.0 1 SystemParamType = MinorTime\r\n"
            "3 speed 50.000000 5\r\n"
            "5 lat 50.000000 2\r\n"
            "6 N 50.000000 7 DataSize = 32\r\n"
            "7 count 50.000000 0\r\n"
            "8  50.000000 2\r\n"
            "9 raw 50.000000 7 DataSize = 3\r\n");
  std::vector<std::string> lines = TakeStatusLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Created PRN File: " + folder_.PathOf("BrevXPlane.prn"));
}

TEST_F(PrnFileTest, NoVariablesGiveTheTwoTimeLines) {
  ASSERT_EQ(WritePrnFile(), kS_OK);
  EXPECT_EQ(ReadFile(folder_.PathOf("BrevXPlane.prn")),
            "1 CurrentTimeHigh 0.0 1 SystemParamType = MajorTime\r\n"
            "2 CurrentTimeLow 0.0 1 SystemParamType = MinorTime\r\n");
}

TEST_F(PrnFileTest, AFileThatCannotBeCreatedIsReported) {
  WorkingFolder.Assign(folder_.PathOf("missing").c_str());
  EXPECT_EQ(WritePrnFile(), kE_FAIL);
  std::vector<std::string> lines = TakeStatusLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Error - Creating PRN File: " + platform::JoinPath(folder_.PathOf("missing"), "BrevXPlane.prn"));
}

}  // namespace
