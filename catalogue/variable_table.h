// The variable table: one VariableEntry per variable listed in the variable
// file, in file order. Entry i streams as parameter number i + 3 (numbers 1
// and 2 are the two halves of the time stamp); an entry whose dataref did
// not resolve keeps its index and number but is neither sampled, listed in
// the parameter definition file nor streamed.
//
// Lifetime: a table is built by LoadVariableFile (catalogue/variable_file.h)
// during start-up, on the simulator thread, before any reader exists, and
// released at stop. In between its layout (names, types, sizes, handles) is
// read-only and may be read from any thread. The entries hold no sampled
// values: the latest values live in the sample store of the stream
// (stream/sample_store.h), which hands them to the stream threads without
// data races. The plug-in keeps one table, the shell's VariableTable.
#pragma once

#include <cstdint>
#include <memory>

#include "templatelib/core/tstring.h"
#include "xplm/xplm.h"

// Data type codes shared with the parameter definition file and the
// ground-station configuration.
inline constexpr int32_t kTypeUnresolved = -1;
inline constexpr int32_t kTypeInt = 0;
inline constexpr int32_t kTypeFloat = 2;
inline constexpr int32_t kTypeDouble = 5;
inline constexpr int32_t kTypeBlob = 7;

// ArrayKind of a blob.
inline constexpr int32_t kArrayFloat = 0;
inline constexpr int32_t kArrayInt = 1;
inline constexpr int32_t kArrayBytes = 2;

// Parameter number of table index i.
inline constexpr int32_t kFirstVariableParameterNumber = 3;

struct VariableEntry {
  tString XPlaneVariableName;  // column 1: the dataref path
  tString ParameterName;       // the part of the path after its last '/'
  tString ShortName;           // column 4
  tString LongName;            // column 5
  tString Units;               // column 6
  tString Group;               // column 2
  tString SubGroup;            // column 3
  int32_t TypeCode = kTypeUnresolved;
  int32_t DataSize = 0;      // bytes of one blob value
  int32_t ArrayKind = 0;     // blobs: kArrayFloat, kArrayInt or kArrayBytes
  int32_t ElementCount = 0;  // elements of a float or int array
  XPLMDataRef DataRef = nullptr;

  // Bytes of this entry's value in a frame (0 when not streamed).
  int32_t ValueSize() const;
};

// One allocation of Count() entries, or none.
// Invariant: Count() is 0 whenever Entries() is null.
// Thread-safety: built and released on one thread while no other thread
// reads it; read-only, and readable from any thread, in between.
class tVariableTable {
 public:
  tVariableTable() = default;
  // Takes the `count` entries of `entries` (null for none).
  tVariableTable(std::unique_ptr<VariableEntry[]> entries, int32_t count);
  tVariableTable(tVariableTable&& other) noexcept;
  tVariableTable& operator=(tVariableTable&& other) noexcept;

  // The entries in file order; null when there are none.
  const VariableEntry* Entries() const { return entries_.get(); }
  // The number of entries (the variables of the file): VariableCount.
  int32_t Count() const { return count_; }
  // REQUIRES: 0 <= index < Count().
  const VariableEntry& operator[](int32_t index) const { return entries_[index]; }

  // Frees the entries; the table is empty afterwards.
  void Release();

 private:
  std::unique_ptr<VariableEntry[]> entries_;
  int32_t count_ = 0;
};
