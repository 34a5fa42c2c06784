/*
 * Starts and controls one child process on Windows through an Impl that holds the process handle,
 * its id, the write end of an optional input pipe and the cached exit status. Start connects the
 * child's standard input to the null device, a file or a pipe. It connects output and error to
 * files or to inheritable duplicates of this process's own handles, then builds a quoted command
 * line and a merged environment block for CreateProcessA. Wait, IsRunning and the destructor all
 * go through Impl::Reap, which records the exit code once so later calls return at once.
 * WriteInput and CloseInput act only when Start made a pipe, and Interrupt and Kill act only while
 * the child is not yet known to have ended.
 */
#include "platform/process.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <windows.h>

namespace platform {

// Shared state of one child: process and pid are set by Start, inputWrite only for a piped input,
// and ended with exitCode once Reap has seen the child exit.
struct Process::Impl {
  HANDLE process = nullptr;
  DWORD pid = 0;
  HANDLE inputWrite = nullptr;
  bool ended = false;
  int exitCode = 0;

  // Waits up to waitMs for the child and caches its exit code, returning true once it has ended;
  // without a process it returns false, and after the first success it returns true at once
  // without touching the handle.
  bool Reap(DWORD waitMs) {
    if (process == nullptr || ended) return ended;
    if (WaitForSingleObject(process, waitMs) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    exitCode = static_cast<int>(code);
    ended = true;
    return true;
  }
};

namespace {

// GetLastError is read when this runs, so it has to be called right after the failing call, before
// any other call can overwrite the code.
std::string LastErrorText(const std::string& what) {
  return what + ": error " + std::to_string(GetLastError());
}

// Quotes one argument by the rules the C runtime uses to split a command line.
void AppendQuoted(std::string& line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      line.append(backslashes * 2 + 1, '\\');
      line += '"';
      backslashes = 0;
    } else {
      line.append(backslashes, '\\');
      line += c;
      backslashes = 0;
    }
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

// The cast to unsigned char keeps toupper defined for bytes above 127.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The caller's environment with the overrides applied, as a block of
// "name=value\0" strings sorted by name and ended by an extra "\0".
std::string BuildEnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& overrides) {
  // Drops every inherited variable whose name matches an override ignoring case, then appends the
  // overrides that carry a value, so an override with an empty value removes the variable:
  // {"path", ""} drops Path entirely.
  std::vector<std::string> entries;
  char* block = GetEnvironmentStringsA();
  if (block != nullptr) {
    for (const char* p = block; *p != '\0'; p += std::char_traits<char>::length(p) + 1) {
      std::string entry(p);
      // Names may start with '=' (per-drive current directories).
      size_t eq = entry.find('=', 1);
      // An entry with no '=' after its first character keeps its whole text as the name.
      std::string name = Upper(entry.substr(0, eq));
      bool replaced = false;
      for (const auto& o : overrides) {
        if (Upper(o.first) == name) replaced = true;
      }
      if (!replaced) entries.push_back(std::move(entry));
    }
    FreeEnvironmentStringsA(block);
  }
  for (const auto& o : overrides) {
    if (!o.second.empty()) entries.push_back(o.first + "=" + o.second);
  }
  // Names are compared upper-cased; the stable sort keeps entries with equal names in the order
  // they were added.
  std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return Upper(a.substr(0, a.find('=', 1))) < Upper(b.substr(0, b.find('=', 1)));
  });
  std::string out;
  for (const auto& e : entries) {
    out += e;
    out += '\0';
  }
  // This NUL after the last entry's own NUL ends the block.
  out += '\0';
  return out;
}

// The handle is inheritable so the child receives it, and shares read, write and delete so other
// openers of the file are not locked out.
HANDLE OpenInheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Closes its handle on scope exit unless it is null or INVALID_HANDLE_VALUE, the values an absent
// standard handle or a failed open leave behind.
struct HandleGuard {
  HANDLE h = nullptr;
  ~HandleGuard() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

Process::Process() : impl_(std::make_unique<Impl>()) {}

// Closing the input first lets a child reading the pipe see end of input; a child still running is
// killed and waited for, so the handle is closed only after the child has exited.
Process::~Process() {
  CloseInput();
  if (impl_->process != nullptr) {
    if (!impl_->ended) {
      Kill();
      impl_->Reap(INFINITE);
    }
    CloseHandle(impl_->process);
  }
}

bool Process::Start(const ProcessSpec& spec, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
  };
  // One Process runs at most one child; a second Start fails.
  if (impl_->process != nullptr) return fail("process already started");

