// Starting a child program, feeding or closing its standard input, sending
// its output to files, waiting for it with a time-out and ending it. Used by
// tests that run tarvik-sim and the tools as separate processes.
//
// A Process object is used from one thread. Start() makes the files it
// redirects to inheritable for a moment on Windows, so programs that start
// several children at once from different threads must serialise Start().
// The destructor kills and reaps a child that is still running, so a failed
// test never leaves one behind.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ProcessSpec {
  // Path of the program; on POSIX a name without '/' is looked up in PATH.
  std::string program;
  // Arguments after the program name.
  std::vector<std::string> args;
  // Standard output goes to this file (created or truncated); empty = inherited.
  std::string stdoutPath;
  // Standard error goes to this file; empty = inherited; the same path as
  // stdoutPath = the same file as standard output, interleaved.
  std::string stderrPath;
  // Standard input: the null device (the default), a file to read, or a pipe
  // the caller writes with WriteInput and ends with CloseInput.
  enum class Input { kNull, kFile, kPipe };
  Input input = Input::kNull;
  std::string stdinPath;  // for kFile
  // Variables set (or replaced) in the child's environment; an empty value
  // removes the variable.
  std::vector<std::pair<std::string, std::string>> environment;
  // The child's current directory; empty = the caller's.
  std::string workingDirectory;
};

class Process {
 public:
  Process();
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts the child. False (with *error filled when not null) when the
  // program could not be started or a redirection file could not be opened.
  bool Start(const ProcessSpec& spec, std::string* error = nullptr);

  // Waits until the child ends or `timeoutMs` passes (negative = no limit).
  // True when it ended; *exitCode (when not null) receives its exit code, or
  // 128 + the signal number when a signal ended it (POSIX); a child ended by
  // Kill() on Windows reports 137. Once ended, later calls return at once.
  bool Wait(int timeoutMs, int* exitCode = nullptr);

  // True while the child runs (reaps it when it has ended).
  bool IsRunning();

  // Writes to the child's standard input pipe (Input::kPipe). False when
  // there is no pipe or the child no longer reads.
  bool WriteInput(const std::string& text);
  // Closes the pipe: the child reads end of file.
  void CloseInput();

  // Asks the child to stop: SIGINT on POSIX; on Windows a Ctrl-Break event to
  // its process group (delivered only when parent and child share a
  // console). False when the request could not be sent.
  bool Interrupt();

  // Ends the child at once (SIGKILL / TerminateProcess). Wait() reaps it.
  void Kill();

  // The child's process id, 0 before Start().
  long long Id() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
