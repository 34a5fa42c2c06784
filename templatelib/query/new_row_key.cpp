#include "templatelib/query/new_row_key.h"

#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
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
  bool haveTime = false;          // guarded by mu
  std::time_t timeOf = 0;         // guarded by mu: the second compactTime was made in
  std::string compactTime;        // guarded by mu: the time text without white space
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
  // The time text changes once a second: it is made again only when the
  // clock has moved to another second.
  const std::time_t now = std::time(nullptr);
  if (!s.haveTime || now != s.timeOf) {
    std::string time = platform::CTimeText();
    s.compactTime.clear();
    for (char c : time) {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') s.compactTime.push_back(c);
    }
    s.timeOf = now;
    s.haveTime = now != static_cast<std::time_t>(-1);
  }
  const std::string& compact = s.compactTime;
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
  // "<counter>-<time>@<host>-<process id>", put together piece by piece
  // (a key is made for every row an update adds).
  char counter[16];
  char process[16];
  const std::to_chars_result c = std::to_chars(counter, counter + sizeof counter, s.counter);
  const std::to_chars_result p = std::to_chars(process, process + sizeof process, s.processId);
  const size_t counterLength = static_cast<size_t>(c.ptr - counter);
  const size_t processLength = static_cast<size_t>(p.ptr - process);
  const size_t length = counterLength + 1 + compact.size() + 1 + s.hostName.size() + 1 + processLength;
  HResult hr = length < static_cast<size_t>(INT32_MAX) - 8 ? kS_OK : kE_OUTOFMEMORY;
  if (hr == kS_OK && key.Capacity() < static_cast<int32_t>(length) + 1) {
    key.Clear();
    hr = key.Reserve(static_cast<int32_t>(length) + 1);
  }
  if (hr == kS_OK) {
    char* out = key.Buffer();
    auto put = [&out](const char* text, size_t n) {
      std::memcpy(out, text, n);
      out += n;
    };
    put(counter, counterLength);
    *out++ = '-';
    put(compact.data(), compact.size());
    *out++ = '@';
    put(s.hostName.data(), s.hostName.size());
    *out++ = '-';
    put(process, processLength);
    *out = '\0';
  }
  if (hr != kS_OK) return hr == kE_OUTOFMEMORY ? kE_OUTOFMEMORY : kE_FAIL;
  s.counter += 1;
  return kS_OK;
}