  // Each guard closes its handle on every return, success included, because the child holds its
  // own inherited copies; pipeWrite is handed to impl_ at the end.
  HandleGuard in, out, err, pipeWrite;
  switch (spec.input) {
    case ProcessSpec::Input::kNull:
      in.h = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
      break;
    case ProcessSpec::Input::kFile:
      in.h = OpenInheritable(spec.stdinPath, GENERIC_READ, OPEN_EXISTING);
      break;
    case ProcessSpec::Input::kPipe: {
      SECURITY_ATTRIBUTES sa{};
      sa.nLength = sizeof sa;
      sa.bInheritHandle = TRUE;
      if (!CreatePipe(&in.h, &pipeWrite.h, &sa, 0)) return fail(LastErrorText("CreatePipe"));
      // The write end stays with this process alone; a child holding an inherited copy would keep
      // the pipe open after CloseInput, so it would never see end of input.
      SetHandleInformation(pipeWrite.h, HANDLE_FLAG_INHERIT, 0);
      break;
    }
  }
  // Only the null and file cases can leave INVALID_HANDLE_VALUE here; a CreatePipe failure has
  // already returned.
  if (in.h == INVALID_HANDLE_VALUE) return fail(LastErrorText("cannot open standard input " + spec.stdinPath));

  // Gives the child an inheritable duplicate of this process's standard handle, or null when this
  // process has none.
  auto stdHandle = [](DWORD which) {
    HANDLE h = GetStdHandle(which);
    HANDLE dup = nullptr;
    if (h != nullptr && h != INVALID_HANDLE_VALUE) {
      DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS);
    }
    return dup;
  };
  if (!spec.stdoutPath.empty()) {
    out.h = OpenInheritable(spec.stdoutPath, GENERIC_WRITE, CREATE_ALWAYS);
    if (out.h == INVALID_HANDLE_VALUE) return fail(LastErrorText("cannot create " + spec.stdoutPath));
  } else {
    out.h = stdHandle(STD_OUTPUT_HANDLE);
  }
  // With one path for both streams, error gets a duplicate of the output handle so both share one
  // file position, rather than a second CREATE_ALWAYS open truncating the file and writing over
  // it.
  if (!spec.stderrPath.empty() && spec.stderrPath == spec.stdoutPath) {
    DuplicateHandle(GetCurrentProcess(), out.h, GetCurrentProcess(), &err.h, 0, TRUE, DUPLICATE_SAME_ACCESS);
  } else if (!spec.stderrPath.empty()) {
    err.h = OpenInheritable(spec.stderrPath, GENERIC_WRITE, CREATE_ALWAYS);
    if (err.h == INVALID_HANDLE_VALUE) return fail(LastErrorText("cannot create " + spec.stderrPath));
  } else {
    err.h = stdHandle(STD_ERROR_HANDLE);
  }

  std::string line;
  AppendQuoted(line, spec.program);
  for (const auto& a : spec.args) {
    line += ' ';
    AppendQuoted(line, a);
  }
  std::string env = BuildEnvironmentBlock(spec.environment);

  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.h;
  si.hStdOutput = out.h;
  si.hStdError = err.h;
  PROCESS_INFORMATION pi{};
  // The command line must be writable, hence line.data(); CREATE_NEW_PROCESS_GROUP makes the child
  // head of a group whose id is its pid, which Interrupt targets.
  BOOL ok = CreateProcessA(spec.program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                           env.data(), spec.workingDirectory.empty() ? nullptr : spec.workingDirectory.c_str(), &si,
                           &pi);
  if (!ok) return fail(LastErrorText("cannot start " + spec.program));
  // Only the process handle is kept.
  CloseHandle(pi.hThread);
  impl_->process = pi.hProcess;
  impl_->pid = pi.dwProcessId;
  impl_->ended = false;
  // Clearing the guard stops its destructor from closing the handle that impl_ now owns.
  impl_->inputWrite = pipeWrite.h;
  pipeWrite.h = nullptr;
  return true;
}

bool Process::Wait(int timeoutMs, int* exitCode) {
  if (impl_->process == nullptr) return false;
  // A negative timeout waits without limit; false means the child has not ended yet.
  if (!impl_->Reap(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs))) return false;
  if (exitCode != nullptr) *exitCode = impl_->exitCode;
  return true;
}

// Reap(0) polls without waiting and records the exit code if the child has ended.
bool Process::IsRunning() { return impl_->process != nullptr && !impl_->Reap(0); }

bool Process::WriteInput(const std::string& text) {
  // False when Start made no pipe or CloseInput already ran.
  if (impl_->inputWrite == nullptr) return false;
  size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    // Each WriteFile gets at most 1 MiB so the count fits a DWORD; a partial write continues from
    // the first unsent byte.
    DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
    if (!WriteFile(impl_->inputWrite, text.data() + done, want, &n, nullptr)) return false;
    done += n;
  }
  return true;
}

void Process::CloseInput() {
  if (impl_->inputWrite != nullptr) {
    CloseHandle(impl_->inputWrite);
    impl_->inputWrite = nullptr;
  }
}

bool Process::Interrupt() {
  // Nothing is sent once the child is known to have ended.
  if (impl_->process == nullptr || impl_->ended) return false;
  return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, impl_->pid) != 0;
}

void Process::Kill() {
  // Does not wait: ended stays false until Wait, IsRunning or the destructor reaps the child.
  if (impl_->process != nullptr && !impl_->ended) TerminateProcess(impl_->process, 137);
}

// 0 before Start.
long long Process::Id() const { return impl_->pid; }

}  // namespace platform
