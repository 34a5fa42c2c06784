/*
 * Adds rows to a query engine by the quickest path that fits. DeclareRowKind turns a table and its
 * column names into a tPreparedRow and returns that row's index as the kind. AddRow uses the
 * prepared row when the kind, field count and table all match, otherwise the engine's by-name
 * TryAddRow, and counts each row added directly. A row with more than 16 fields, or one the engine
 * refuses, goes through StatementSink::AddRow.
 */
#include "configgen/engine_sink.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace configgen {

int32_t EngineSink::DeclareRowKind(const char* table, const RowField* fields, int32_t count) {
  // A kind of -1 marks a row kind that could not be declared; AddRow treats it like any unknown
  // kind and uses the by-name path.
  if (table == nullptr || fields == nullptr || count < 0 || count > kMostFields) return -1;
  const char* columns[kMostFields];
  for (int32_t i = 0; i < count; ++i) columns[i] = fields[i].column;
  try {
    kinds_.push_back(std::make_unique<tPreparedRow>(table, columns, static_cast<size_t>(count)));
  } catch (const std::bad_alloc&) {
    return -1;  // its rows then go without a kind
  }
  return static_cast<int32_t>(kinds_.size() - 1);
}

void EngineSink::AddRow(int32_t kind, const char* table, const RowField* fields, int32_t count) {
  HResult result = kS_OK;
  if (count >= 0 && count <= kMostFields) {
    const char* values[kMostFields];
    for (int32_t i = 0; i < count; ++i) values[i] = fields[i].value;
    tPreparedRow* prepared =
        kind >= 0 && static_cast<size_t>(kind) < kinds_.size() ? kinds_[static_cast<size_t>(kind)].get() : nullptr;
    if (prepared != nullptr && prepared->Count() == static_cast<size_t>(count) &&
        std::strcmp(prepared->Table(), table) == 0) {
      if (engine_.TryAddRow(*prepared, values, result)) {
        ++directRows_;
        return;
      }
    } else {
      tFieldValue given[kMostFields];
      for (int32_t i = 0; i < count; ++i) given[i] = {fields[i].column, fields[i].value};
      if (engine_.TryAddRow(table, given, static_cast<size_t>(count), result)) {
        ++directRows_;
        return;
      }
    }
  }
  StatementSink::AddRow(kind, table, fields, count);
}

}  // namespace configgen
