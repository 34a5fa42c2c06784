/*
 * Implements Process on POSIX with posix_spawnp. Start turns the spec into file actions and a
 * merged environment, and records the pid and the input pipe's write end in Impl. Impl::Reap alone
 * collects the exit status, so Wait, IsRunning and the destructor share its ended flag; once it is
 * set, Interrupt and Kill send nothing.
 */
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

struct Process::Impl {
  pid_t pid = 0;
  bool ended = false;
  // Holds the exit code, or 128 plus the signal number, or -1 when the status was neither or the
  // child could no longer be waited for.
  int exitCode = 0;
  int inputFd = -1;

  // With block false, waitpid returns 0 while the child runs and nothing changes. Once the child
  // has ended, later calls return at once without calling waitpid.
  bool Reap(bool block) {
    if (pid <= 0 || ended) return ended;
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
      ended = true;
      if (WIFEXITED(status)) {
        exitCode = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        // Example: a child ended by SIGKILL (9) reports 137.
        exitCode = 128 + WTERMSIG(status);
      } else {
        exitCode = -1;
      }
    } else if (r < 0) {
      // Not our child any more (already reaped elsewhere): treat as ended.
      ended = true;
      exitCode = -1;
    }
    return ended;
  }
};

namespace {

std::string ErrnoText(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// The caller's environment with `overrides` applied.
std::vector<std::string> BuildEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& o : overrides) {
      // An override hides every inherited entry of the same name, so an override with an empty
      // value removes the variable.
      if (o.first == name) replaced = true;
    }
    if (!replaced) env.push_back(std::move(entry));
  }
  for (const auto& o : overrides) {
    if (!o.second.empty()) env.push_back(o.first + "=" + o.second);
  }
  return env;
}

}  // namespace

Process::Process() : impl_(std::make_unique<Impl>()) {}

Process::~Process() {
  // Releases the pipe first, then kills a child that is still running and reaps it with a blocking
  // wait, so no zombie remains.
  CloseInput();
  if (impl_->pid > 0 && !impl_->ended) {
    Kill();
    impl_->Reap(true);
  }
}

bool Process::Start(const ProcessSpec& spec, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
  };
  if (impl_->pid > 0) return fail("process already started");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Runs on every return, including after a successful spawn: the parent's copy of the pipe's read
  // end is needed only by the child.
  struct Cleanup {
    posix_spawn_file_actions_t* a;
    int pipeRead = -1;
    ~Cleanup() {
      posix_spawn_file_actions_destroy(a);
      if (pipeRead >= 0) close(pipeRead);
    }
  } cleanup{&actions};

  int pipeWrite = -1;
  switch (spec.input) {
    case ProcessSpec::Input::kNull:
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      break;
    case ProcessSpec::Input::kFile:
      posix_spawn_file_actions_addopen(&actions, 0, spec.stdinPath.c_str(), O_RDONLY, 0);
      break;
    case ProcessSpec::Input::kPipe: {
      int fds[2];
      // O_CLOEXEC keeps both ends out of the child, except the read end's dup2 onto descriptor 0,
      // whose copy does not inherit the flag.
      if (pipe2(fds, O_CLOEXEC) != 0) return fail(ErrnoText("pipe", errno));
      cleanup.pipeRead = fds[0];
      pipeWrite = fds[1];
      posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
      break;
    }
  }
  if (!spec.stdoutPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, spec.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!spec.stderrPath.empty()) {
    if (spec.stderrPath == spec.stdoutPath) {
      // Queued after the stdout open, so descriptor 2 shares that open file and offset instead of
      // truncating the file a second time.
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, spec.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
  }
  if (!spec.workingDirectory.empty()) {
    // Queued after the opens, so relative redirection paths resolve against the caller's folder,
    // not workingDirectory.
    posix_spawn_file_actions_addchdir_np(&actions, spec.workingDirectory.c_str());
  }

  std::vector<std::string> argStrings;
  argStrings.push_back(spec.program);
  for (const auto& a : spec.args) argStrings.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = BuildEnvironment(spec.environment);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, spec.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  if (rc != 0) {
    // The read end is closed by Cleanup.
    if (pipeWrite >= 0) close(pipeWrite);
    return fail(ErrnoText(("cannot start " + spec.program).c_str(), rc));
  }
  impl_->pid = pid;
  impl_->ended = false;
  impl_->inputFd = pipeWrite;
  return true;
}

bool Process::Wait(int timeoutMs, int* exitCode) {
  if (impl_->pid <= 0) return false;
  if (timeoutMs < 0) {
    impl_->Reap(true);
  } else {
    // Polls every 5 ms. A timeout of 0 checks once and returns false while the child still runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!impl_->Reap(false)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (exitCode != nullptr) *exitCode = impl_->exitCode;
  return impl_->ended;
}

// The non-blocking reap collects a child that has ended, so later Wait calls return at once.
bool Process::IsRunning() { return impl_->pid > 0 && !impl_->Reap(false); }

bool Process::WriteInput(const std::string& text) {
  if (impl_->inputFd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    // A child that closed its input gives EPIPE; SIGPIPE is blocked around
    // the write so that it cannot end this process.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    ssize_t n = write(impl_->inputFd, text.data() + done, text.size() - done);
    int err = errno;
    if (n < 0 && err == EPIPE) {
      // Consume the pending SIGPIPE so unblocking does not deliver it.
      timespec zero{};
      // The zero timeout only takes a pending signal and never waits.
      sigtimedwait(&block, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (n < 0) {
      if (err == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void Process::CloseInput() {
  if (impl_->inputFd >= 0) {
    close(impl_->inputFd);
    impl_->inputFd = -1;
  }
}

bool Process::Interrupt() {
  if (impl_->pid <= 0 || impl_->ended) return false;
  return kill(impl_->pid, SIGINT) == 0;
}

void Process::Kill() {
  // After reaping, the pid may name another process, so the ended check keeps the signal from
  // reaching it.
  if (impl_->pid > 0 && !impl_->ended) kill(impl_->pid, SIGKILL);
}

long long Process::Id() const { return impl_->pid; }

}  // namespace platform
