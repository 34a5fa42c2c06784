// The receiver's parameter definition parser and frame checker: the files
// and frames the plug-in produces pass, and each kind of damage is caught
// with a message that says what and where.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/prn_file.h"
#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "stream/frame_builder.h"
#include "stream/frame_layout.h"
#include "stream/sample_store.h"
#include "tests/support/fake_xplm.h"
#include "tools/tarvik-listen/frame_decoder.h"
#include "tools/tarvik-listen/prn_parser.h"

namespace {

using fakexplm::AddDataRef;

TEST(PrnParserTest, ReadsBackWhatThePlugInWrites) {
  fakexplm::Reset();
  AddDataRef("sim/a/lat", xplmType_Float);
  AddDataRef("sim/a/", xplmType_Int);
  AddDataRef("sim/a/two words", xplmType_Double);
  AddDataRef("sim/a/N", xplmType_FloatArray).floats.assign(8, 0);
  tVariableTable variables;
  ASSERT_EQ(BuildVariableTable("h\nsim/a/lat\nsim/a/missing\nsim/a/\nsim/a/two words\nsim/a/N\n", variables), kS_OK);
  listen::ParameterTable table;
  std::string error;
  ASSERT_TRUE(listen::ParsePrnText(PrnFileText(variables), table, error)) << error;

  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[1].name, "CurrentTimeHigh");
  EXPECT_EQ(table[1].type, 1);
  EXPECT_EQ(table[1].systemType, "MajorTime");
  EXPECT_EQ(table[2].systemType, "MinorTime");
  EXPECT_EQ(table[3].name, "lat");
  EXPECT_EQ(table[3].type, 2);
  EXPECT_EQ(table[3].rate, "50.000000");
  EXPECT_EQ(table.count(4), 0u);
  EXPECT_EQ(table[5].name, "");
  EXPECT_EQ(table[5].type, 0);
  EXPECT_EQ(table[6].name, "two words");
  EXPECT_EQ(table[6].type, 5);
  EXPECT_EQ(table[7].name, "N");
  EXPECT_EQ(table[7].dataSize, 32);
  EXPECT_EQ(listen::ExpectedValueSize(table[7]), 32);
}

TEST(PrnParserTest, MalformedLinesAreRejectedWithTheirLineNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"1 T 0.0 1\nx lat 50.0 2\n", "line 2: parameter number"},
      {"3 lat 50.000000\n", "line 1: rate is not a number"},
      {"3 lat\n", "line 1: expected NUMBER NAME RATE TYPE"},
      {"3\n", "line 1: expected"},
      {"3 lat fast 2\n", "line 1: rate"},
      {"3 lat 50.0 two\n", "line 1: data type"},
      {"\n\n7 N 50.000000 7\n", "line 3: blob without DataSize"},
      {"7 N 50.000000 7 DataSize = -4\n", "line 1: DataSize"},
      {"3 a 50.0 2\r\n3 b 50.0 2\r\n", "line 2: parameter number 3 defined twice"},
      {"0 zero 50.0 2\n", "line 1: parameter number"},
      {"99999999999 big 50.0 2\n", "line 1: parameter number"},
  };
  for (const auto& [text, message] : cases) {
    listen::ParameterTable table;
    std::string error;
    EXPECT_FALSE(listen::ParsePrnText(text, table, error)) << text;
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
  }
}

class FrameCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakexplm::Reset();
    AddDataRef("c/i", xplmType_Int).intValue = -3;
    AddDataRef("c/f", xplmType_Float).floatValue = 1.25f;
    AddDataRef("c/d", xplmType_Double).doubleValue = 0.1;
    AddDataRef("c/N", xplmType_FloatArray).floats = {1.5f, -2.0f};
    AddDataRef("c/raw", xplmType_Data).bytes = {0xDE, 0xAD};
    ASSERT_EQ(BuildVariableTable("h\nc/i\nc/missing\nc/f\nc/d\nc/N\nc/raw\n", variables_), kS_OK);
    std::string error;
    ASSERT_TRUE(listen::ParsePrnText(PrnFileText(variables_), table_, error)) << error;
    ASSERT_EQ(store_.Build(variables_.Entries(), variables_.Count()), kS_OK);
    store_.Sample();
  }
  void TearDown() override {
    store_.Release();
    variables_.Release();
  }
  std::vector<uint8_t> Frame(uint32_t sequence, int64_t time = 5000000000LL) {
    std::vector<uint8_t> frame(store_.FrameSize());
    BuildFrame(store_, frame.data(), sequence, time);
    return frame;
  }

  listen::ParameterTable table_;
  tVariableTable variables_;
  tSampleStore store_;
};

