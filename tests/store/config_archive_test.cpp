// Configurations inside zip archives: saving to a new and to an existing
// archive, loading, the missing-member and missing-component messages (also
// for a system without libzip), and extracting files of the MISC folder
// into the temporary folder.
#include <gtest/gtest.h>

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

using storetest::Dump;
using storetest::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kText =
    "Root VersionFivePointZero\r\n{\r\n   Table T\r\n   {\r\n      TableDefinition A|B\r\n      TableType "
    "String|String\r\n      TableContents \r\n      {\r\n         K1 x|y\r\n      }\r\n   }\r\n}\r\n";

constexpr const char* kCreateMessage =
    "tConfigSource::LoadAttributesFromFile, failed to create BrevZLibInterface.ZlibObj\n";

std::unique_ptr<platform::ArchiveComponent> Component() { return store::CreateLibzipArchiveComponent(); }

// Reads a member with the component; false when it cannot be opened.
bool ReadMember(const std::string& archive, const std::wstring& member, std::string* bytes) {
  auto c = Component();
  if (c->OpenArchive(store::Widen(archive.c_str()).c_str(), 1, 0) != 0) return false;
  bool ok = c->OpenFile(member.c_str(), 0) == 0;
  if (ok && bytes != nullptr) {
    int32_t size = 0, got = 0;
    c->GetSize(&size);
    bytes->assign(static_cast<size_t>(size), '\0');
    ok = c->ReadBlock(bytes->data(), size, &got) == 0 && got == size;
  }
  c->CloseArchive(L"");
  return ok;
}

// Writes an archive holding the given members.
void MakeArchive(const std::string& path, const std::vector<std::pair<std::wstring, std::string>>& members) {
  auto c = Component();
  ASSERT_EQ(c->OpenArchive(store::Widen(path.c_str()).c_str(), 0, 0), 0);
  ASSERT_EQ(c->CloseArchive(L""), 0);  // an empty archive may not be written: open again to add
  for (const auto& [name, text] : members) {
    const int32_t mode = Exists(path) ? 2 : 0;
    ASSERT_EQ(c->OpenArchive(store::Widen(path.c_str()).c_str(), 0, mode), 0);
    ASSERT_EQ(c->OpenFile(name.c_str(), 0), 0);
    int32_t status = -1;
    c->Zputs(text.c_str(), &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(c->CloseArchive(L""), 0);
  }
}

class ConfigArchive : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "no libzip backend on Windows";
#else
    // The build needs libzip's headers, whose package brings the library:
    // a component that does not load here is a fault, not a reason to skip.
    ASSERT_NE(Component(), nullptr) << "libzip was not found or lacks a function";
#endif
    plain_ = folder_.Path("plain.brevConfig");
    WriteFile(plain_, kText);
    ASSERT_NE(config_.LoadAttributesFromFile(plain_.c_str()), nullptr);
  }
  storetest::StoreFolder folder_;
  std::string plain_;
  tConfigSource<char> config_;
};

TEST_F(ConfigArchive, SaveToANewArchiveThenLoadIt) {
  const std::string zip = folder_.Path("Set.zip");
  ASSERT_EQ(config_.SaveAttributesToFile(zip.c_str()), kS_OK);
  for (const wchar_t* folder : {L"BREV/", L"BREV/COM/", L"BREV/MISC/", L"BREV/USER/"}) {
    EXPECT_TRUE(ReadMember(zip, folder, nullptr)) << store::Narrow(folder);
  }
  std::string member;
  ASSERT_TRUE(ReadMember(zip, L"BREV/pfConfig", &member));
  EXPECT_EQ(member, kText);  // the same text as a plain file, CR LF included

  CaptureDebug capture;
  tConfigSource<char> loaded;
  ASSERT_NE(loaded.LoadAttributesFromFile(zip.c_str()), nullptr);
  EXPECT_EQ(Dump(loaded.Root()), Dump(config_.Root()));
  const std::string log = capture.All();
  EXPECT_NE(log.find("BrevTemplateLib::CreateAttributeBuffer() - Open/close took "), std::string::npos);
  EXPECT_NE(log.find("BrevTemplateLib::CreateAttributesBuffer() - Config file load took "), std::string::npos);
  EXPECT_NE(log.find(" seconds with a buffer size of " + std::to_string(kText.size()) + " bytes\n"),
            std::string::npos);

  // A backup name of an archive is read as an archive.
  WriteFile(zip + ".bak", ReadFile(zip));
  EXPECT_EQ(Dump(loaded.LoadAttributesFromFile((zip + ".bak").c_str())), Dump(config_.Root()));
}

