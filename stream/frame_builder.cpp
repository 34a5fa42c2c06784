/*
 * Writes the 56-byte header in place, then the entries for every store item, taken from one pinned
 * snapshot. The value bytes are copied unchanged, so their byte order is the machine's own.
 */
#include "stream/frame_builder.h"

#include <bit>
#include <cstring>

#include "stream/frame_layout.h"

// Values are copied as the simulator stored them; every target of the
// plug-in is little-endian, which is the byte order of the frame.
static_assert(std::endian::native == std::endian::little, "frame values are copied in native byte order");

void BuildFrame(tSampleStore& store, uint8_t* frame, uint32_t sequence, int64_t streamTime) {
  const uint32_t frameSize = store.FrameSize();
  // The length word does not count itself: one 4-byte float item gives FrameSize 56 + 8 + 4 = 68,
  // which is written as 64.
  PutU32(frame + 0, frameSize - 4);
  PutU32(frame + 4, sequence);
  PutU32(frame + 8, sequence);
  std::memset(frame + 12, 0, 20);
  PutU32(frame + 32, kTimeHighParameter);
  PutU32(frame + 36, 4);
  PutU32(frame + 40, static_cast<uint32_t>(static_cast<uint64_t>(streamTime >> 32)));
  PutU32(frame + 44, kTimeLowParameter);
  PutU32(frame + 48, 4);
  PutU32(frame + 52, static_cast<uint32_t>(static_cast<uint64_t>(streamTime)));

  // An unbuilt store reports a FrameSize of 56, so the frame is then the header alone.
  if (!store.Ready()) return;
  uint8_t* out = frame + kFrameHeaderSize;
  // The pin keeps Sample from refilling this slot while its values are copied; Unpin must follow.
  const int slot = store.Pin();
  const uint8_t* snapshot = store.Snapshot(slot);
  for (const tSampleStore::Item& item : store.Items()) {
    PutU32(out, static_cast<uint32_t>(item.parameterNumber));
    PutU32(out + 4, static_cast<uint32_t>(item.size));
    std::memcpy(out + kEntryHeaderSize, snapshot + item.offset, static_cast<size_t>(item.size));
    out += kEntryHeaderSize + static_cast<uint32_t>(item.size);
  }
  store.Unpin(slot);
}
