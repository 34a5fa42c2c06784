// Windows the plug-in created, their drawing and what they drew. Every frame
// each open, visible window's draw callback is called; the XPLMDrawString
// calls made during it are recorded as that window's text of the frame.
// Handles are serial numbers (never reused). A callback may create or
// destroy windows, its own included, while it runs; a window destroyed while
// drawing loses that frame's text.
// Not thread-safe: simulator thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "xplm/xplm.h"

namespace simhost {

struct DrawnString {
  std::string text;
  int x = 0;
  int y = 0;
};

class WindowRegistry {
 public:
  struct Window {
    int left, top, right, bottom;
    bool visible;
    XPLMDrawWindow_f draw;
    XPLMHandleKey_f key;
    XPLMHandleMouseClick_f mouse;
    void* refcon;
    std::vector<DrawnString> lastFrame;  // what its last draw produced
  };

  XPLMWindowID Create(int left, int top, int right, int bottom, int visible, XPLMDrawWindow_f draw,
                      XPLMHandleKey_f key, XPLMHandleMouseClick_f mouse, void* refcon);
  bool Destroy(XPLMWindowID id);  // false for an unknown handle
  const Window* Find(XPLMWindowID id) const;

  // Draws every open visible window (in creation order).
  void DrawAll();
  // Records a string drawn now; false when no window is being drawn.
  bool RecordString(const char* text, int x, int y);
  bool Drawing() const { return drawing_ != 0; }

  // Clicks the middle of every open visible window that has a mouse
  // handler (down, then up); returns the number of windows clicked.
  int ClickAll();

  // The strings of every open window's last draw, top to bottom (y
  // descending, then x ascending), one per line.
  std::vector<std::string> OpenWindowText() const;

  int Count() const { return static_cast<int>(windows_.size()); }
  int Clear();

 private:
  uintptr_t nextId_ = 1;
  uintptr_t drawing_ = 0;             // window being drawn, 0 for none
  std::vector<DrawnString> pending_;  // strings of the window being drawn
  std::map<uintptr_t, Window> windows_;
};

}  // namespace simhost
