/*
 * Fakes the simulator interface. Functions with the XPLM names, declared extern "C", read and
 * record everything in one State returned by Fake(). Datarefs live in a std::map keyed by name,
 * and the handle handed out is the address of the map entry, so it stays valid until Reset clears
 * the map. Hot keys and windows are heap objects whose pointers serve as their IDs; they are freed
 * on unregister, destroy or Reset. Every interface function calls MaybeThrow first, so a test can
 * make any one of them throw.
 */
#include "tests/support/fake_xplm.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace fakexplm {

// A function-local static, built on first use and shared by every test in the process.
State& Fake() {
  static State state;
  return state;
}

// Deletes the heap-allocated hot keys and windows before the assignment drops the vectors holding
// them. Assigning State{} also clears throwIn and every dataref, so handles found earlier dangle.
void Reset() {
  State& s = Fake();
  for (HotKey* h : s.hotKeys) delete h;
  for (Window* w : s.windows) delete w;
  s = State{};
}

void DrawWindows() {
  State& s = Fake();
  s.drawn.clear();
  // Iterates over a copy so that a draw callback which creates or destroys windows does not
  // invalidate the iterators of s.windows.
  std::vector<Window*> windows = s.windows;
  for (Window* w : windows) {
    if (w->draw != nullptr) w->draw(w, w->refcon);
  }
}

DataRef& AddDataRef(const std::string& name, int types) {
  // operator[] creates the entry or reuses an existing one, and the assignment wipes its values
  // and read count. A handle found earlier under the same name therefore sees the fresh values.
  DataRef& ref = Fake().datarefs[name];
  ref = DataRef{};
  ref.types = types;
  return ref;
}

int TotalValueReads() {
  int reads = 0;
  for (const auto& [name, ref] : Fake().datarefs) reads += ref.reads;
  return reads;
}

namespace {

// Handles are addresses of DataRef map entries, as returned by XPLMFindDataRef.
DataRef* Ref(XPLMDataRef handle) { return static_cast<DataRef*>(handle); }

// Each interface function calls this before touching any state, so a throwing call leaves the fake
// unchanged.
void MaybeThrow(const char* function) {
  if (Fake().throwIn == function) throw std::runtime_error(std::string("fake ") + function + " failure");
}

// Follows the array-read convention. With a null out it returns the element count without counting
// a read; otherwise it counts a read and copies at most max elements starting at offset. For
// example, with 5 values, offset 3 and max 10, it copies min(10, 5-3) = 2 and returns 2. Offset 5
// or a negative offset returns 0, but the read is still counted.
template <class T>
int CopyOut(DataRef* ref, const std::vector<T>& values, T* out, int offset, int max) {
  if (ref == nullptr) return 0;
  int count = static_cast<int>(values.size());
  if (out == nullptr) return count;
  ++ref->reads;
  if (offset < 0 || offset >= count || max <= 0) return 0;
  int n = std::min(max, count - offset);
  std::memcpy(out, values.data() + offset, sizeof(T) * static_cast<size_t>(n));
  return n;
}

}  // namespace
}  // namespace fakexplm

using fakexplm::Fake;

extern "C" {

XPLMDataRef XPLMFindDataRef(const char* name) {
  fakexplm::MaybeThrow("XPLMFindDataRef");
  // A null name is looked up as the empty name instead of being dereferenced.
  auto it = Fake().datarefs.find(name != nullptr ? name : "");
  // Returns the map entry's address as the opaque handle, or nullptr for a name never added.
  return it == Fake().datarefs.end() ? nullptr : &it->second;
}

XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef ref) {
  fakexplm::MaybeThrow("XPLMGetDataRefTypes");
  return ref == nullptr ? 0 : fakexplm::Ref(ref)->types;
}

int XPLMGetDatai(XPLMDataRef ref) {
  fakexplm::MaybeThrow("XPLMGetDatai");
  if (ref == nullptr) return 0;
  // Scalar reads count toward reads just as array reads do, and TotalValueReads sums them.
  ++fakexplm::Ref(ref)->reads;
  return fakexplm::Ref(ref)->intValue;
}

float XPLMGetDataf(XPLMDataRef ref) {
  fakexplm::MaybeThrow("XPLMGetDataf");
  if (ref == nullptr) return 0;
  ++fakexplm::Ref(ref)->reads;
  return fakexplm::Ref(ref)->floatValue;
}

double XPLMGetDatad(XPLMDataRef ref) {
  fakexplm::MaybeThrow("XPLMGetDatad");
  if (ref == nullptr) return 0;
  ++fakexplm::Ref(ref)->reads;
  return fakexplm::Ref(ref)->doubleValue;
}

int XPLMGetDatavf(XPLMDataRef ref, float* out, int offset, int max) {
  fakexplm::MaybeThrow("XPLMGetDatavf");
  // The int and byte variants below differ only in the vector they copy from. The byte variant
  // copies uint8_t, so its offset and max count bytes.
  return ref == nullptr ? 0 : fakexplm::CopyOut(fakexplm::Ref(ref), fakexplm::Ref(ref)->floats, out, offset, max);
}

