/*
 * Whole-file helpers over standard streams: a read returns whatever bytes the stream yields,
 * ReadOutput strips carriage returns afterwards, and NativePath maps absolute POSIX paths onto
 * Wine's Z: drive in Windows builds.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadOutput(const std::string& path) {
  std::string text = ReadFile(path);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // close() flushes first, so the stream state checked next also reflects a failed final write.
  out.close();
  return static_cast<bool>(out);
}

std::string NativePath(std::string path) {
#ifdef _WIN32
  if (!path.empty() && path[0] == '/') {
    std::replace(path.begin(), path.end(), '/', '\\');
    path = "Z:" + path;
  }
#endif
  return path;
}

}  // namespace testsupport
