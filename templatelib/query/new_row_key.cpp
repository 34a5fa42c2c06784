#include "templatelib/query/new_row_key.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/ctime_text.h"
#include "platform/host_info.h"

namespace {

struct KeyState {
  std::mutex mu;
  uint32_t counter = 0;           // guarded by mu
  bool haveProcessId = false;     // guarded by mu
  uint32_t processId = 0;         // guarded by mu
  bool haveHostName = false;      // guarded by mu
  std::string hostName = "noHostName";  // guarded by mu
};

KeyState& State() {
  // Destroyed with the library: the simulator may unload and load the
  // plug-in many times in one process.
  static KeyState state;
  return state;
}

constexpr size_t kHostNameMax = 499;  // the lookup buffer holds 500 bytes

}  // namespace

HResult NewRowKey(tString& key) {
  KeyState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.haveProcessId) {
    s.processId = platform::ProcessId();
    s.haveProcessId = true;
  }
  std::string time = platform::CTimeText();
  std::string compact;
  compact.reserve(time.size());
  for (char c : time) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') compact.push_back(c);
  }
  if (!s.haveHostName) {
    std::string name = platform::HostName();
    if (!name.empty()) {
      if (name.size() > kHostNameMax) name.resize(kHostNameMax);
      // A key is one word of a configuration line: a host name with a
      // blank or a control character would make every key unstorable.
      for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) c = '_';
      }
      s.hostName = name;
      s.haveHostName = true;
    }
  }
  HResult hr = key.Format("%" PRIu32 "-%s@%s-%" PRIu32, s.counter, compact.c_str(), s.hostName.c_str(),
                          s.processId);
  if (hr != kS_OK) return hr == kE_OUTOFMEMORY ? kE_OUTOFMEMORY : kE_FAIL;
  s.counter += 1;
  return kS_OK;
}
