// The hand-over of samples from the simulator thread to the stream threads:
// under concurrent sampling and frame building every frame must carry one
// consistent sample (run under ThreadSanitizer as well).
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "stream/frame_builder.h"
#include "stream/frame_layout.h"
#include "stream/sample_store.h"
#include "tests/support/fake_xplm.h"

namespace {

using fakexplm::AddDataRef;

constexpr int kArrayLength = 64;
constexpr int kByteLength = 13;

// Every value of sample k is derived from k, so a frame mixing two samples
// shows as a disagreement.
void SetSample(uint32_t k) {
  auto& refs = fakexplm::Fake().datarefs;
  refs["h/int"].intValue = static_cast<int>(k);
  refs["h/float"].floatValue = static_cast<float>(k);
  // Both 32-bit halves of the double carry k.
  refs["h/double"].doubleValue = std::bit_cast<double>((static_cast<uint64_t>(k) << 32) | k);
  refs["h/floats"].floats.assign(kArrayLength, static_cast<float>(k));
  refs["h/bytes"].bytes.assign(kByteLength, static_cast<uint8_t>(k));
}

// The sample number a frame carries; fails the test when its values
// disagree.
uint32_t SampleOf(const uint8_t* frame) {
  const uint8_t* p = frame + kFrameHeaderSize;
  uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(GetU32(p + 8)));
  p += 12;
  float f;
  std::memcpy(&f, p + 8, 4);
  EXPECT_EQ(f, static_cast<float>(k));
  p += 12;
  uint64_t bits;
  std::memcpy(&bits, p + 8, 8);
  EXPECT_EQ(bits, (static_cast<uint64_t>(k) << 32) | k);
  p += 16;
  for (int i = 0; i < kArrayLength; ++i) {
    std::memcpy(&f, p + 8 + 4 * i, 4);
    if (f != static_cast<float>(k)) {
      ADD_FAILURE() << "array element " << i << " of sample " << k << " is " << f;
      break;
    }
  }
  p += 8 + 4 * kArrayLength;
  for (int i = 0; i < kByteLength; ++i) {
    if (p[8 + i] != static_cast<uint8_t>(k)) {
      ADD_FAILURE() << "byte " << i << " of sample " << k;
      break;
    }
  }
  return k;
}

TEST(HandOverTest, FramesBuiltWhileSamplingCarryOneWholeSampleInOrder) {
  fakexplm::Reset();
  AddDataRef("h/int", xplmType_Int);
  AddDataRef("h/float", xplmType_Float);
  AddDataRef("h/double", xplmType_Double);
  AddDataRef("h/floats", xplmType_FloatArray);
  AddDataRef("h/bytes", xplmType_Data);
  SetSample(0);
  tVariableTable variables;
  ASSERT_EQ(BuildVariableTable("h\nh/int\nh/float\nh/double\nh/floats\nh/bytes\n", variables), kS_OK);
  tSampleStore store;
  ASSERT_EQ(store.Build(variables.Entries(), variables.Count()), kS_OK);

  constexpr uint32_t kSamples = 20000;
  constexpr int kReaders = tSampleStore::kMaxReaders;
  std::atomic<bool> done{false};
  std::atomic<int> framesChecked{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      std::vector<uint8_t> frame(store.FrameSize());
      uint32_t previous = 0;
      uint32_t sequence = 0;
      while (!done.load()) {
        BuildFrame(store, frame.data(), ++sequence, 0);
        uint32_t k = SampleOf(frame.data());
        EXPECT_GE(k, previous) << "a frame went back to an older sample";
        previous = k;
        framesChecked.fetch_add(1);
      }
    });
  }
  // This thread plays the simulator: at least kSamples samples, and more
  // until the readers have built frames while it sampled (on a loaded
  // machine they may start only after the first samples are done).
  uint32_t k = 0;
  while (k < kSamples || (framesChecked.load() < kReaders && k < 100 * kSamples)) {
    SetSample(++k);
    store.Sample();
  }
  done.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_GT(framesChecked.load(), 0);

  std::vector<uint8_t> last(store.FrameSize());
  BuildFrame(store, last.data(), 1, 0);
  EXPECT_EQ(SampleOf(last.data()), k);
  store.Release();
}

TEST(HandOverTest, SamplingGoesOnWhileEveryReaderHoldsASnapshot) {
  fakexplm::Reset();
  fakexplm::DataRef& ref = AddDataRef("h/int", xplmType_Int);
  tVariableTable variables;
  ASSERT_EQ(BuildVariableTable("h\nh/int\n", variables), kS_OK);
  tSampleStore store;
  ASSERT_EQ(store.Build(variables.Entries(), variables.Count()), kS_OK);
  int pinned[tSampleStore::kMaxReaders];
  for (int round = 1; round <= 3 * tSampleStore::kSlotCount; ++round) {
    // Readers pin whatever is latest, as slow stream threads would.
    if (round <= tSampleStore::kMaxReaders) pinned[round - 1] = store.Pin();
    ref.intValue = round;
    store.Sample();
    int32_t seen;
    std::memcpy(&seen, store.LatestValue(0), 4);
    EXPECT_EQ(seen, round);
  }
  for (int slot : pinned) store.Unpin(slot);
  store.Release();
}

}  // namespace
