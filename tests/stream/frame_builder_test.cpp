/*
 * Checks how BuildFrame lays out a frame from a tSampleStore. A frame is a 56-byte header followed
 * by one entry per resolved variable. Each entry is a 32-bit number, a 32-bit length and then the
 * value bytes of the latest sample, with no padding. Load builds the variable table from dataref
 * names and lays out the store; Sample must run before a frame can show values; Frame builds into
 * a padded buffer and trims it to FrameSize. Words are read little-endian through GetU32.
 */
#include "stream/frame_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "stream/frame_layout.h"
#include "tests/support/fake_xplm.h"

namespace {

using fakexplm::AddDataRef;

class FrameBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { fakexplm::Reset(); }
  void TearDown() override {
    store_.Release();
    variables_.Release();
  }

  // Loads a table of the given dataref names (one per line) and lays out
  // the store for it.
  void Load(const std::vector<std::string>& names) {
    std::string text = "header\n";
    // Each name gets five further comma-separated fields, so every line has the full field count
    // the table parser accepts.
    for (const std::string& n : names) text += n + ",G,S,s,l,u\n";
    ASSERT_EQ(BuildVariableTable(text, variables_), kS_OK);
    ASSERT_EQ(store_.Build(variables_.Entries(), variables_.Count()), kS_OK);
  }

  std::vector<uint8_t> Frame(uint32_t sequence = 1, int64_t streamTime = 0) {
    // The 16 spare bytes keep any write past FrameSize inside the vector's allocation; the resize
    // then drops them before the frame is compared.
    std::vector<uint8_t> frame(store_.FrameSize() + 16, 0xEE);
    BuildFrame(store_, frame.data(), sequence, streamTime);
    frame.resize(store_.FrameSize());
    return frame;
  }

  tVariableTable variables_;
  tSampleStore store_;
};

uint32_t Word(const std::vector<uint8_t>& frame, size_t offset) { return GetU32(frame.data() + offset); }

// Each entry costs 8 bytes plus its value. Twelve floats give 56 + 12 * (8 + 4) = 200, a double
// gives 8 + 8, and an 8-float array gives 8 + 32. A name with type 0, or one never registered
// (-1), adds nothing.
TEST_F(FrameBuilderTest, FrameSizesFollowTheStreamedVariables) {
  struct SizeCase {
    const char* label;
    std::vector<std::pair<std::string, int>> datarefs;  // name, types (0 = unknown)
    uint32_t size;
  };
  std::vector<std::pair<std::string, int>> twelveFloats;
  for (int i = 0; i < 12; ++i) twelveFloats.emplace_back("f/" + std::to_string(i), xplmType_Float);
  const std::vector<SizeCase> cases = {
      {"no variables", {}, 56},
      {"twelve floats", twelveFloats, 200},
      {"a double", {{"d/x", xplmType_Double}}, 56 + 16},
      {"a float array of 8", {{"a/x", xplmType_FloatArray}}, 56 + 40},
      {"unresolved ones take no room", {{"u/x", 0}, {"i/x", xplmType_Int}, {"nowhere", -1}}, 56 + 12},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.label);
    fakexplm::Reset();
    std::vector<std::string> names;
    for (const auto& [name, types] : c.datarefs) {
      // Every registered ref gets 8 floats of 0.5, so an array type lays out 8 elements. A types
      // value of -1 leaves the name unregistered.
      if (types >= 0) AddDataRef(name, types).floats.assign(8, 0.5f);
      names.push_back(name);
    }
    Load(names);
    EXPECT_EQ(store_.FrameSize(), c.size);
    std::vector<uint8_t> frame = Frame();
    // The first word is the frame size minus the 4 bytes of the word itself.
    EXPECT_EQ(Word(frame, 0), c.size - 4);
  }
}

TEST_F(FrameBuilderTest, HeaderCarriesSequenceTwiceReservedZerosAndBothTimeHalves) {
  Load({});
  // The upper 32 bits of this time are 0x12 and the lower 32 bits are 0x34567890. They go out as
  // two small entries shaped like variable entries: number 1, length 4, high half, then number 2,
  // length 4, low half.
  const int64_t streamTime = 0x0000001234567890LL;
  std::vector<uint8_t> frame = Frame(7, streamTime);
  ASSERT_EQ(frame.size(), 56u);
  EXPECT_EQ(Word(frame, 0), 52u);
  EXPECT_EQ(Word(frame, 4), 7u);
  EXPECT_EQ(Word(frame, 8), 7u);
  // Bytes 12 to 31 are reserved and must be zero even though the buffer was prefilled with 0xEE.
  for (size_t i = 12; i < 32; ++i) EXPECT_EQ(frame[i], 0) << i;
  EXPECT_EQ(Word(frame, 32), 1u);
  EXPECT_EQ(Word(frame, 36), 4u);
  EXPECT_EQ(Word(frame, 40), 0x12u);
  EXPECT_EQ(Word(frame, 44), 2u);
  EXPECT_EQ(Word(frame, 48), 4u);
  EXPECT_EQ(Word(frame, 52), 0x34567890u);
  // Little-endian on the wire.
  EXPECT_EQ(frame[52], 0x90);
  EXPECT_EQ(frame[55], 0x34);
}

