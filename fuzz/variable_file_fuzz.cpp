// Fuzz target: the variable file reader (line splitting, trimming, column
// splitting, binding) and the parameter definition text built from what it
// read, on arbitrary bytes. A few datarefs of every kind are known to the
// stand-in simulator so that binding and sizing run too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/prn_file.h"
#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "tests/support/fake_xplm.h"

namespace {

void PublishDataRefs() {
  auto& refs = fakexplm::Fake().datarefs;
  refs["sim/f"].types = xplmType_Float;
  refs["sim/i"].types = xplmType_Int | xplmType_Float;
  refs["sim/d"].types = xplmType_Double;
  refs["sim/a"].types = xplmType_FloatArray;
  refs["sim/a"].floats.assign(8, 0.0f);
  refs["sim/n"].types = xplmType_IntArray;
  refs["sim/n"].ints.assign(3, 0);
  refs["sim/b"].types = xplmType_Data;
  refs["sim/b"].bytes.assign(5, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool published = (PublishDataRefs(), true);
  (void)published;
  tVariableTable table;
  BuildVariableTable(std::string_view(reinterpret_cast<const char*>(data), size), table);
  for (int32_t i = 0; i < table.Count(); ++i) {
    const VariableEntry& e = table[i];
    if (e.TypeCode == kTypeBlob && e.DataSize < 0) __builtin_trap();
  }
  PrnFileText(table);
  return 0;
}