TEST_F(FrameCheckerTest, ThePlugInsFramesPassAndDecodeByType) {
  listen::FrameChecker checker(table_);
  listen::DecodedFrame decoded;
  std::string error;
  for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
    std::vector<uint8_t> frame = Frame(sequence, 5000000000LL + sequence);
    ASSERT_TRUE(checker.Check(frame.data(), frame.size(), decoded, error)) << error;
  }
  EXPECT_EQ(decoded.sequence, 3u);
  EXPECT_EQ(decoded.timeNs, 5000000003LL);
  ASSERT_EQ(decoded.values.size(), 5u);
  EXPECT_EQ(listen::FormatValue(decoded.values[0], listen::BlobView::kHex, false), "-3");
  EXPECT_EQ(listen::FormatValue(decoded.values[1], listen::BlobView::kHex, false), "1.25");
  EXPECT_EQ(listen::FormatValue(decoded.values[2], listen::BlobView::kHex, false), "0.1");
  EXPECT_EQ(listen::FormatValue(decoded.values[3], listen::BlobView::kHex, false), "0000c03f000000c0");
  EXPECT_EQ(listen::FormatValue(decoded.values[3], listen::BlobView::kFloats, false), "[1.5 -2]");
  EXPECT_EQ(listen::FormatValue(decoded.values[3], listen::BlobView::kFloats, true), "[1.5,-2]");
  EXPECT_EQ(listen::FormatValue(decoded.values[3], listen::BlobView::kInts, true), "[1069547520,-1073741824]");
  EXPECT_EQ(listen::FormatValue(decoded.values[4], listen::BlobView::kHex, true), "\"dead\"");
  EXPECT_EQ(checker.SequenceGaps(), 0u);
}

TEST_F(FrameCheckerTest, DamagedFramesAreCaughtWithWhatAndWhere) {
  auto put = [](std::vector<uint8_t>& f, size_t at, uint32_t v) { PutU32(f.data() + at, v); };
  // Entries start at 56: c/i (3) at 56, c/f (5) at 68, c/d (6) at 80, N (7) at 96, raw (8) at 112.
  struct Damage {
    const char* label;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* message;
  };
  const std::vector<Damage> cases = {
      {"length word", [&](auto& f) { put(f, 0, 7); }, "at byte 0: length word 7 does not match"},
      {"counters differ", [&](auto& f) { put(f, 8, 2); }, "at byte 8: second sequence word 2 differs"},
      {"first sequence is not 1", [&](auto& f) { put(f, 4, 5), put(f, 8, 5); }, "at byte 4: sequence number 5, expected 1"},
      {"reserved byte", [&](auto& f) { f[20] = 1; }, "at byte 20: reserved byte"},
      {"time entry number", [&](auto& f) { put(f, 44, 9); }, "at byte 32: the time entries"},
      {"unknown parameter", [&](auto& f) { put(f, 68, 4); }, "at byte 68: parameter number 4 is not in the parameter"},
      {"order", [&](auto& f) { put(f, 80, 5); }, "at byte 80: parameter number 5 does not follow 5"},
      {"size against type", [&](auto& f) { put(f, 60, 8); }, "at byte 60: parameter 3 (i) has 8 value bytes, its type needs 4"},
      {"blob size", [&](auto& f) { put(f, 116, 3); }, "at byte 116: parameter 8 (raw) has 3 value bytes"},
      {"runs past the end", [&](auto& f) { put(f, 116, 1000); }, "at byte 116: parameter 8 (raw) has 1000"},
      {"leftover bytes", [&](auto& f) { f.insert(f.end(), {0, 0, 0}); put(f, 0, static_cast<uint32_t>(f.size() - 4)); },
       "at byte 122: 3 bytes left"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.label);
    listen::FrameChecker checker(table_);
    std::vector<uint8_t> frame = Frame(1);
    d.apply(frame);
    listen::DecodedFrame decoded;
    std::string error;
    EXPECT_FALSE(checker.Check(frame.data(), frame.size(), decoded, error));
    EXPECT_EQ(error.rfind(d.message, 0), 0u) << error;
  }
}

TEST_F(FrameCheckerTest, SequenceGapsAndTimeGoingBackAreCounted) {
  listen::FrameChecker checker(table_);
  listen::DecodedFrame decoded;
  std::string error;
  std::vector<uint8_t> frame = Frame(1, 100);
  EXPECT_TRUE(checker.Check(frame.data(), frame.size(), decoded, error));
  frame = Frame(3, 200);
  EXPECT_FALSE(checker.Check(frame.data(), frame.size(), decoded, error));
  EXPECT_EQ(error, "at byte 4: sequence number 3, expected 2");
  frame = Frame(4, 300);
  EXPECT_TRUE(checker.Check(frame.data(), frame.size(), decoded, error)) << error;  // follows on from 3
  frame = Frame(5, 250);
  EXPECT_FALSE(checker.Check(frame.data(), frame.size(), decoded, error));
  EXPECT_EQ(error, "at byte 40: time stamp went back");
  EXPECT_EQ(checker.SequenceGaps(), 1u);
  EXPECT_TRUE(listen::CheckLengthWord(52).empty());
  EXPECT_FALSE(listen::CheckLengthWord(51).empty());
  EXPECT_FALSE(listen::CheckLengthWord(0xFFFFFFFFu).empty());
  const uint8_t hello[5] = {1, 101, 0, 0, 0};
  const uint8_t wrong[5] = {1, 100, 0, 0, 0};
  EXPECT_TRUE(listen::IsValidHello(hello));
  EXPECT_FALSE(listen::IsValidHello(wrong));
}

}  // namespace
