#include "configgen/engine_sink.h"

#include <cstddef>

namespace configgen {

void EngineSink::AddRow(const char* table, const RowField* fields, int32_t count) {
  // A row has a dozen fields at most; a longer one goes as its statement.
  constexpr int32_t kMostFields = 16;
  tFieldValue values[kMostFields];
  if (count >= 0 && count <= kMostFields) {
    for (int32_t i = 0; i < count; ++i) values[i] = {fields[i].column, fields[i].value};
    HResult result = kS_OK;
    if (engine_.TryAddRow(table, values, static_cast<size_t>(count), result)) {
      ++directRows_;
      return;
    }
  }
  StatementSink::AddRow(table, fields, count);
}

}  // namespace configgen
