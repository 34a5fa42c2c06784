/*
 * Keeps registered hot keys in registration order, each with a serial id used directly as its
 * handle. A press walks a snapshot of the ids and looks each one up again, so a key unregistered
 * by an earlier callback is skipped and a key added during the press is not called.
 */
#include "simhost/hot_keys.h"

namespace simhost {

XPLMHotKeyID HotKeys::Register(char virtualKey, XPLMKeyFlags flags, const char* description, XPLMHotKey_f callback,
                               void* refcon) {
  // Ids start at 1, so a handle is never null.
  Key k{nextId_++, virtualKey, flags, description != nullptr ? description : "", callback, refcon};
  keys_.push_back(k);
  return reinterpret_cast<XPLMHotKeyID>(k.id);
}

bool HotKeys::Unregister(XPLMHotKeyID id) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(id);
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].id == v) {
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

std::vector<HotKeys::Key> HotKeys::PressAll() {
  std::vector<uintptr_t> ids;
  for (const Key& k : keys_) ids.push_back(k.id);
  std::vector<Key> pressed;
  for (uintptr_t id : ids) {
    const Key* key = nullptr;
    // The whole list is searched on each lookup, because earlier callbacks may have changed it.
    for (const Key& k : keys_) {
      if (k.id == id) key = &k;
    }
    if (key == nullptr) continue;  // unregistered by an earlier callback
    // Copied before the call, because the callback may change keys_ and invalidate key.
    Key copy = *key;
    pressed.push_back(copy);
    if (copy.callback != nullptr) copy.callback(copy.refcon);
  }
  return pressed;
}

int HotKeys::Clear() {
  int n = Count();
  keys_.clear();
  return n;
}

}  // namespace simhost
