// Saving: the temporary names, the path of the last load, and a target that
// keeps its old content whenever any step of a save fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "templatelib/store/archive_factory.h"
#include "templatelib/store/config_source.h"
#include "tests/core/capture_debug.h"
#include "tests/store/store_test_util.h"

namespace {

using storetest::ErrorEnv;
using storetest::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kOld = "Root VersionFivePointZero\r\n{\r\n   Old 1\r\n}\r\n";
const std::string kNew = "Root VersionFivePointZero\r\n{\r\n   A 1\r\n   B \r\n}\r\n";

class ConfigSave : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = folder_.Path("source.brevConfig");
    target_ = folder_.Path("BrevXPlane.brevConfig");
    WriteFile(source_, kNew);
    WriteFile(target_, kOld);
    ASSERT_NE(config_.LoadAttributesFromFile(source_.c_str()), nullptr);
  }
  storetest::StoreFolder folder_;
  std::string source_, target_;
  tConfigSource<char> config_;
};

TEST_F(ConfigSave, TemporaryNamesAlternateInTheTemporaryFolder) {
  const std::string expected[] = {"BrevXPlane.tmp0", "BrevXPlane.tmp1", "BrevXPlane.tmp0"};
  for (const std::string& name : expected) {
    ASSERT_EQ(config_.SaveAttributesToFile(target_.c_str()), kS_OK);
    EXPECT_EQ(config_.LastTemporaryPath(), folder_.Temp() + name);
    EXPECT_EQ(ReadFile(folder_.Temp() + name), kNew);  // the temporary file is kept
    EXPECT_EQ(ReadFile(target_), kNew);
  }
  EXPECT_FALSE(Exists(SaveSiblingPath(target_)));

  // An archive target gets the ".zip" ending after the counter.
  store::ScopedArchiveComponentFactory none([](bool) { return nullptr; });
  EXPECT_EQ(config_.SaveAttributesToFile(folder_.Path("Set.zip").c_str()), kE_FAIL);  // no component
  EXPECT_EQ(config_.LastTemporaryPath(), folder_.Temp() + "Set.tmp1.zip");
  EXPECT_FALSE(Exists(folder_.Path("Set.zip")));
}

TEST_F(ConfigSave, WithoutAPathSavesToTheLoadedFile) {
  WriteFile(source_, kOld);
  ASSERT_EQ(config_.SaveAttributesToFile(nullptr), kS_OK);
  EXPECT_EQ(ReadFile(source_), kNew);
}

TEST_F(ConfigSave, NothingToSaveOrNowhereToSaveFails) {
  EXPECT_EQ(config_.SaveAttributesToFile(""), kE_FAIL);
  tConfigSource<char> empty;
  EXPECT_EQ(empty.SaveAttributesToFile(target_.c_str()), kE_FAIL);  // no tree
  EXPECT_EQ(empty.SaveAttributesToFile(nullptr), kE_FAIL);
  tConfigSource<char> failed;
  WriteFile(folder_.Path("bad.brevConfig"), "garbage\n");
  EXPECT_EQ(failed.LoadAttributesFromFile(folder_.Path("bad.brevConfig").c_str()), nullptr);
  EXPECT_EQ(failed.SaveAttributesToFile(nullptr), kE_FAIL);
  EXPECT_EQ(ReadFile(target_), kOld);
}

TEST_F(ConfigSave, AnyFailingStepLeavesTheTargetAsItWas) {
  struct Case {
    const char* what;
    ErrorEnv::Faults faults;
  };
  auto faults = [](auto set) {
    ErrorEnv::Faults f;
    set(f);
    return f;
  };
  const Case cases[] = {
      {"temporary file cannot be created", faults([](auto& f) { f.failCreateContaining = ".tmp"; })},
      {"new file beside the target cannot be created", faults([](auto& f) { f.failCreateContaining = "-save"; })},
      {"write fails half-way", faults([](auto& f) { f.failWriteAfterBytes = 20; })},
      {"write to the temporary file fails",
       faults([](auto& f) { f.failWriteAfterBytes = 0, f.onlyPathContaining = ".tmp"; })},
      {"write beside the target fails", faults([](auto& f) { f.failWriteAfterBytes = 0, f.onlyPathContaining = "-save"; })},
      {"flush to disk fails", faults([](auto& f) { f.failSync = true; })},
      {"close fails", faults([](auto& f) { f.failClose = true; })},
      {"close of the temporary file fails", faults([](auto& f) { f.failClose = true, f.onlyPathContaining = ".tmp"; })},
      {"rename fails", faults([](auto& f) { f.failReplace = true; })},
  };
  for (const Case& c : cases) {
    ErrorEnv env(c.faults);
    config_.SetFileEnv(&env);
    EXPECT_EQ(config_.SaveAttributesToFile(target_.c_str()), kE_FAIL) << c.what;
    EXPECT_EQ(ReadFile(target_), kOld) << c.what;
    EXPECT_FALSE(Exists(SaveSiblingPath(target_))) << c.what;
    config_.SetFileEnv(nullptr);
  }
  // The same source saves fine once the faults are gone.
  EXPECT_EQ(config_.SaveAttributesToFile(target_.c_str()), kS_OK);
  EXPECT_EQ(ReadFile(target_), kNew);
}

