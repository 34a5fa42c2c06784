/*
 * Lays out each streamed entry at an 8-byte aligned offset within one slot, allocates kSlotCount
 * zeroed slots, and hands samples between threads through latest_ and a pin count per slot. Sample
 * and LatestValue do nothing until Build succeeds, and Release empties the store again. Sample
 * fills a slot that is neither latest nor pinned, then stores its number in latest_. Pin counts a
 * reader on the latest slot, so Sample skips that slot until Unpin.
 */
#include "stream/sample_store.h"

#include <cstring>
#include <limits>
#include <new>

#include "stream/frame_layout.h"

namespace {

constexpr std::align_val_t kAlignment{8};

// Rounds up to a multiple of 8, so 13 becomes 16 and 16 stays 16; this keeps every value 8-byte
// aligned.
size_t RoundUp8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

// Clears what a short copy left of the previous sample in this snapshot.
void ClearTail(uint8_t* value, int copied, int count, int unit) {
  // A negative count from the simulator call is treated as nothing copied, so the whole value is
  // zeroed.
  if (copied < 0) copied = 0;
  if (copied < count) std::memset(value + static_cast<size_t>(copied) * unit, 0,
                                  static_cast<size_t>(count - copied) * unit);
}

}  // namespace

HResult tSampleStore::Build(const VariableEntry* table, int32_t count) {
  Release();
  try {
    size_t offset = 0;
    uint64_t frameSize = kFrameHeaderSize;
    offsetOfIndex_.assign(static_cast<size_t>(count > 0 ? count : 0), -1);
    for (int32_t i = 0; i < count; ++i) {
      const VariableEntry& entry = table[i];
      int32_t size = entry.ValueSize();
      // Skips unresolved entries and non-blob entries of size zero, but keeps blob entries even
      // when they are empty. Parameter numbers still follow the table index, so skipped entries
      // leave gaps.
      if (entry.TypeCode == kTypeUnresolved || (entry.TypeCode != kTypeBlob && size == 0)) continue;
      Item item{};
      item.dataRef = entry.DataRef;
      item.parameterNumber = i + kFirstVariableParameterNumber;
      item.typeCode = entry.TypeCode;
      item.arrayKind = entry.ArrayKind;
      item.count = entry.ArrayKind == kArrayBytes ? entry.DataSize : entry.ElementCount;
      item.size = size;
      item.offset = static_cast<uint32_t>(offset);
      offsetOfIndex_[static_cast<size_t>(i)] = static_cast<int32_t>(offset);
      // Values are packed at aligned offsets: sizes 4 then 8 give offsets 0 and 8 and a 16-byte
      // slot.
      offset = RoundUp8(offset + static_cast<size_t>(size));
      frameSize += kEntryHeaderSize + static_cast<uint64_t>(size);
      // Crossing either limit empties the store rather than build a frame whose 32-bit length or
      // offsets would overflow.
      if (frameSize > kMaxFrameSize || offset > std::numeric_limits<uint32_t>::max()) {
        Release();
        return kE_OUTOFMEMORY;
      }
      items_.push_back(item);
    }
    // An empty layout still gets 8 bytes per slot, so storage_ is non-null and Ready() holds.
    slotBytes_ = offset > 0 ? offset : 8;
    storage_ = static_cast<uint8_t*>(::operator new(slotBytes_ * kSlotCount, kAlignment, std::nothrow));
    if (storage_ == nullptr) {
      Release();
      return kE_OUTOFMEMORY;
    }
    std::memset(storage_, 0, slotBytes_ * kSlotCount);
    frameSize_ = static_cast<uint32_t>(frameSize);
    latest_.store(0);
    for (auto& pin : pins_) pin.store(0);
    return kS_OK;
  } catch (const std::bad_alloc&) {
    Release();
    return kE_OUTOFMEMORY;
  }
}

void tSampleStore::Release() {
  if (storage_ != nullptr) ::operator delete(storage_, kAlignment);
  storage_ = nullptr;
  slotBytes_ = 0;
  frameSize_ = kFrameHeaderSize;
  items_.clear();
  items_.shrink_to_fit();
  offsetOfIndex_.clear();
  offsetOfIndex_.shrink_to_fit();
}

void tSampleStore::Sample() {
  if (storage_ == nullptr) return;
  const int current = latest_.load(std::memory_order_relaxed);  // only this thread stores it
  int target = -1;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // The first slot that is neither latest nor pinned is chosen. Of the kMaxReaders + 2 slots,
    // one is always free while at most kMaxReaders pins are held.
    if (slot != current && pins_[slot].load(std::memory_order_seq_cst) == 0) {
      target = slot;
      break;
    }
  }
  if (target < 0) return;  // more readers than allowed: keep the latest sample
  uint8_t* data = SlotData(target);
  for (const Item& item : items_) {
    uint8_t* value = data + item.offset;
    switch (item.typeCode) {
      case kTypeInt: {
        int v = XPLMGetDatai(item.dataRef);
        std::memcpy(value, &v, sizeof v);
        break;
      }
      case kTypeFloat: {
        float v = XPLMGetDataf(item.dataRef);
        std::memcpy(value, &v, sizeof v);
        break;
      }
      case kTypeDouble: {
        double v = XPLMGetDatad(item.dataRef);
        std::memcpy(value, &v, sizeof v);
        break;
      }
      // The array getters return how many elements they copied. The remainder is zeroed so that no
      // bytes of an older sample stay in the slot.
      case kTypeBlob:
        if (item.arrayKind == kArrayFloat) {
          int n = XPLMGetDatavf(item.dataRef, reinterpret_cast<float*>(value), 0, item.count);
          if (n < item.count) ClearTail(value, n, item.count, 4);
        } else if (item.arrayKind == kArrayInt) {
          int n = XPLMGetDatavi(item.dataRef, reinterpret_cast<int*>(value), 0, item.count);
          if (n < item.count) ClearTail(value, n, item.count, 4);
        } else {
          int n = XPLMGetDatab(item.dataRef, value, 0, item.count);
          if (n < item.count) ClearTail(value, n, item.count, 1);
        }
        break;
      default:
        break;
    }
  }
  // The slot is published only after every value is written, so a reader that pins it sees a
  // complete sample.
  latest_.store(target, std::memory_order_seq_cst);
}

const uint8_t* tSampleStore::LatestValue(int32_t index) const {
  if (storage_ == nullptr || index < 0 || static_cast<size_t>(index) >= offsetOfIndex_.size()) return nullptr;
  int32_t offset = offsetOfIndex_[static_cast<size_t>(index)];
  if (offset < 0) return nullptr;
  return Snapshot(latest_.load(std::memory_order_relaxed)) + offset;
}

// Raises the count of the slot it read as latest, then reads latest_ again. If a publish came in
// between, the pin is undone and the loop retries.
int tSampleStore::Pin() {
  for (;;) {
    int slot = latest_.load(std::memory_order_seq_cst);
    pins_[slot].fetch_add(1, std::memory_order_seq_cst);
    // Still the latest: the simulator thread will not pick it until unpinned.
    if (latest_.load(std::memory_order_seq_cst) == slot) return slot;
    pins_[slot].fetch_sub(1, std::memory_order_seq_cst);
  }
}

// The release order makes the reader's copying happen before Sample can reuse the slot.
void tSampleStore::Unpin(int slot) { pins_[slot].fetch_sub(1, std::memory_order_release); }
