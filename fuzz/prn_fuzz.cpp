// Fuzz target: the receiver's parameter definition parser, and its frame
// checker on the same bytes taken as a frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/tarvik-listen/frame_decoder.h"
#include "tools/tarvik-listen/prn_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  listen::ParameterTable table;
  std::string error;
  listen::ParsePrnText(std::string_view(reinterpret_cast<const char*>(data), size), table, error);

  // A fixed definition set, so the frame checker meets known numbers too.
  static const listen::ParameterTable fixed = [] {
    listen::ParameterTable t;
    std::string e;
    listen::ParsePrnText(
        "1 CurrentTimeHigh 0.0 1 SystemParamType = MajorTime\n2 CurrentTimeLow 0.0 1 SystemParamType = MinorTime\n"
        "3 a 50.000000 2\n4 b 50.000000 5\n5 c 50.000000 7 DataSize = 6\n6 d 50.000000 0\n",
        t, e);
    return t;
  }();
  listen::FrameChecker checker(table.empty() ? fixed : table);
  listen::DecodedFrame decoded;
  checker.Check(data, size, decoded, error);
  for (const listen::DecodedValue& v : decoded.values) {
    listen::FormatValue(v, listen::BlobView::kFloats, true);
    listen::FormatValue(v, listen::BlobView::kHex, false);
  }
  return 0;
}
