// The one way files of ours are written (a new file renamed over the name,
// whatever was there) and the one way files that others may have placed are
// read (regular files of sane size only).
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system_random.h"
#include "tests/store/store_test_util.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using storetest::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Each test gets a fresh temporary folder holding target_. Write goes through WriteFileReplacing,
// by default with the real file environment, and collects into substitutions_ every case where the
// replacement name beside the target was taken and another name was used.
class WriteReplacing : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return platform::JoinPath(dir_.str(), name); }
  bool Write(const std::string& text, platform::FileEnv& env = *platform::FileEnv::Default()) {
    return platform::WriteFileReplacing(env, target_, platform::TextWriter(text), &substitutions_);
  }
  testsupport::TempDir dir_;
  // Members are initialised in declaration order, and Path reads dir_, so dir_ must stay declared
  // before target_.
  std::string target_ = Path("BrevXPlane.prn");
  platform::NameSubstitutions substitutions_;
};

TEST_F(WriteReplacing, EveryFailingStepLeavesTheTarget) {
  // The helper runs Write once under each fault and then once with the real environment, so the
  // last, fault-free run is the one whose content remains.
  storetest::ExpectEveryWriteFaultLeavesTheTarget(target_, "old content",
                                                  [this](platform::FileEnv& env) { return Write("new content", env); });
  EXPECT_EQ(ReadFile(target_), "new content");
  // Substitutions accumulate across every run. Empty means no run, including those after a failed
  // one, found the replacement name occupied.
  EXPECT_TRUE(substitutions_.empty());
}

TEST_F(WriteReplacing, AFolderAtTheNameMakesTheWriteFailAndStays) {
  fs::create_directory(target_);
  EXPECT_FALSE(Write("x"));
  EXPECT_TRUE(fs::is_directory(target_));
  // A failed write must not leave its new file at the replacement name either.
  EXPECT_FALSE(Exists(platform::ReplacementPathOf(target_)));
}

// A folder at the replacement name forces a unique name. That name is recorded as held plus "-"
// and a suffix, it is gone afterwards because it was renamed over the target, and the folder is
// left alone.
TEST_F(WriteReplacing, ANameBesideTheTargetHeldBySomeoneElseGivesWayToAUniqueOne) {
  const std::string held = platform::ReplacementPathOf(target_);
  fs::create_directory(held);
  ASSERT_TRUE(Write("content"));
  EXPECT_EQ(ReadFile(target_), "content");
  ASSERT_EQ(substitutions_.size(), 1u);
  EXPECT_EQ(substitutions_[0].wanted, held);
  // rfind(prefix, 0) == 0 is a starts-with check.
  EXPECT_EQ(substitutions_[0].used.rfind(held + "-", 0), 0u) << substitutions_[0].used;
  EXPECT_FALSE(fs::exists(substitutions_[0].used));  // renamed over the target
  EXPECT_TRUE(fs::is_directory(held));

  // A folder that refuses every file is no held name: no unique name helps.
  substitutions_.clear();
  // With the parent folder missing, creation fails whatever the name, and no unique name is tried
  // or recorded.
  target_ = Path("missing/BrevXPlane.prn");
  EXPECT_FALSE(Write("content"));
  EXPECT_TRUE(substitutions_.empty());
}

TEST_F(WriteReplacing, EveryUniqueNameIsNewAndDrawnAtRandom) {
  const std::string wanted = platform::ReplacementPathOf(target_);
  fs::create_directory(wanted);
  std::set<std::string> names;
  for (int i = 0; i < 32; ++i) {
    std::string used;
    auto file = platform::NewFileAtFreeName(*platform::FileEnv::Default(), wanted, used);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Close());
    // 17 is one '-' plus 16 hex digits; a 40-character wanted name gives a 57-character name.
    ASSERT_EQ(used.size(), wanted.size() + 17) << used;
    EXPECT_EQ(used.rfind(wanted + "-", 0), 0u) << used;
    // Every character after the dash must be a lowercase hex digit.
    EXPECT_EQ(used.find_first_not_of("0123456789abcdef", wanted.size() + 1), std::string::npos) << used;
    names.insert(used);
  }
  // The files stay on disk, and 32 distinct names show that no draw repeated.
  EXPECT_EQ(names.size(), 32u);
}

// Every byte asked for is filled, none beyond: sizes that are no multiple
// of the system's unit included. Over 64 draws an unwritten byte would keep
// one value (a written one does so with a chance of 256^-63).
TEST(SystemRandomBytes, FillsExactlyTheBytesAskedFor) {
  for (size_t size : {size_t{1}, size_t{3}, size_t{8}, size_t{13}, size_t{300}}) {
    std::vector<std::set<unsigned char>> seen(size);
    std::set<std::vector<unsigned char>> draws;
    for (int draw = 0; draw < 64; ++draw) {
      // The 4 guard bytes past size start at 0xa5 and must still hold it after the call.
      std::vector<unsigned char> buffer(size + 4, 0xa5);
      ASSERT_TRUE(platform::SystemRandomBytes(buffer.data(), size)) << size;
      for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xa5) << "byte " << i << " of " << size;
      // The guard bytes are dropped so that draws compare only the requested bytes.
      buffer.resize(size);
      for (size_t i = 0; i < size; ++i) seen[i].insert(buffer[i]);
      draws.insert(buffer);
    }
    for (size_t i = 0; i < size; ++i) EXPECT_GT(seen[i].size(), 1u) << "byte " << i << " of " << size;
    // Short sizes can repeat by chance; a single byte has only 256 values across 64 draws. So
    // distinct draws are required only from 8 bytes up.
    if (size >= 8) {
      EXPECT_EQ(draws.size(), 64u) << size;
    }
  }
}

