#include "templatelib/query/new_row_key.h"

#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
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
  // guarded by mu: "-<time>@<host>-<process id>", the part of a key after
  // its counter, made again when one of its parts changes.
  std::string tail;
  bool tailValid = false;         // guarded by mu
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
    s.tailValid = false;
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
      s.tailValid = false;
    }
  }
  // "<counter>-<time>@<host>-<process id>": the counter, then the tail
  // (a key is made for every row an update adds).
  if (!s.tailValid) {
    try {
      char process[16];
      const std::to_chars_result p = std::to_chars(process, process + sizeof process, s.processId);
      s.tail.assign(1, '-');
      s.tail += compact;
      s.tail += '@';
      s.tail += s.hostName;
      s.tail += '-';
      s.tail.append(process, static_cast<size_t>(p.ptr - process));
      s.tailValid = true;
    } catch (const std::bad_alloc&) {
      return kE_OUTOFMEMORY;
    }
  }
  char counter[16];
  const std::to_chars_result c = std::to_chars(counter, counter + sizeof counter, s.counter);
  const size_t counterLength = static_cast<size_t>(c.ptr - counter);
  const size_t length = counterLength + s.tail.size();
  HResult hr = length < static_cast<size_t>(INT32_MAX) - 8 ? kS_OK : kE_OUTOFMEMORY;
  if (hr == kS_OK && key.Capacity() < static_cast<int32_t>(length) + 1) {
    key.Clear();
    hr = key.Reserve(static_cast<int32_t>(length) + 1);
  }
  if (hr == kS_OK) {
    char* out = key.Buffer();
    std::memcpy(out, counter, counterLength);
    std::memcpy(out + counterLength, s.tail.data(), s.tail.size());
    out[length] = '\0';
  }
  if (hr != kS_OK) return hr == kE_OUTOFMEMORY ? kE_OUTOFMEMORY : kE_FAIL;
  s.counter += 1;
  return kS_OK;
}