TEST_F(ConfigArchive, SaveToAnExistingArchiveKeepsItsOtherMembers) {
  const std::string zip = folder_.Path("Set.zip");
  MakeArchive(zip, {{L"BREV/MISC/Panel.xml", "<panel/>"}, {L"BREV/pfConfig", "Root Old\r\n"}});
  ASSERT_EQ(config_.SaveAttributesToFile(zip.c_str()), kS_OK);
  std::string panel, member;
  ASSERT_TRUE(ReadMember(zip, L"BREV/MISC/Panel.xml", &panel));
  EXPECT_EQ(panel, "<panel/>");
  ASSERT_TRUE(ReadMember(zip, L"BREV/pfConfig", &member));
  EXPECT_EQ(member, kText);
}

TEST_F(ConfigArchive, MissingMemberSaysOpenFileAndLoadsNothing) {
  const std::string zip = folder_.Path("NoConfig.zip");
  MakeArchive(zip, {{L"BREV/MISC/Panel.xml", "<panel/>"}});
  CaptureDebug capture;
  EXPECT_EQ(config_.LoadAttributesFromFile(zip.c_str()), nullptr);
  EXPECT_EQ(capture.All(), "tConfigSource::LoadAttributesFromFile, failed in BrevZLibInterface OpenFile\n");
  EXPECT_EQ(config_.Root(), nullptr);
}

TEST_F(ConfigArchive, NotAnArchiveSaysOpenArchive) {
  const std::string zip = folder_.Path("Fake.zip");
  WriteFile(zip, kText);
  CaptureDebug capture;
  EXPECT_EQ(config_.LoadAttributesFromFile(zip.c_str()), nullptr);
  EXPECT_EQ(capture.All(), "tConfigSource::LoadAttributesFromFile, failed in BrevZLibInterface OpenArchive\n");
}

