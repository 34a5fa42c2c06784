// Checking and decoding the data link on the receiving side: the hello and
// every frame, by the parameter definition file.
//
// A frame is valid when its length word matches its size, both counter
// words are equal and one more than the previous frame's (1 for the first),
// the reserved bytes are zero, the two time entries come first (numbers 1
// and 2, size 4), and every entry after them has a parameter number known
// to the definition file, larger than the one before, and a value size
// that matches its type, with the entries filling the frame exactly.
//
// Not thread-safe: one checker per connection.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/tarvik-listen/prn_parser.h"

namespace listen {

inline constexpr size_t kHelloSize = 5;
inline constexpr uint32_t kHeaderSize = 56;
// The largest length word accepted before reading the frame's body.
inline constexpr uint32_t kMaxFrameLength = 256u << 20;

// How the receiver shows a blob, chosen per parameter name.
enum class BlobView { kHex, kFloats, kInts };

struct DecodedValue {
  const ParameterDefinition* definition;
  std::vector<uint8_t> bytes;  // the value as sent
};

struct DecodedFrame {
  uint32_t sequence = 0;
  int64_t timeNs = 0;
  std::vector<DecodedValue> values;  // in frame order
};

// True when the five bytes are 0x01 followed by 101 (little-endian).
bool IsValidHello(const uint8_t* hello);

// "" when the length word (the first four bytes of a frame) can start a
// frame, else why not.
std::string CheckLengthWord(uint32_t lengthWord);

class FrameChecker {
 public:
  explicit FrameChecker(const ParameterTable& table) : table_(table) {}

  // Checks and decodes one whole frame (length word included). On a
  // problem returns false with `error` saying what and at which byte
  // offset; the sequence state moves on to this frame's number anyway, so
  // one bad counter is reported once.
  bool Check(const uint8_t* frame, size_t size, DecodedFrame& out, std::string& error);

  // Frames whose sequence number did not follow the previous one.
  uint64_t SequenceGaps() const { return sequenceGaps_; }

 private:
  const ParameterTable& table_;
  bool first_ = true;
  uint32_t previousSequence_ = 0;
  int64_t previousTime_ = 0;
  uint64_t sequenceGaps_ = 0;
};

// Text of a decoded value: integers and floating-point numbers as decimal
// numbers (shortest form that reads back the same), blobs as lists of
// numbers for kFloats/kInts or as lowercase hex for kHex. `json` gives
// JSON syntax (lists in brackets, hex in quotes, non-finite numbers null);
// otherwise lists are blank-separated in brackets.
std::string FormatValue(const DecodedValue& value, BlobView view, bool json);

}  // namespace listen
