/*
 * Keeps windows in a map from serial handle to state. DrawAll and ClickAll walk a snapshot of
 * handles and look each window up again around every callback, since a callback may create or
 * destroy windows. While a draw callback runs, drawing_ names its window and RecordString collects
 * strings into pending_, which is swapped into the window afterwards.
 */
#include "simhost/window_registry.h"

#include <algorithm>

namespace simhost {

XPLMWindowID WindowRegistry::Create(int left, int top, int right, int bottom, int visible, XPLMDrawWindow_f draw,
                                    XPLMHandleKey_f key, XPLMHandleMouseClick_f mouse, void* refcon) {
  // Handles start at 1, so 0 can mean "no window" in drawing_ and is never returned.
  uintptr_t id = nextId_++;
  windows_.emplace(id, Window{left, top, right, bottom, visible != 0, draw, key, mouse, refcon, {}});
  return reinterpret_cast<XPLMWindowID>(id);
}

bool WindowRegistry::Destroy(XPLMWindowID id) { return windows_.erase(reinterpret_cast<uintptr_t>(id)) == 1; }

const WindowRegistry::Window* WindowRegistry::Find(XPLMWindowID id) const {
  auto it = windows_.find(reinterpret_cast<uintptr_t>(id));
  return it == windows_.end() ? nullptr : &it->second;
}

void WindowRegistry::DrawAll() {
  std::vector<uintptr_t> ids;
  // Windows created during this pass are not in the snapshot and are first drawn next frame.
  for (const auto& [id, w] : windows_) ids.push_back(id);
  for (uintptr_t id : ids) {
    auto it = windows_.find(id);
    if (it == windows_.end() || !it->second.visible || it->second.draw == nullptr) continue;
    XPLMDrawWindow_f draw = it->second.draw;
    void* refcon = it->second.refcon;
    drawing_ = id;
    pending_.clear();
    draw(reinterpret_cast<XPLMWindowID>(id), refcon);
    drawing_ = 0;
    it = windows_.find(id);
    // A window destroyed during its own draw is no longer found, and its strings are dropped.
    if (it != windows_.end()) it->second.lastFrame.swap(pending_);
    pending_.clear();
  }
}

bool WindowRegistry::RecordString(const char* text, int x, int y) {
  if (drawing_ == 0) return false;
  pending_.push_back(DrawnString{text != nullptr ? text : "", x, y});
  return true;
}

int WindowRegistry::ClickAll() {
  std::vector<uintptr_t> ids;
  for (const auto& [id, w] : windows_) ids.push_back(id);
  int clicked = 0;
  for (uintptr_t id : ids) {
    for (XPLMMouseStatus status : {xplm_MouseDown, xplm_MouseUp}) {
      auto it = windows_.find(id);
      // Looked up again before the up event, so a window destroyed by its down handler gets no up.
      if (it == windows_.end() || !it->second.visible || it->second.mouse == nullptr) break;
      const Window& w = it->second;
      // Integer midpoint: left 100, right 300, top 500, bottom 400 gives (200, 450).
      int x = (w.left + w.right) / 2;
      int y = (w.top + w.bottom) / 2;
      if (status == xplm_MouseDown) ++clicked;
      w.mouse(reinterpret_cast<XPLMWindowID>(id), x, y, status, w.refcon);
    }
  }
  return clicked;
}

std::vector<std::string> WindowRegistry::OpenWindowText() const {
  std::vector<DrawnString> all;
  for (const auto& [id, w] : windows_) all.insert(all.end(), w.lastFrame.begin(), w.lastFrame.end());
  // Stable, so strings at one position keep handle order, then draw order.
  std::stable_sort(all.begin(), all.end(), [](const DrawnString& a, const DrawnString& b) {
    if (a.y != b.y) return a.y > b.y;
    return a.x < b.x;
  });
  std::vector<std::string> lines;
  for (const auto& s : all) lines.push_back(s.text);
  return lines;
}

// nextId_ is kept, so handles issued after Clear stay distinct from earlier ones.
int WindowRegistry::Clear() {
  int n = Count();
  windows_.clear();
  drawing_ = 0;
  pending_.clear();
  return n;
}

}  // namespace simhost