TEST_F(ConfigArchive, UnzipMiscToTempUsesTheLastPathComponentOnly) {
  const std::string zip = folder_.Path("Set.zip");
  MakeArchive(zip, {{L"BREV/MISC/sub\\dir\\Panel.xml", "panel"},
                    {L"BREV/MISC/../../x", "up"},
                    {L"BREV/MISC/..\\..\\y", "up"},
                    {L"BREV/MISC/plain.txt", "plain"}});
  struct Case {
    const char* name;
    const char* file;  // expected file in the temporary folder, null: refused
    const char* content;
  };
  const Case cases[] = {
      {"sub\\dir\\Panel.xml", "Panel.xml", "panel"},
      {"../../x", "x", "up"},
      {"..\\..\\y", "y", "up"},
      {"plain.txt", "plain.txt", "plain"},
      {"..", nullptr, nullptr},
      {".", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"sub/", nullptr, nullptr},
      {"missing.txt", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    CaptureDebug capture;
    tZBall zball(zip.c_str());
    tString path;
    const HResult hr = zball.UnzipMiscToTemp(c.name, path);
    if (c.file != nullptr) {
      EXPECT_EQ(hr, kS_OK) << c.name;
      EXPECT_STREQ(path.c_str(), (folder_.Temp() + c.file).c_str()) << c.name;
      EXPECT_EQ(ReadFile(folder_.Temp() + c.file), c.content) << c.name;
      EXPECT_EQ(capture.All(), "") << c.name;
    } else {
      EXPECT_EQ(hr, kE_FAIL) << c.name;
      EXPECT_EQ(capture.All().rfind("tZBall::UnzipMiscToTemp - Error unzipping file BREV/MISC/", 0), 0u) << c.name;
    }
  }
  // Nothing landed outside the temporary folder.
  EXPECT_FALSE(Exists(folder_.Path("x")));
  EXPECT_FALSE(Exists(folder_.Path("y")));
  // Without an archive there is nothing to extract.
  tZBall absent(folder_.Path("absent.zip").c_str());
  tString path;
  EXPECT_EQ(absent.UnzipMiscToTemp("plain.txt", path), kE_FAIL);
}

// Runs everywhere: a component that cannot be created.
TEST(ConfigArchiveWithoutComponent, LoadSaysFailedToCreateOnceAndSaveLeavesTheTarget) {
  storetest::StoreFolder folder;
  store::ScopedArchiveComponentFactory none([](bool) { return nullptr; });
  const std::string zip = folder.Path("Set.zip");
  WriteFile(zip, "old archive bytes");
  tConfigSource<char> config;
  {
    CaptureDebug capture;
    EXPECT_EQ(config.LoadAttributesFromFile(zip.c_str()), nullptr);
    EXPECT_EQ(capture.All(), kCreateMessage);
  }
  WriteFile(folder.Path("plain.brevConfig"), kText);
  ASSERT_NE(config.LoadAttributesFromFile(folder.Path("plain.brevConfig").c_str()), nullptr);
  EXPECT_EQ(config.SaveAttributesToFile(zip.c_str()), kE_FAIL);
  EXPECT_EQ(ReadFile(zip), "old archive bytes");
  tZBall zball(zip.c_str());
  EXPECT_FALSE(zball.HasComponent());
  tString path;
  EXPECT_EQ(zball.UnzipMiscToTemp("x", path), kE_FAIL);
  EXPECT_EQ(zball.CreateArchiveFolders(), kE_FAIL);
}

// Where the platform has no component of its own (Windows without the
// registered COM object, another system without libzip), the real factory
// takes the same path.
TEST(ConfigArchiveWithoutComponent, UnregisteredComponentTakesTheMissingComponentPath) {
#ifndef _WIN32
  store::ScopedLibzipLibraryNames noLibzip({"libtarvik-absent.so.4"});
#endif
  if (store::CreateNativeArchiveComponent(true) != nullptr) GTEST_SKIP() << "a component is available here";
  storetest::StoreFolder folder;
  const std::string zip = folder.Path("Set.zip");
  WriteFile(zip, "PK");
  tConfigSource<char> config;
  CaptureDebug capture;
  EXPECT_EQ(config.LoadAttributesFromFile(zip.c_str()), nullptr);
  EXPECT_EQ(capture.All(), kCreateMessage);
}

#ifndef _WIN32
// libzip is loaded when a component is first wanted: a library that is
// absent, or present without libzip's functions, gives no component, and
// the next name is tried.
TEST(ConfigArchiveWithoutComponent, LibzipIsTakenFromTheFirstLibraryThatHasAllItsFunctions) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool component;
  };
  const Case cases[] = {
      {"no such library", {"libtarvik-absent.so.4"}, false},
      {"a library without libzip's functions", {"libm.so.6"}, false},
      {"no name at all", {}, false},
      {"the system's libzip after both", {"libtarvik-absent.so.4", "libm.so.6", "libzip.so.4", "libzip.so.5"}, true},
  };
  for (const Case& c : cases) {
    store::ScopedLibzipLibraryNames names(c.names);
    EXPECT_EQ(store::CreateLibzipArchiveComponent() != nullptr, c.component) << c.what;
    EXPECT_EQ(store::CreateNativeArchiveComponent(false) != nullptr, c.component) << c.what;
  }
}

// A real archive on a system without libzip: the load says the component
// could not be created, a save fails and leaves the archive, and once the
// library is there again the same archive loads.
TEST(ConfigArchiveWithoutComponent, WithoutLibzipAnArchiveIsNeitherReadNorWrittenAndStaysIntact) {
  storetest::StoreFolder folder;
  const std::string plain = folder.Path("plain.brevConfig");
  const std::string zip = folder.Path("Set.zip");
  WriteFile(plain, kText);
  tConfigSource<char> config;
  ASSERT_NE(config.LoadAttributesFromFile(plain.c_str()), nullptr);
  ASSERT_EQ(config.SaveAttributesToFile(zip.c_str()), kS_OK);
  const std::string bytes = ReadFile(zip);
  {
    store::ScopedLibzipLibraryNames noLibzip({"libtarvik-absent.so.4"});
    tConfigSource<char> loaded;
    CaptureDebug capture;
    EXPECT_EQ(loaded.LoadAttributesFromFile(zip.c_str()), nullptr);
    EXPECT_EQ(capture.All(), kCreateMessage);
    EXPECT_EQ(config.SaveAttributesToFile(zip.c_str()), kE_FAIL);
    EXPECT_EQ(ReadFile(zip), bytes);
  }
  tConfigSource<char> loaded;
  ASSERT_NE(loaded.LoadAttributesFromFile(zip.c_str()), nullptr);
  EXPECT_EQ(Dump(loaded.Root()), Dump(config.Root()));
}
#endif

}  // namespace
