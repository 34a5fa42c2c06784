/*
 * Holds the shared, system-independent file helpers: path joining, refusal texts and whole-file
 * reading. ReadRegularFile relies on the per-system OpenRegularFile for every type, link and size
 * check made at open time. It then enforces the byte limit again while reading.
 */
#include "platform/files.h"

#include <vector>

namespace platform {

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + name.size() + 1);
  out.append(folder);
  // On POSIX, ("a", "b") and ("a/", "b") both give "a/b", while ("", "b") gives just "b".
  if (!out.empty() && !IsPathSeparator(out.back())) out.push_back(kPathSeparator);
  out.append(name);
  return out;
}

const char* DescribeReadRefusal(ReadRefusal why) {
  switch (why) {
    case ReadRefusal::kNone: return "it was read";
    case ReadRefusal::kMissing: return "it does not exist";
    case ReadRefusal::kFolder: return "it is a folder, not a file";
    case ReadRefusal::kNotAFile: return "it is not a regular file (a FIFO, device or socket)";
#ifdef _WIN32
    case ReadRefusal::kLink: return "it is a link or reparse point, which is not followed";
#else
    case ReadRefusal::kLink: return "it is a link placed by someone else, which is not followed";
#endif
    case ReadRefusal::kTooLarge: return "it is larger than the size limit";
    case ReadRefusal::kNoAccess: return "it may not be read (no permission)";
    case ReadRefusal::kFailed: return "reading it failed";
  }
  // Reached only for a value outside the listed enumerators.
  return "reading it failed";
}

bool ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& text, ReadRefusal& why) {
  text.clear();
  std::FILE* file = OpenRegularFile(path, maxBytes, why);
  if (file == nullptr) return false;
  std::vector<char> chunk(1 << 16);
  why = ReadRefusal::kNone;
  for (;;) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
    // The limit is checked before appending, so text never holds more than maxBytes. With a limit
    // of 100000 and a file that grew to 140000, the third 64 KiB read pushes the total past the
    // limit and reading stops.
    if (static_cast<int64_t>(text.size() + n) > maxBytes) {
      why = ReadRefusal::kTooLarge;  // it grew after it was opened
      break;
    }
    text.append(chunk.data(), n);
    // A short read means either end of file or an error, and ferror tells the two apart. A file
    // whose size is an exact multiple of 64 KiB needs one more read that returns 0.
    if (n < chunk.size()) {
      if (std::ferror(file)) why = ReadRefusal::kFailed;
      break;
    }
  }
  std::fclose(file);
  // On any refusal the caller gets an empty text, never a partial one.
  if (why != ReadRefusal::kNone) text.clear();
  return why == ReadRefusal::kNone;
}

}  // namespace platform
