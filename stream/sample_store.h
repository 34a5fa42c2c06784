// tSampleStore: the latest sampled value of every streamed variable, handed
// from the simulator thread to the stream threads without data races and
// without torn values.
//
// The store holds kSlotCount snapshots of the whole value area (one 8-byte
// aligned slot per streamed variable). Every simulator frame, Sample() picks
// a snapshot that is neither the latest one nor pinned by a reader, fills it
// with the simulator calls, and publishes it with one atomic store. A stream
// thread pins the latest snapshot, copies the values into its frame and
// unpins it. A published snapshot is never written while pinned, so a frame
// carries one consistent sample of all variables: never half of an old and
// half of a new array, nor the halves of two different doubles.
//
// With at most kMaxReaders readers pinning at once, a free snapshot always
// exists, so the simulator thread never waits: Sample() costs the simulator
// calls plus a handful of atomic operations, allocates nothing and makes no
// system call. Pinning retries only when a publish falls between its two
// loads of the latest index.
//
// Thread-safety: Build and Release on the simulator thread while no other
// thread uses the store; Sample and LatestValue on the simulator thread
// only; Pin, Unpin, Snapshot, Items and FrameSize from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "catalogue/variable_table.h"
#include "templatelib/core/status.h"
#include "xplm/xplm.h"

class tSampleStore {
 public:
  static constexpr int kMaxReaders = 8;
  static constexpr int kSlotCount = kMaxReaders + 2;

  // One streamed (resolved) variable, in table order.
  struct Item {
    XPLMDataRef dataRef;
    int32_t parameterNumber;  // table index + 3
    int32_t typeCode;
    int32_t arrayKind;
    int32_t count;   // elements of a float or int array; bytes of byte data
    int32_t size;    // value bytes in the frame
    uint32_t offset; // of the value within a snapshot
  };

  tSampleStore() = default;
  ~tSampleStore() { Release(); }
  tSampleStore(const tSampleStore&) = delete;
  tSampleStore& operator=(const tSampleStore&) = delete;

  // Lays out the values of the resolved entries of `table` and allocates
  // the zeroed snapshots. kE_OUTOFMEMORY when they cannot be allocated or a
  // frame would not fit a 32-bit length (the store is then empty).
  HResult Build(const VariableEntry* table, int32_t count);
  void Release();
  bool Ready() const { return storage_ != nullptr; }

  // Reads every streamed variable from the simulator into a free snapshot
  // and publishes it.
  void Sample();

  // The value of table entry `index` in the latest snapshot; null when the
  // entry is not streamed. Simulator thread only.
  const uint8_t* LatestValue(int32_t index) const;

  // Pins the latest snapshot and returns its number. REQUIRES: Ready(), at
  // most kMaxReaders pins at once, each followed by Unpin.
  int Pin();
  void Unpin(int slot);
  const uint8_t* Snapshot(int slot) const { return storage_ + static_cast<size_t>(slot) * slotBytes_; }

  const std::vector<Item>& Items() const { return items_; }
  // Bytes of one frame: the 56-byte header and, per item, 8 + size.
  uint32_t FrameSize() const { return frameSize_; }

 private:
  uint8_t* SlotData(int slot) { return storage_ + static_cast<size_t>(slot) * slotBytes_; }

  std::vector<Item> items_;
  std::vector<int32_t> offsetOfIndex_;  // per table index, -1 when not streamed
  uint8_t* storage_ = nullptr;          // kSlotCount snapshots of slotBytes_
  size_t slotBytes_ = 0;
  uint32_t frameSize_ = 56;
  std::atomic<int> latest_{0};
  std::atomic<int> pins_[kSlotCount] = {};
};
