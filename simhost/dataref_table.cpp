/*
 * Stores dataref definitions in a vector with a name index, hands out index+1 as opaque handles,
 * and reads values through each definition's value function using the interface's conversions.
 * Every read goes through Element, which returns 0 when the function is missing or the index is
 * out of range.
 */
#include "simhost/dataref_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace simhost {

void DataRefTable::Define(DataRefDef def) {
  auto it = byName_.find(def.name);
  if (it != byName_.end()) {
    // Replaced at the same index; byName_ already maps the name there.
    defs_[it->second] = std::move(def);
    return;
  }
  byName_.emplace(def.name, defs_.size());
  defs_.push_back(std::move(def));
}

XPLMDataRef DataRefTable::Find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  if (it == byName_.end()) return nullptr;
  // The +1 keeps 0 free for null, so the first definition gets handle 1.
  return reinterpret_cast<XPLMDataRef>(static_cast<uintptr_t>(it->second + 1));
}

const DataRefDef* DataRefTable::Lookup(XPLMDataRef ref) const {
  uintptr_t v = reinterpret_cast<uintptr_t>(ref);
  // Rejects 0 and anything past the table; handle 3 maps to defs_[2].
  if (v == 0 || v > defs_.size()) return nullptr;
  return &defs_[v - 1];
}

int ToInt(double v) {
  // NaN gives 0. After truncation 2.9 becomes 2 and -2.9 becomes -2, and values beyond the int
  // range clamp, so 3e9 becomes INT_MAX.
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

uint8_t ToByte(double v) {
  if (!std::isfinite(v)) return 0;
  // fmod keeps the sign, so negative results are shifted up: -1 gives 255 and 257 gives 1. NaN and
  // infinities give 0.
  double r = std::fmod(std::trunc(v), 256.0);
  if (r < 0) r += 256.0;
  return static_cast<uint8_t>(r);
}

namespace {

double Element(const DataRefDef& def, const SimClock& clock, int index) {
  if (!def.value || index < 0 || index >= def.count) return 0.0;
  return def.value(clock, index);
}

// The range [offset, offset + n) to copy, n = 0 when nothing is to be copied.
int CopyCount(int count, int offset, int max) {
  // Example: count 5, offset 3, max 10 copies 2; a negative offset, or one at or past count,
  // copies nothing.
  if (offset < 0 || max <= 0 || offset >= count) return 0;
  return std::min(max, count - offset);
}

}  // namespace

int ReadInt(const DataRefDef& def, const SimClock& clock) { return ToInt(Element(def, clock, 0)); }

float ReadFloat(const DataRefDef& def, const SimClock& clock) {
  return static_cast<float>(Element(def, clock, 0));
}

double ReadDouble(const DataRefDef& def, const SimClock& clock) { return Element(def, clock, 0); }

int ReadFloats(const DataRefDef& def, const SimClock& clock, float* out, int offset, int max) {
  if (out == nullptr) return def.count;
  int n = CopyCount(def.count, offset, max);
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(Element(def, clock, offset + i));
  return n;
}

int ReadInts(const DataRefDef& def, const SimClock& clock, int* out, int offset, int max) {
  if (out == nullptr) return def.count;
  int n = CopyCount(def.count, offset, max);
  for (int i = 0; i < n; ++i) out[i] = ToInt(Element(def, clock, offset + i));
  return n;
}

// maxBytes limits elements, one byte each, so the byte count and the element count agree.
int ReadBytes(const DataRefDef& def, const SimClock& clock, void* out, int offset, int maxBytes) {
  if (out == nullptr) return def.count;
  int n = CopyCount(def.count, offset, maxBytes);
  auto* bytes = static_cast<uint8_t*>(out);
  for (int i = 0; i < n; ++i) bytes[i] = ToByte(Element(def, clock, offset + i));
  return n;
}

std::string TypeNames(XPLMDataTypeID types) {
  static const struct {
    XPLMDataTypeID bit;
    const char* name;
  } kNames[] = {{xplmType_Int, "int"},           {xplmType_Float, "float"},       {xplmType_Double, "double"},
                {xplmType_FloatArray, "floatarray"}, {xplmType_IntArray, "intarray"}, {xplmType_Data, "data"}};
  std::string out;
  for (const auto& n : kNames) {
    if ((types & n.bit) == 0) continue;
    if (!out.empty()) out += '+';
    out += n.name;
  }
  // Names come out in kNames order, and bits missing from the table are ignored.
  return out.empty() ? "none" : out;
}

}  // namespace simhost
