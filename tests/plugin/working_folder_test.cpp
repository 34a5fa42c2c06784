/*
 * Checks how the base folder and the working folder are chosen from the PUBLIC and ALLUSERSPROFILE
 * environment variables. The first of the two whose value holds a Documents folder wins, and Brev
 * is created inside it. With neither, the base text is empty and the working folder is the bare
 * relative name BrevXPlaneFiles. ScopedEnv sets each variable for one test and then puts back the
 * earlier value, or its absence, so the tests do not leak settings into one another.
 */
#include "plugin/working_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  // A variable that was absent leaves old_ empty, so the destructor removes it again rather than
  // setting it to empty text; a nullopt value removes the variable for the test.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    std::string old;
    if (platform::GetEnvironment(name, old)) old_ = old;
    platform::SetEnvironment(name, value ? value->c_str() : nullptr);
  }
  ~ScopedEnv() { platform::SetEnvironment(name_, old_ ? old_->c_str() : nullptr); }

 private:
  // Holds the caller's pointer, so the name must outlive the object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The separator as a one-character string, so the expected paths match on each platform.
std::string Sep() { return std::string(1, platform::kPathSeparator); }

}  // namespace

TEST(ResolveBaseFolder, PrefersPublicDocumentsAndCreatesBrev) {
  testsupport::TempDir pub, all;
  fs::create_directory(pub.path() / "Documents");
  fs::create_directory(all.path() / "Documents");
  ScopedEnv p("PUBLIC", pub.str());
  ScopedEnv a("ALLUSERSPROFILE", all.str());

  tString base;
  EXPECT_EQ(ResolveBaseFolder(base), kS_OK);
  EXPECT_EQ(std::string(base.c_str()), pub.str() + Sep() + "Documents" + Sep() + "Brev");
  EXPECT_TRUE(fs::is_directory(pub.path() / "Documents" / "Brev"));
  EXPECT_FALSE(fs::exists(all.path() / "Documents" / "Brev"));
}

TEST(ResolveBaseFolder, FallsBackToAllUsersProfileWhenPublicIsUndefined) {
  testsupport::TempDir all;
  fs::create_directory(all.path() / "Documents");
  ScopedEnv p("PUBLIC", std::nullopt);
  ScopedEnv a("ALLUSERSPROFILE", all.str());

  tString base;
  ResolveBaseFolder(base);
  EXPECT_EQ(std::string(base.c_str()), all.str() + Sep() + "Documents" + Sep() + "Brev");
}

TEST(ResolveBaseFolder, PublicWithoutDocumentsFallsBackToo) {
  testsupport::TempDir pub, all;
  fs::create_directory(all.path() / "Documents");
  ScopedEnv p("PUBLIC", pub.str());
  ScopedEnv a("ALLUSERSPROFILE", all.str());

  tString base;
  ResolveBaseFolder(base);
  EXPECT_EQ(std::string(base.c_str()), all.str() + Sep() + "Documents" + Sep() + "Brev");
}

TEST(ResolveBaseFolder, NeitherFolderGivesEmptyTextAndRelativeWorkingFolder) {
  testsupport::TempDir nowhere;
  // PUBLIC names a folder that does not exist and ALLUSERSPROFILE is removed, so neither candidate
  // offers a Documents folder.
  ScopedEnv p("PUBLIC", (nowhere.path() / "missing").string());
  ScopedEnv a("ALLUSERSPROFILE", std::nullopt);

  // Starts non-empty to show that the call overwrites the text even when it finds nothing, and
  // still returns S_OK.
  tString base("stale");
  EXPECT_EQ(ResolveBaseFolder(base), kS_OK);
  EXPECT_STREQ(base.c_str(), "");
  EXPECT_EQ(ResolveWorkingFolder(), "BrevXPlaneFiles");
}

TEST(ResolveWorkingFolder, AppendsBrevXPlaneFilesToTheBaseFolder) {
  testsupport::TempDir pub;
  fs::create_directory(pub.path() / "Documents");
  ScopedEnv p("PUBLIC", pub.str());

  // The expansion ends in a separator already: none is doubled before "Brev".
  EXPECT_EQ(ResolveWorkingFolder(), pub.str() + Sep() + "Documents" + Sep() + "Brev" + Sep() + "BrevXPlaneFiles");
}
