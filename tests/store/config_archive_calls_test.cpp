// The archive component as the store drives it, seen through a recording
// fake: which operations are called, in which order, with which arguments,
// for a load, a save to a new and to an existing archive, and an
// extraction. Runs on every platform (also where no real component exists).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive_component.h"
#include "templatelib/store/archive_factory.h"
#include "templatelib/store/config_source.h"
#include "templatelib/store/wide_text.h"
#include "templatelib/store/zball.h"
#include "tests/core/capture_debug.h"
#include "tests/store/store_test_util.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Archives of the fake: a file on disk holds only an identifier; the
// members live here. Copying the file copies the archive.
struct FakeWorld {
  // Each archive maps wide member names to their bytes; folders are members with empty contents.
  std::map<std::string, std::map<std::wstring, std::string>> archives;  // by identifier
  // Every component call as a formatted string, compared whole by the tests; Zputs is left out and
  // recorded in puts.
  std::vector<std::string> calls;
  std::vector<std::string> puts;  // the Zputs pieces
  // Source of fresh identifiers: each close of a writing session stores its members under a new
  // id, so earlier snapshots stay unchanged.
  int next = 0;
  // When false, the fixture's factory hands out no component.
  bool available = true;
};

// Keeps only the last path component, so logged calls do not depend on where the test folder is.
std::string Base(const wchar_t* path) {
  std::string p = store::Narrow(path);
  size_t cut = p.find_last_of("/\\");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

class FakeComponent final : public platform::ArchiveComponent {
 public:
  explicit FakeComponent(FakeWorld& world) : w_(world) {}
  // Only the pair 1,0 opens for reading; any other pair opens for writing. 0,0 starts an empty
  // archive whatever the file holds; otherwise the file's identifier must name a known archive, or
  // -1 is returned, and its members are copied in.
  int32_t OpenArchive(const wchar_t* path, int32_t a, int32_t b) override {
    w_.calls.push_back("OpenArchive(" + Base(path) + "," + std::to_string(a) + "," + std::to_string(b) + ")");
    path_ = store::Narrow(path);
    writing_ = !(a == 1 && b == 0);
    members_.clear();
    const std::string id = ReadFile(path_);
    auto found = w_.archives.find(id);
    if (a == 0 && b == 0) return 0;  // a new archive
    if (found == w_.archives.end()) return -1;
    members_ = found->second;
    return 0;
  }
  // A writing session stores the member being written, saves all members under a new identifier
  // and writes that identifier into the file, so copying the file later copies the archive. A
  // reading session leaves the file alone.
  int32_t CloseArchive(const wchar_t* comment) override {
    w_.calls.push_back("CloseArchive(" + store::Narrow(comment) + ")");
    if (writing_) {
      // text_ holds one member at a time, so only the member opened last is saved with it.
      if (!open_.empty()) members_[open_] = text_;
      const std::string id = "fake-archive-" + std::to_string(++w_.next);
      w_.archives[id] = members_;
      WriteFile(path_, id);
    }
    open_.clear();
    return 0;
  }
  // When reading, an unknown member gives -1; when writing, any name is accepted and starts with
  // empty text. The read position goes back to 0 either way.
  int32_t OpenFile(const wchar_t* member, int32_t flags) override {
    w_.calls.push_back("OpenFile(" + store::Narrow(member) + "," + std::to_string(flags) + ")");
    if (!writing_ && members_.count(member) == 0) return -1;
    open_ = member;
    text_ = writing_ ? std::string() : members_[member];
    at_ = 0;
    return 0;
  }
  int32_t CloseFile() override {
    w_.calls.push_back("CloseFile()");
    return 0;
  }
  // Copies at most wanted bytes from the read position: with 120 bytes left and 128 wanted, read
  // becomes 120.
  int32_t ReadBlock(char* buffer, int32_t wanted, int32_t* read) override {
    w_.calls.push_back("ReadBlock(" + std::to_string(wanted) + ")");
    const size_t n = std::min(static_cast<size_t>(wanted), text_.size() - at_);
    text_.copy(buffer, n, at_);
    at_ += n;
    *read = static_cast<int32_t>(n);
    return 0;
  }
  // Returns the text up to the first '\n' (a '\r' before it stays), or all of it without one, and
  // leaves the read position where it is. It gives -1 only for an empty member; maximum and flags
  // are only logged.
  int32_t Zgets(std::wstring* line, int32_t maximum, int32_t flags) override {
    w_.calls.push_back("Zgets(" + std::to_string(maximum) + "," + std::to_string(flags) + ")");
    const std::string first = text_.substr(0, text_.find('\n'));
    *line = store::Widen(first.c_str());
    return text_.empty() ? -1 : 0;
  }
  int32_t AddFolder(const wchar_t* name) override {
    w_.calls.push_back("AddFolder(" + store::Narrow(name) + ")");
    members_[name] = "";
    return 0;
  }
  // Writes the member's bytes to the destination path as given; an unknown member gives -1.
  int32_t ExtractFile(const wchar_t* member, const wchar_t* destination, int32_t flags) override {
    w_.calls.push_back("ExtractFile(" + store::Narrow(member) + "," + Base(destination) + "," +
                       std::to_string(flags) + ")");
    auto found = members_.find(member);
    if (found == members_.end()) return -1;
    WriteFile(store::Narrow(destination), found->second);
    return 0;
  }
  // Each piece goes to puts and is appended to the member's text.
  int32_t Zputs(const char* text, int32_t* status) override {
    w_.puts.push_back(text);
    text_ += text;
    *status = 0;
    return 0;
  }
  int32_t GetSize(int32_t* size) override {
    w_.calls.push_back("GetSize()");
    *size = static_cast<int32_t>(text_.size());
    return 0;
  }

 private:
  FakeWorld& w_;
  std::string path_;
  bool writing_ = false;
  std::map<std::wstring, std::string> members_;
  std::wstring open_;
  std::string text_;
  size_t at_ = 0;
};

// A small configuration with CR LF line ends and three-blank indentation; saved members and the
// recorded puts pieces are compared against it.
const std::string kText = "Root VersionFivePointZero\r\n{\r\n   Table T\r\n   {\r\n      TableContents \r\n   }\r\n}\r\n";

class ArchiveCalls : public ::testing::Test {
 protected:
  // Each call of the factory returns a new FakeComponent sharing world_, or null when
  // world_.available is false.
  ArchiveCalls()
      : factory_([this](bool) -> std::unique_ptr<platform::ArchiveComponent> {
          if (!world_.available) return nullptr;
          return std::make_unique<FakeComponent>(world_);
        }) {}
  // config_ is loaded from a plain file first, so every test has the same tree to save or compare
  // with.
  void SetUp() override {
    WriteFile(folder_.Path("plain.brevConfig"), kText);
    ASSERT_NE(config_.LoadAttributesFromFile(folder_.Path("plain.brevConfig").c_str()), nullptr);
  }
  // Declared before factory_, so world_ is constructed before it and destroyed after it.
  FakeWorld world_;
  store::ScopedArchiveComponentFactory factory_;
  storetest::StoreFolder folder_;
  tConfigSource<char> config_;
};

TEST_F(ArchiveCalls, SaveToANewArchiveCreatesFoldersThenWritesTheMember) {
  const std::string zip = folder_.Path("Set.zip");
  ASSERT_EQ(config_.SaveAttributesToFile(zip.c_str()), kS_OK);
  // A new target takes two sessions on a temporary archive named after it: one with 0,0 that adds
  // the folders, then one with 0,2 that writes BREV/pfConfig.
  const std::vector<std::string> expected = {
      "OpenArchive(Set.tmp0.zip,0,0)", "AddFolder(BREV)",          "AddFolder(BREV/COM/)",
      "AddFolder(BREV/MISC/)",         "AddFolder(BREV/USER/)",    "CloseArchive(BREV Config File)",
      "OpenArchive(Set.tmp0.zip,0,2)", "OpenFile(BREV/pfConfig,0)", "CloseArchive(BREV Config File)",
  };
  EXPECT_EQ(world_.calls, expected);
  // Every three-blank indentation unit is its own piece, then the line.
  const std::vector<std::string> firstPieces = {"Root VersionFivePointZero\r\n", "{\r\n", "   ", "Table T\r\n",
                                                "   ", "{\r\n", "   ", "   ", "TableContents \r\n"};
  ASSERT_GE(world_.puts.size(), firstPieces.size());
  EXPECT_EQ(std::vector<std::string>(world_.puts.begin(), world_.puts.begin() + 9), firstPieces);
  // The target is a copy of the temporary archive.
  EXPECT_EQ(world_.archives[ReadFile(zip)][L"BREV/pfConfig"], kText);
  // Equal file contents mean the same identifier, which in the fake means the same archive.
  EXPECT_EQ(ReadFile(zip), ReadFile(folder_.Temp() + "Set.tmp0.zip"));
}

TEST_F(ArchiveCalls, SaveToAnExistingArchiveStartsFromItsCopy) {
  const std::string zip = folder_.Path("Set.zip");
  world_.archives["old"] = {{L"BREV/MISC/Panel.xml", "<panel/>"}};
  WriteFile(zip, "old");
  ASSERT_EQ(config_.SaveAttributesToFile(zip.c_str()), kS_OK);
  // For an existing target the folder session is skipped: the temporary copy already holds the old
  // members and is opened directly with 0,2.
  const std::vector<std::string> expected = {"OpenArchive(Set.tmp0.zip,0,2)", "OpenFile(BREV/pfConfig,0)",
                                             "CloseArchive(BREV Config File)"};
  EXPECT_EQ(world_.calls, expected);
  auto& members = world_.archives[ReadFile(zip)];
  EXPECT_EQ(members[L"BREV/MISC/Panel.xml"], "<panel/>");
  EXPECT_EQ(members[L"BREV/pfConfig"], kText);
}

TEST_F(ArchiveCalls, LoadReadsTheFirstLineThenTheWholeMember) {
  world_.archives["a"] = {{L"BREV/pfConfig", kText}};
  WriteFile(folder_.Path("Set.zip"), "a");
  tConfigSource<char> loaded;
  ASSERT_NE(loaded.LoadAttributesFromFile(folder_.Path("Set.zip").c_str()), nullptr);
  EXPECT_EQ(storetest::Dump(loaded.Root()), storetest::Dump(config_.Root()));
  const std::string size = std::to_string(kText.size());
  // The member is opened twice, first for its first line and size, then to be read whole in one
  // ReadBlock of exactly its size. The load closes with "Brev Config File", while the saves close
  // with "BREV Config File".
  const std::vector<std::string> expected = {
      "OpenArchive(Set.zip,1,0)", "OpenFile(BREV/pfConfig,0)", "Zgets(128,0)",
      "GetSize()",                "CloseFile()",               "OpenFile(BREV/pfConfig,0)",
      "ReadBlock(" + size + ")",  "CloseArchive(Brev Config File)"};
  EXPECT_EQ(world_.calls, expected);
}

TEST_F(ArchiveCalls, FailuresOfTheComponentGiveTheirMessages) {
  struct Case {
    const char* what;
    std::map<std::wstring, std::string> members;  // empty map: no archive at all
    bool archive;
    const char* message;
  };
  const Case cases[] = {
      {"not an archive", {}, false, "tConfigSource::LoadAttributesFromFile, failed in BrevZLibInterface OpenArchive\n"},
      {"no member", {{L"BREV/MISC/x", "x"}}, true,
       "tConfigSource::LoadAttributesFromFile, failed in BrevZLibInterface OpenFile\n"},
      {"empty member", {{L"BREV/pfConfig", ""}}, true,
       "tConfigSource::LoadAttributesFromFile, failed in BrevZLibInterface Zgets. Illegal config file?\n"},
      {"member not a configuration", {{L"BREV/pfConfig", "Rooted V\r\n"}}, true, ""},
  };
  for (const Case& c : cases) {
    world_.archives["case"] = c.members;
    // For "not an archive" the file names no known archive, so the fake's OpenArchive returns -1
    // and no close follows.
    WriteFile(folder_.Path("Bad.zip"), c.archive ? "case" : "not an archive");
    CaptureDebug capture;
    EXPECT_EQ(config_.LoadAttributesFromFile(folder_.Path("Bad.zip").c_str()), nullptr) << c.what;
    EXPECT_EQ(capture.All(), c.message) << c.what;
    // Once the archive is open, every way out closes it.
    EXPECT_EQ(world_.calls.back(), c.archive ? "CloseArchive(Brev Config File)" : "OpenArchive(Bad.zip,1,0)")
        << c.what;
  }
}

TEST_F(ArchiveCalls, ExtractionGoesToTheTemporaryFolderUnderTheLastComponent) {
  world_.archives["a"] = {{L"BREV/MISC/..\\..\\evil.txt", "e"}};
  WriteFile(folder_.Path("Set.zip"), "a");
  tZBall zball(folder_.Path("Set.zip").c_str());
  tString path;
  // The member name reaches ExtractFile unchanged, with flags 65535, while the destination keeps
  // only its last component, so the file lands directly in the temporary folder.
  ASSERT_EQ(zball.UnzipMiscToTemp("..\\..\\evil.txt", path), kS_OK);
  EXPECT_STREQ(path.c_str(), (folder_.Temp() + "evil.txt").c_str());
  EXPECT_EQ(ReadFile(folder_.Temp() + "evil.txt"), "e");
  const std::vector<std::string> expected = {"OpenArchive(Set.zip,1,0)",
                                             "ExtractFile(BREV/MISC/..\\..\\evil.txt,evil.txt,65535)",
                                             "CloseArchive(BREV Config File)"};
  EXPECT_EQ(world_.calls, expected);
}

}  // namespace
