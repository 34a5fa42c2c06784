/*
 * Checks and decodes frames of a little-endian binary stream against a table of parameter
 * definitions. FrameChecker::Check validates one whole frame: the length word, the doubled
 * sequence number, the reserved zeros and the two time entries, then the parameter entries in
 * rising number order. It keeps the previous sequence and time so that each frame is also checked
 * against the one before. It records only the first failure but keeps decoding, so out holds every
 * value it could reach. FormatValue then renders a decoded value as text or JSON by its
 * definition's type, falling back to hex.
 */
#include "tools/tarvik-listen/frame_decoder.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace listen {
namespace {

// Assembles the word byte by byte, so the result does not depend on host byte order or alignment.
uint32_t U32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

std::string At(size_t offset, const std::string& what) { return "at byte " + std::to_string(offset) + ": " + what; }

std::string FloatText(double v, bool isFloat, bool json) {
  // JSON has no literal for non-finite numbers, so they become null there; plain text uses nan,
  // inf or -inf.
  if (!std::isfinite(v)) return json ? "null" : (std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf"));
  // The shortest form that reads back as the same value.
  char text[64];
  // Formatting through float keeps a 4-byte value short: 0.1f prints as 0.1 instead of the longer
  // digits of its widened double.
  std::to_chars_result r = isFloat ? std::to_chars(text, text + sizeof text, static_cast<float>(v))
                                   : std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  // Two lowercase digits per byte, high nibble first: 0xA5 becomes "a5".
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace

// Reads the first five bytes, so the caller must supply at least that many.
bool IsValidHello(const uint8_t* hello) {
  return hello[0] == 0x01 && hello[1] == 101 && hello[2] == 0 && hello[3] == 0 && hello[4] == 0;
}

std::string CheckLengthWord(uint32_t lengthWord) {
  // The length word counts the bytes after itself, so the smallest acceptable value is kHeaderSize
  // - 4. An acceptable word returns an empty string.
  if (lengthWord < kHeaderSize - 4) {
    return "frame length word " + std::to_string(lengthWord) + " is shorter than the 52 bytes of a header";
  }
  if (lengthWord > kMaxFrameLength) return "frame length word " + std::to_string(lengthWord) + " is implausibly large";
  return "";
}

bool FrameChecker::Check(const uint8_t* frame, size_t size, DecodedFrame& out, std::string& error) {
  out = DecodedFrame{};
  if (size < kHeaderSize) {
    error = "frame of " + std::to_string(size) + " bytes is shorter than its 56-byte header";
    return false;
  }
  // The frame must be exactly 4 bytes longer than its length word; a 100-byte frame needs the word
  // 96. Both checks return at once, because nothing else can be located without them.
  if (U32(frame) != size - 4) {
    error = At(0, "length word " + std::to_string(U32(frame)) + " does not match the frame's " +
                      std::to_string(size) + " bytes");
    return false;
  }
  bool ok = true;
  // Keeps the first failure's message in error while later checks still run, so out is filled as
  // far as possible.
  auto fail = [&](const std::string& what) {
    if (ok) error = what;
    ok = false;
  };
  out.sequence = U32(frame + 4);
  if (U32(frame + 8) != out.sequence) {
    fail(At(8, "second sequence word " + std::to_string(U32(frame + 8)) + " differs from the first " +
                   std::to_string(out.sequence)));
  }
  // The first frame must carry sequence 1, and each later one must be one more than the last.
  // Because previousSequence_ follows every frame, frames 1, 2, 5, 6 count one gap, and 6 passes.
  uint32_t expected = first_ ? 1 : previousSequence_ + 1;
  if (out.sequence != expected) {
    ++sequenceGaps_;
    fail(At(4, "sequence number " + std::to_string(out.sequence) + ", expected " + std::to_string(expected)));
  }
  for (size_t i = 12; i < 32; ++i) {
    if (frame[i] != 0) {
      fail(At(i, "reserved byte is not zero"));
      break;
    }
  }
  // The time stamp is split across two fixed entries. The words at 32 and 36 must be 1 and 4, with
  // the high half at 40; the words at 44 and 48 must be 2 and 4, with the low half at 52.
  if (U32(frame + 32) != 1 || U32(frame + 36) != 4 || U32(frame + 44) != 2 || U32(frame + 48) != 4) {
    fail(At(32, "the time entries are not (1, 4, high) and (2, 4, low)"));
  }
  // For example, a high word of 1 and a low word of 5 give 2^32 + 5 = 4294967301 ns.
  out.timeNs = static_cast<int64_t>((static_cast<uint64_t>(U32(frame + 40)) << 32) | U32(frame + 52));
  // A repeated time passes; only a smaller one fails. The first frame has nothing to compare with.
  if (!first_ && out.timeNs < previousTime_) fail(At(40, "time stamp went back"));

  size_t at = kHeaderSize;
  // Starting at 2 requires parameter numbers above the two time entries, and each number must
  // exceed the one before.
  uint32_t previousNumber = 2;
  while (at < size) {
    if (size - at < 8) {
      fail(At(at, std::to_string(size - at) + " bytes left, too few for an entry header"));
      break;
    }
    uint32_t number = U32(frame + at);
    uint32_t valueSize = U32(frame + at + 4);
    auto found = table_.find(number);
    // An unknown number stops decoding at that entry.
    if (found == table_.end()) {
      fail(At(at, "parameter number " + std::to_string(number) + " is not in the parameter definition file"));
      break;
    }
    if (number <= previousNumber) {
      fail(At(at, "parameter number " + std::to_string(number) + " does not follow " + std::to_string(previousNumber)));
    }
    // A negative expected size skips the size check, so any value length passes for such a type.
    int64_t expectedSize = ExpectedValueSize(found->second);
    if (expectedSize >= 0 && valueSize != expectedSize) {
      fail(At(at + 4, "parameter " + std::to_string(number) + " (" + found->second.name + ") has " +
                          std::to_string(valueSize) + " value bytes, its type needs " + std::to_string(expectedSize)));
    }
    // Written as size - at - 8 rather than at + 8 + valueSize so that a huge size word cannot
    // overflow; at + 8 <= size is already known from the check above.
    if (valueSize > size - at - 8) {
      fail(At(at + 4, "value of parameter " + std::to_string(number) + " runs past the end of the frame"));
      break;
    }
    // Each value points into table_, so the definitions must outlive the decoded frames.
    out.values.push_back(DecodedValue{&found->second, std::vector<uint8_t>(frame + at + 8, frame + at + 8 + valueSize)});
    previousNumber = number;
    at += 8 + static_cast<size_t>(valueSize);
  }
  // Updated even when the frame failed, so the next frame is judged against this one.
  first_ = false;
  previousSequence_ = out.sequence;
  previousTime_ = out.timeNs;
  return ok;
}

std::string FormatValue(const DecodedValue& value, BlobView view, bool json) {
  const std::vector<uint8_t>& b = value.bytes;
  int type = value.definition->type;
  // Types 0 and 1 print as signed 32-bit integers, 2 as float, 5 as double and 7 as an array. Any
  // other type, or a size that does not match its type, falls through to hex.
  if ((type == 0 || type == 1) && b.size() == 4) {
    return std::to_string(static_cast<int32_t>(U32(b.data())));
  }
  if (type == 2 && b.size() == 4) {
    float v;
    std::memcpy(&v, b.data(), 4);
    return FloatText(v, true, json);
  }
  if (type == 5 && b.size() == 8) {
    double v;
    std::memcpy(&v, b.data(), 8);
    return FloatText(v, false, json);
  }
  // Splits the blob into 4-byte elements shown as ints or floats according to view. For example, 8
  // bytes in kInts view give "[1 2]" as text and "[1,2]" as JSON. A length that is not a multiple
  // of 4 falls back to hex.
  if (type == 7 && view != BlobView::kHex && b.size() % 4 == 0) {
    std::string out = "[";
    for (size_t i = 0; i < b.size(); i += 4) {
      if (i > 0) out += json ? "," : " ";
      if (view == BlobView::kInts) {
        out += std::to_string(static_cast<int32_t>(U32(b.data() + i)));
      } else {
        float v;
        std::memcpy(&v, b.data() + i, 4);
        out += FloatText(v, true, json);
      }
    }
    return out + "]";
  }
  // In JSON the hex is quoted so it stays a string value.
  return json ? "\"" + Hex(b) + "\"" : Hex(b);
}

}  // namespace listen
