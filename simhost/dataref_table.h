// The datarefs the stand-in simulator publishes: each has a name, the set of
// types it offers (the interface's xplmType_* bits), a number of elements and
// a value function of the simulated clock. Handles given to the plug-in are
// the table index + 1, so they never dangle and are never reused; a name
// defined again keeps its handle and takes the new definition.
//
// Reading follows the interface's rules: scalar reads use element 0; int
// reads truncate toward zero and clamp to the int range; byte data takes each
// element truncated to an integer, modulo 256; an array read with no buffer
// returns the element count (the byte count for data), otherwise copies up to
// `max` elements from `offset` and returns how many it copied.
//
// Not thread-safe: the table is filled before the plug-in is loaded and then
// only read, on the simulator thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "simhost/sim_clock.h"
#include "xplm/xplm.h"

namespace simhost {

struct DataRefDef {
  std::string name;
  XPLMDataTypeID types = 0;
  // Elements: 1 for a scalar, the array length, or the byte count of data.
  int count = 1;
  // Value of element `index` (0 <= index < count) at the clock's frame.
  std::function<double(const SimClock&, int index)> value;
  // Where it was defined: "scenario" or "FILE:LINE".
  std::string origin;
};

class DataRefTable {
 public:
  void Define(DataRefDef def);

  // The handle for `name`, or null.
  XPLMDataRef Find(std::string_view name) const;
  // The definition behind a handle, or null for null or unknown handles.
  const DataRefDef* Lookup(XPLMDataRef ref) const;

  const std::vector<DataRefDef>& All() const { return defs_; }

 private:
  std::vector<DataRefDef> defs_;
  std::unordered_map<std::string, size_t> byName_;
};

int ReadInt(const DataRefDef& def, const SimClock& clock);
float ReadFloat(const DataRefDef& def, const SimClock& clock);
double ReadDouble(const DataRefDef& def, const SimClock& clock);
int ReadFloats(const DataRefDef& def, const SimClock& clock, float* out, int offset, int max);
int ReadInts(const DataRefDef& def, const SimClock& clock, int* out, int offset, int max);
int ReadBytes(const DataRefDef& def, const SimClock& clock, void* out, int offset, int maxBytes);

// Conversions used by the reads.
int ToInt(double v);
uint8_t ToByte(double v);

// "int+float+double", "floatarray", ... ("none" for 0).
std::string TypeNames(XPLMDataTypeID types);

}  // namespace simhost
