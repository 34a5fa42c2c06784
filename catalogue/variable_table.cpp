/*
 * Implements an entry's frame size and the table's ownership of its entries. Construction clamps
 * the count to zero when no entries are given. Moves and Release leave the source, or the table
 * itself, at count zero, keeping Count() at 0 whenever Entries() is null.
 */
#include "catalogue/variable_table.h"

#include <utility>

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

tVariableTable::tVariableTable(std::unique_ptr<VariableEntry[]> entries, int32_t count)
    : entries_(std::move(entries)), count_(entries_ != nullptr && count > 0 ? count : 0) {}

tVariableTable::tVariableTable(tVariableTable&& other) noexcept
    : entries_(std::move(other.entries_)), count_(std::exchange(other.count_, 0)) {}

tVariableTable& tVariableTable::operator=(tVariableTable&& other) noexcept {
  entries_ = std::move(other.entries_);
  count_ = std::exchange(other.count_, 0);
  return *this;
}

void tVariableTable::Release() {
  count_ = 0;
  entries_.reset();
}