TEST_F(FrameBuilderTest, EntriesCarryTheLatestSampleOfEveryTypeAndSkipUnresolvedNumbers) {
  fakexplm::DataRef& i = AddDataRef("v/i", xplmType_Int);
  fakexplm::DataRef& f = AddDataRef("v/f", xplmType_Float);
  // A ref offering both double and float is sent as an 8-byte double.
  fakexplm::DataRef& d = AddDataRef("v/d", xplmType_Double | xplmType_Float);
  fakexplm::DataRef& af = AddDataRef("v/af", xplmType_FloatArray);
  fakexplm::DataRef& ai = AddDataRef("v/ai", xplmType_IntArray);
  fakexplm::DataRef& b = AddDataRef("v/b", xplmType_Data);
  fakexplm::DataRef& never = AddDataRef("v/never", xplmType_Unknown);
  af.floats = {1.5f, -2.25f, 3.0f};
  ai.ints = {-1, 2};
  b.bytes = {0xAB, 0x00, 0x7F};
  Load({"v/i", "v/missing", "v/f", "v/never", "v/d", "v/af", "v/ai", "v/b"});

  i.intValue = -42;
  f.floatValue = 0.125f;
  d.doubleValue = 1234.5678;
  store_.Sample();
  // The frame reads the stored sample, not the live dataref. The read counts below confirm that
  // BuildFrame itself never reads a dataref.
  i.intValue = 99;  // changed after the sample: not in the frame
  std::vector<uint8_t> frame = Frame();

  struct Expected {
    uint32_t number;
    std::vector<uint8_t> value;
  };
  auto bytesOf = [](const auto& v) {
    std::vector<uint8_t> out(sizeof v);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
  };
  auto arrayBytes = [](const auto& values) {
    std::vector<uint8_t> out(values.size() * sizeof(values[0]));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
  };
  // Entry numbers follow table position and keep gaps where unresolved names are skipped: v/i is
  // 3, v/missing would be 4, and v/f is 5. Arrays carry their full length (3 floats are 12 bytes),
  // and data carries its 3 bytes unpadded.
  const std::vector<Expected> expected = {
      {3, bytesOf(int32_t{-42})},
      {5, bytesOf(0.125f)},
      {7, bytesOf(1234.5678)},
      {8, arrayBytes(af.floats)},
      {9, arrayBytes(ai.ints)},
      {10, b.bytes},
  };
  size_t at = 56;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.number);
    ASSERT_LE(at + 8 + e.value.size(), frame.size());
    EXPECT_EQ(Word(frame, at), e.number);
    EXPECT_EQ(Word(frame, at + 4), e.value.size());
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + static_cast<long>(at + 8),
                                   frame.begin() + static_cast<long>(at + 8 + e.value.size())),
              e.value);
    at += 8 + e.value.size();
  }
  // The entries end exactly at the frame size, so nothing trails the last unpadded entry.
  EXPECT_EQ(at, frame.size());
  EXPECT_EQ(never.reads, 0);  // an unresolved entry is never read
  EXPECT_EQ(i.reads, 1);
  EXPECT_EQ(af.reads, 1);
}

// After kSlotCount samples every snapshot slot holds four 7s. When the array shrinks to two
// elements, the frame keeps the four-element room laid out at Build and zero-fills the tail rather
// than taking 7s from an older slot.
TEST_F(FrameBuilderTest, AnArrayThatShrinksIsZeroFilledNotMixedWithOlderSamples) {
  fakexplm::DataRef& af = AddDataRef("v/af", xplmType_FloatArray);
  af.floats.assign(4, 7.0f);
  Load({"v/af"});
  for (int k = 0; k < tSampleStore::kSlotCount; ++k) store_.Sample();  // every snapshot holds 7s
  af.floats = {1.0f, 2.0f};
  store_.Sample();
  std::vector<uint8_t> frame = Frame();
  float values[4];
  // The first entry's value starts after the 56-byte header and its own 8-byte number and length.
  std::memcpy(values, frame.data() + 56 + 8, sizeof values);
  EXPECT_EQ(values[0], 1.0f);
  EXPECT_EQ(values[1], 2.0f);
  EXPECT_EQ(values[2], 0.0f);
  EXPECT_EQ(values[3], 0.0f);
}

}  // namespace
