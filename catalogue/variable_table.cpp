#include "catalogue/variable_table.h"

VariableEntry* VariableTable = nullptr;
int32_t VariableCount = 0;

int32_t VariableEntry::ValueSize() const {
  switch (TypeCode) {
    case kTypeInt:
    case kTypeFloat:
      return 4;
    case kTypeDouble:
      return 8;
    case kTypeBlob:
      return DataSize > 0 ? DataSize : 0;
    default:
      return 0;
  }
}

void ReleaseVariableTable() {
  VariableEntry* table = VariableTable;
  VariableTable = nullptr;
  VariableCount = 0;
  delete[] table;
}

namespace {
// Frees a table still held when the plug-in is unloaded without a stop.
struct TableReleaseAtUnload {
  ~TableReleaseAtUnload() { ReleaseVariableTable(); }
} releaseAtUnload;
}  // namespace
