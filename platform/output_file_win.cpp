#include "platform/output_file.h"

#include <windows.h>

namespace platform {
namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Removes a stale file of ours at `path`. A reparse point (a link or mount
// point someone placed there) or a folder is refused.
bool RemoveStale(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) return false;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  return DeleteFileA(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace

OutputFile::~OutputFile() {
  if (IsOpen()) CloseHandle(H(handle_));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) CloseHandle(H(handle_));
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (!IsOpen()) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(H(handle_), p, chunk, &written, nullptr) || written == 0) return false;
    p += written;
    size -= written;
  }
  return true;
}

bool OutputFile::Sync() { return IsOpen() && FlushFileBuffers(H(handle_)) != 0; }

bool OutputFile::Close() {
  if (!IsOpen()) return false;
  HANDLE h = H(handle_);
  handle_ = kNoHandle;
  return CloseHandle(h) != 0;
}

bool OutputFile::CopyPermissionsFrom(const std::string&) { return IsOpen(); }

bool NameIsTaken(const std::string& path) {
  // Attributes of the name itself: a link is reported as a reparse point,
  // not as what it leads to, and one that leads nowhere still counts.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool CreateNewFile(const std::string& path, OutputFile& out) {
  if (path.empty() || !RemoveStale(path)) return false;
  // CREATE_NEW fails when the name exists again (also as a link); with
  // FILE_FLAG_OPEN_REPARSE_POINT nothing at the name is ever followed.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  out = OutputFile();
  out.handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ReplaceFileAtomically(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace platform