#ifndef _WIN32
TEST_F(WriteReplacing, ALinkAtTheNameIsReplacedNeverFollowed) {
  const std::string victim = Path("victim");
  // The file the link points to must keep "precious" after the write.
  WriteFile(victim, "precious");
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(victim, target_);
  ASSERT_TRUE(Write("content"));
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_EQ(ReadFile(target_), "content");
  EXPECT_EQ(ReadFile(victim), "precious");
  // The new file has ordinary permissions, not those of what the link led to.
  const std::string reference = Path("reference");
  // A file written by the test's own helper shows the mode a fresh file gets under the current
  // umask.
  WriteFile(reference, "x");
  EXPECT_EQ(fs::status(target_).permissions(), fs::status(reference).permissions());

  // A link that leads nowhere: replaced, and what it named is not created.
  fs::remove(target_);
  fs::create_symlink(Path("elsewhere"), target_);
  ASSERT_TRUE(Write("content"));
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_FALSE(fs::exists(Path("elsewhere")));
}

// Replacing a regular file carries its mode, here 0640, onto the new file. Masking with perms::all
// compares only the permission bits.
TEST_F(WriteReplacing, AReplacedRegularFileKeepsItsPermissions) {
  WriteFile(target_, "old");
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(target_, mode);
  ASSERT_TRUE(Write("new"));
  EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, mode);
}
#endif

// Each case goes through both OpenRegularFile and ReadRegularFile. Both must give the same
// refusal, a file or true only for kNone, and the whole content, or an emptied string on refusal.
TEST(OpenRegularFile, OnlyARegularFileOfSaneSizeIsOpened) {
  testsupport::TempDir dir;
  auto path = [&dir](const char* name) { return platform::JoinPath(dir.str(), name); };
  using R = platform::ReadRefusal;
  WriteFile(path("ten"), "0123456789");
  fs::create_directory(path("folder"));
  struct Case {
    const char* what;
    std::string name;
    int64_t limit;
    R expected;
  };
  std::vector<Case> cases = {
      {"a regular file at the limit", path("ten"), 10, R::kNone},
      {"a regular file over the limit", path("ten"), 9, R::kTooLarge},
      {"nothing", path("missing"), 10, R::kMissing},
      {"a folder", path("folder"), 10, R::kFolder},
  };
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", path("zero"));
  fs::create_symlink(path("ten"), path("own-link"));
  fs::create_symlink(path("missing"), path("dangling"));
  cases.push_back({"a FIFO (opening must not wait for a writer)", path("fifo"), 10, R::kNotAFile});
  cases.push_back({"a link to a device", path("zero"), 10, R::kNotAFile});
  cases.push_back({"a link of our own to a regular file", path("own-link"), 10, R::kNone});
  cases.push_back({"a link that leads nowhere", path("dangling"), 10, R::kMissing});
  // Root can give a link another owner with lchown, but root also ignores mode bits, so it gets
  // the link case and everyone else gets the unreadable-file case.
  if (::geteuid() == 0) {
    // A link someone else placed: never followed, whatever it leads to.
    fs::create_symlink(path("ten"), path("their-link"));
    // Handing the link to a different owner is what makes it someone else's link.
    ASSERT_EQ(::lchown(path("their-link").c_str(), 65534, 65534), 0);
    cases.push_back({"another user's link", path("their-link"), 10, R::kLink});
  } else {
    WriteFile(path("secret"), "x");
    fs::permissions(path("secret"), fs::perms::none);
    cases.push_back({"a file we may not read", path("secret"), 10, R::kNoAccess});
  }
#endif
  for (const Case& c : cases) {
    // Starting at kFailed shows that the call always writes a reason, kNone included on success.
    R why = R::kFailed;
    std::FILE* file = platform::OpenRegularFile(c.name, c.limit, why);
    EXPECT_EQ(why, c.expected) << c.what;
    EXPECT_EQ(file != nullptr, c.expected == R::kNone) << c.what;
    if (file != nullptr) std::fclose(file);
    // Starting at "stale" shows that ReadRegularFile empties the string on refusal.
    std::string text = "stale";
    EXPECT_EQ(platform::ReadRegularFile(c.name, c.limit, text, why), c.expected == R::kNone) << c.what;
    EXPECT_EQ(why, c.expected) << c.what;
    EXPECT_EQ(text, c.expected == R::kNone ? "0123456789" : "") << c.what;
    // Every reason, kNone included, has a non-empty description.
    EXPECT_NE(std::string(platform::DescribeReadRefusal(why)), "") << c.what;
  }
}

}  // namespace
