/*
 * Implements the file helpers with Win32 calls. OpenRegularFile checks the name's attributes, then
 * opens the name itself without following a reparse point. It checks the handle's type, attributes
 * and size again, and hands the handle to the C runtime as a FILE.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDirectory(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirectory(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

std::string TempFolder() {
  char buf[MAX_PATH + 2];
  // A result at least as large as the buffer means the path did not fit, and the folder falls back
  // to ".\".
  DWORD n = GetTempPathA(sizeof buf, buf);
  if (n == 0 || n >= sizeof buf) return std::string(".\\");
  std::string out(buf, n);
  if (out.back() != '\\' && out.back() != '/') out.push_back('\\');
  return out;
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  // FALSE lets CopyFileA overwrite an existing target.
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move has been flushed to disk.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

namespace {

ReadRefusal RefusalOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ReadRefusal::kMissing;
    case ERROR_ACCESS_DENIED: return ReadRefusal::kNoAccess;
    default: return ReadRefusal::kFailed;
  }
}

ReadRefusal RefusalOfAttributes(DWORD attributes) {
  // The reparse test comes first, so a folder that is also a reparse point is reported as kLink,
  // not kFolder.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ReadRefusal::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ReadRefusal::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return ReadRefusal::kNotAFile;
  return ReadRefusal::kNone;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, int64_t maxBytes, ReadRefusal& why) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    why = RefusalOf(GetLastError());
    return nullptr;
  }
  why = RefusalOfAttributes(attributes);
  if (why != ReadRefusal::kNone) return nullptr;
  // The reparse point flag opens a link itself, never what it leads to, so a
  // link put there after the test above is seen below.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = RefusalOf(GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  // Pipes and character devices report a type other than FILE_TYPE_DISK and are refused.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    why = ReadRefusal::kNotAFile;
  } else if (!GetFileInformationByHandle(h, &info) || !GetFileSizeEx(h, &size)) {
    why = ReadRefusal::kFailed;
  } else if ((why = RefusalOfAttributes(info.dwFileAttributes)) != ReadRefusal::kNone) {
  } else if (size.QuadPart > maxBytes) {
    why = ReadRefusal::kTooLarge;
  }
  if (why != ReadRefusal::kNone) {
    CloseHandle(h);
    return nullptr;
  }
  // On success the descriptor owns the handle. On failure the handle is still ours and is closed
  // here.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    why = ReadRefusal::kFailed;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) {
    // Closing the descriptor also closes the handle it took over.
    _close(fd);
    why = ReadRefusal::kFailed;
  }
  return file;
}

}  // namespace platform
