// The byte layout of the data link: the hello and the frames. All integers
// are little-endian; floating-point values are IEEE 754 little-endian.
//
// Frame: a 56-byte header, then one entry per streamed variable in table
// order, nothing between entries.
//   0  u32 frame size - 4 (the bytes after this word)
//   4  u32 sequence number (1 for the first frame of a stream)
//   8  u32 sequence number again
//  12  u32 0, then 16 reserved zero bytes
//  32  u32 1, u32 4, u32 high 32 bits of the stream time (CurrentTimeHigh)
//  44  u32 2, u32 4, u32 low 32 bits of the stream time (CurrentTimeLow)
//  56  entries: u32 parameter number, u32 value size n, n value bytes
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr uint32_t kFrameHeaderSize = 56;
inline constexpr uint32_t kEntryHeaderSize = 8;
// Largest frame the plug-in builds (the length word is 32 bits; keep well
// clear of signed overflow in the peers).
inline constexpr uint64_t kMaxFrameSize = 0x7FFF0000u;

inline constexpr uint32_t kTimeHighParameter = 1;
inline constexpr uint32_t kTimeLowParameter = 2;

// The hello, sent once before the first frame: the byte 0x01, then 101 as
// a 32-bit little-endian integer.
inline constexpr uint8_t kHelloMarker = 0x01;
inline constexpr uint32_t kHelloValue = 101;

inline void PutU32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t GetU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