TEST_F(ConfigSave, TemporaryNamesHeldBySomeoneElseGiveWayToUniqueOnes) {
  // Someone else's entries at both temporary names (folders stand for them:
  // they cannot be removed like a stale file of ours).
  const std::string held[] = {folder_.Temp() + "BrevXPlane.tmp0", folder_.Temp() + "BrevXPlane.tmp1"};
  for (const std::string& name : held) std::filesystem::create_directory(name);
  CaptureDebug capture;
  for (const std::string& name : held) {
    ASSERT_EQ(config_.SaveAttributesToFile(target_.c_str()), kS_OK);
    EXPECT_EQ(ReadFile(target_), kNew);
    const std::string used = config_.LastTemporaryPath();
    EXPECT_EQ(used.rfind(name + "-", 0), 0u) << used;
    EXPECT_EQ(ReadFile(used), kNew);
    ASSERT_EQ(config_.SaveSubstitutions().size(), 1u);
    EXPECT_EQ(config_.SaveSubstitutions()[0].wanted, name);
    EXPECT_EQ(config_.SaveSubstitutions()[0].used, used);
    EXPECT_NE(capture.All().find(name + " is held by someone else; " + used + " was used in its place"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(name));
  }
  // The new file beside the target, held too.
  std::filesystem::create_directory(SaveSiblingPath(target_));
  WriteFile(target_, kOld);
  ASSERT_EQ(config_.SaveAttributesToFile(target_.c_str()), kS_OK);
  EXPECT_EQ(ReadFile(target_), kNew);
  EXPECT_EQ(config_.SaveSubstitutions().size(), 2u);
#ifndef _WIN32
  // A link of our own at a temporary name is a stale file of ours: replaced,
  // not followed.
  for (const std::string& name : held) std::filesystem::remove(name);
  const std::string victim = folder_.Path("victim");
  WriteFile(victim, "precious");
  const std::string next = held[config_.TempCounter()];
  std::filesystem::create_symlink(victim, next);
  ASSERT_EQ(config_.SaveAttributesToFile(target_.c_str()), kS_OK);
  EXPECT_EQ(config_.LastTemporaryPath(), next);
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(next));
#endif
}

#ifndef _WIN32
TEST_F(ConfigSave, ReplacementKeepsTheTargetsPermissionsAndReplacesALinkWithoutFollowingIt) {
  namespace fs = std::filesystem;
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(target_, mode);
  ASSERT_EQ(config_.SaveAttributesToFile(target_.c_str()), kS_OK);
  EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, mode);

  // The working folder may be shared: a link at the name is replaced by the
  // saved file, and what it led to is left alone.
  WriteFile(target_, kOld);
  const std::string link = folder_.Path("link.brevConfig");
  fs::create_symlink(target_, link);
  ASSERT_EQ(config_.SaveAttributesToFile(link.c_str()), kS_OK);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(link), kNew);
  EXPECT_EQ(ReadFile(target_), kOld);
}

TEST_F(ConfigSave, ANewTargetGetsTheModeOfAnyNewFileNotThePrivateOne) {
  // The ground station may run as another user: a file the save creates must
  // be as readable as any other file this process creates.
  namespace fs = std::filesystem;
  const std::string reference = folder_.Path("reference.txt");
  WriteFile(reference, "x");
  const std::string fresh = folder_.Path("Fresh.brevConfig");
  ASSERT_EQ(config_.SaveAttributesToFile(fresh.c_str()), kS_OK);
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::status(reference).permissions() & fs::perms::all);
}
#endif

}  // namespace
