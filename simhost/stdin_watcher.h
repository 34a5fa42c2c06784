// Reads standard input on a thread of its own so the simulator loop can
// notice its end (the run then stops) and take typed commands, one per
// line. The thread never ends (once input ends it parks), so the process's
// thread count stays steady while plug-ins are checked for leftover threads;
// it dies with the process.
// Thread-safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace simhost {

class StdinWatcher {
 public:
  StdinWatcher();
  void Start();
  // True once standard input has ended (and every line was taken).
  bool Ended() const;
  // Lines read since the last call, without their line ends.
  std::vector<std::string> TakeLines();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace simhost
