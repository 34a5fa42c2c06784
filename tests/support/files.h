// Whole-file reads and writes for tests, and the paths of programs the tests
// run.
#pragma once

#include <string>

namespace testsupport {

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The file's text with every carriage return taken out: standard output and
// error of a Windows program end their lines in CR LF.
std::string ReadOutput(const std::string& path);

// Writes `bytes` as the whole file at `path`; false when that failed.
bool WriteFile(const std::string& path, const std::string& bytes);

// A build path (a POSIX path) as the program under test sees it: in a
// Windows build, which runs under Wine, drive Z: is the POSIX root.
std::string NativePath(std::string path);

}  // namespace testsupport
