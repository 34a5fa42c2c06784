// Hot keys the plug-in registered, and pressing them. Handles are serial
// numbers (never reused), so a stale handle is recognised.
// A callback may register or unregister hot keys while it runs; a key
// unregistered during a press is not called any more.
// Not thread-safe: simulator thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xplm/xplm.h"

namespace simhost {

class HotKeys {
 public:
  struct Key {
    uintptr_t id;
    char virtualKey;
    XPLMKeyFlags flags;
    std::string description;
    XPLMHotKey_f callback;
    void* refcon;
  };

  XPLMHotKeyID Register(char virtualKey, XPLMKeyFlags flags, const char* description, XPLMHotKey_f callback,
                        void* refcon);
  // False for an unknown handle.
  bool Unregister(XPLMHotKeyID id);

  // Calls the callback of every key registered when the press starts;
  // returns the keys called (copied before each call).
  std::vector<Key> PressAll();

  int Count() const { return static_cast<int>(keys_.size()); }
  // Forgets all keys; returns how many there were.
  int Clear();

 private:
  uintptr_t nextId_ = 1;
  std::vector<Key> keys_;
};

}  // namespace simhost
