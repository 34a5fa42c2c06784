#include "platform/files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JoinPath, AddsOneSeparatorUnlessTheFolderIsEmptyOrEndsInOne) {
  const std::string sep(1, platform::kPathSeparator);
  struct Case {
    std::string folder;
    std::string expected;
  };
  const Case cases[] = {
      {"dir", "dir" + sep + "f"},
      {"a" + sep + "dir", "a" + sep + "dir" + sep + "f"},
      {"dir/", "dir/f"},
      {"dir" + sep, "dir" + sep + "f"},
      {"", "f"},
      {" dir ", " dir " + sep + "f"},  // taken as it is: callers trim
#ifdef _WIN32
      {"C:\\dir/", "C:\\dir/f"},
#else
      {"dir\\", "dir\\/f"},  // a backslash is a character of the name here
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(platform::JoinPath(c.folder, "f"), c.expected) << "[" << c.folder << "]";
}

}  // namespace