int XPLMGetDatavi(XPLMDataRef ref, int* out, int offset, int max) {
  fakexplm::MaybeThrow("XPLMGetDatavi");
  return ref == nullptr ? 0 : fakexplm::CopyOut(fakexplm::Ref(ref), fakexplm::Ref(ref)->ints, out, offset, max);
}

int XPLMGetDatab(XPLMDataRef ref, void* out, int offset, int max) {
  fakexplm::MaybeThrow("XPLMGetDatab");
  return ref == nullptr ? 0
                        : fakexplm::CopyOut(fakexplm::Ref(ref), fakexplm::Ref(ref)->bytes,
                                            static_cast<uint8_t*>(out), offset, max);
}

void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f callback, float interval, void* refcon) {
  fakexplm::MaybeThrow("XPLMRegisterFlightLoopCallback");
  // No duplicate check: the same callback and refcon registered twice appear twice.
  Fake().flightLoops.push_back({callback, interval, refcon});
}

void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f callback, void* refcon) {
  fakexplm::MaybeThrow("XPLMUnregisterFlightLoopCallback");
  auto& loops = Fake().flightLoops;
  // Removes every entry matching both callback and refcon, so duplicates go together; a pair never
  // registered is ignored.
  loops.erase(std::remove_if(loops.begin(), loops.end(),
                             [&](const fakexplm::FlightLoop& l) { return l.callback == callback && l.refcon == refcon; }),
              loops.end());
}

XPLMHotKeyID XPLMRegisterHotKey(char key, XPLMKeyFlags flags, const char* description, XPLMHotKey_f callback,
                                void* refcon) {
  fakexplm::MaybeThrow("XPLMRegisterHotKey");
  // The HotKey pointer is itself the returned ID, and hotKeys owns it until it is unregistered or
  // Reset runs.
  auto* h = new fakexplm::HotKey{key, flags, description != nullptr ? description : "", callback, refcon};
  Fake().hotKeys.push_back(h);
  return h;
}

void XPLMUnregisterHotKey(XPLMHotKeyID id) {
  fakexplm::MaybeThrow("XPLMUnregisterHotKey");
  auto& keys = Fake().hotKeys;
  // IDs not in the list, including ones already unregistered, are ignored, so nothing is deleted
  // twice.
  auto it = std::find(keys.begin(), keys.end(), static_cast<fakexplm::HotKey*>(id));
  if (it != keys.end()) {
    delete *it;
    keys.erase(it);
  }
}

XPLMWindowID XPLMCreateWindow(int left, int top, int right, int bottom, int visible, XPLMDrawWindow_f draw,
                              XPLMHandleKey_f key, XPLMHandleMouseClick_f mouse, void* refcon) {
  fakexplm::MaybeThrow("XPLMCreateWindow");
  // Owned like hot keys; DrawWindows later calls draw with this window and its refcon.
  auto* w = new fakexplm::Window{left, top, right, bottom, visible, draw, key, mouse, refcon};
  Fake().windows.push_back(w);
  return w;
}

void XPLMDestroyWindow(XPLMWindowID id) {
  fakexplm::MaybeThrow("XPLMDestroyWindow");
  auto& windows = Fake().windows;
  auto it = std::find(windows.begin(), windows.end(), static_cast<fakexplm::Window*>(id));
  if (it != windows.end()) {
    delete *it;
    windows.erase(it);
  }
}

void XPLMGetWindowGeometry(XPLMWindowID id, int* left, int* top, int* right, int* bottom) {
  fakexplm::MaybeThrow("XPLMGetWindowGeometry");
  // Casts the ID and reads it without looking it up in windows, so it expects a live window; each
  // null out-pointer is skipped.
  auto* w = static_cast<fakexplm::Window*>(id);
  if (left != nullptr) *left = w->left;
  if (top != nullptr) *top = w->top;
  if (right != nullptr) *right = w->right;
  if (bottom != nullptr) *bottom = w->bottom;
}

void XPLMDrawTranslucentDarkBox(int, int, int, int) {
  fakexplm::MaybeThrow("XPLMDrawTranslucentDarkBox"); ++Fake().darkBoxes; }

void XPLMDrawString(float* color, int x, int y, const char* text, int*, XPLMFontID) {
  fakexplm::MaybeThrow("XPLMDrawString");
  // Reads the first three color components, so color must point at three floats. A null text is
  // recorded as empty.
  fakexplm::DrawnString d{x, y, text != nullptr ? text : "", {color[0], color[1], color[2]}};
  Fake().drawn.push_back(d);
}

void XPLMDebugString(const char* text) {
  // Text is appended exactly as given, with no separator added between calls.
  fakexplm::MaybeThrow("XPLMDebugString"); Fake().log += text != nullptr ? text : ""; }

}  // extern "C"
