// The configuration text format: what the reader makes of lines, braces
// and white space; the writer's layout; byte-for-byte round trips; the
// choice between plain and archive files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "templatelib/core/table_store.h"
#include "templatelib/store/config_source.h"
#include "templatelib/store/line_source.h"
#include "templatelib/store/path_parts.h"
#include "tests/core/capture_debug.h"
#include "tests/store/store_test_util.h"

namespace {

using storetest::Dump;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr const char* kFgetsMessage =
    "tConfigSource::LoadAttributesFromFile, failed in config file FGets.. Illegal config file?\n";

// The written form: three blanks per level, CR LF, one blank after an
// empty value, braces only around attributes with children.
const std::string kWritten =
    "Root VersionFivePointZero\r\n"
    "{\r\n"
    "   Table Colors\r\n"
    "   {\r\n"
    "      TableDefinition Color|PropertyBag\r\n"
    "      TableType Color|string\r\n"
    "      TableContents \r\n"
    "   }\r\n"
    "   Table SystemValues\r\n"
    "   {\r\n"
    "      TableDefinition Name|Value|PropertyBag\r\n"
    "      TableType String|String|string\r\n"
    "      TableContents \r\n"
    "      {\r\n"
    "         K7 ChartSpeed|10|\r\n"
    "         K8 Two  inner  blanks|x\r\n"
    "      }\r\n"
    "   }\r\n"
    "}\r\n";

class ConfigText : public ::testing::Test {
 protected:
  // Loads `text` from a file; the dump of the tree, or "(null)".
  std::string Load(const std::string& text) {
    const std::string path = folder_.Path("in.brevConfig");
    WriteFile(path, text);
    return Dump(source_.LoadAttributesFromFile(path.c_str()));
  }
  storetest::StoreFolder folder_;
  tConfigSource<char> source_;
};

TEST_F(ConfigText, ReaderRules) {
  struct Case {
    const char* what;
    std::string text;
    const char* tree;
  };
  const Case cases[] = {
      {"root word in any case", "root V\n{\nA b\n}\n", "root=V{A=b}"},
      {"root value is the second word alone", "  ROOT   Five  extra words \n", "ROOT=Five"},
      {"root without a version word", "Root\n{\nA b\n}\n", "(null)"},
      {"blank first line", "\nRoot V\n{\n}\n", "(null)"},
      {"first word not Root", "Rooted V\n{\nA b\n}\n", "(null)"},
      {"white space around name and value", "Root V\n{\n \t Name   a  b \t \n}\n", "Root=V{Name=a  b}"},
      {"name without value", "Root V\n{\nTableContents\nX   \n}\n", "Root=V{TableContents=,X=}"},
      {"blank lines skipped", "Root V\n\n{\n  \t\n A 1\n\n}\n", "Root=V{A=1}"},
      {"text after braces ignored", "Root V\n{ ignored\nA 1\n{x\nB 2\n}y z\n}\n", "Root=V{A=1{B=2}}"},
      {"block before any attribute line goes to the parent", "Root V\n{\n{\nA 1\n}\nB 2\n}\n", "Root=V{A=1,B=2}"},
      {"block opens for the line read last", "Root V\n{\nA 1\nB 2\n{\nC 3\n}\n}\n", "Root=V{A=1,B=2{C=3}}"},
      {"end of file closes open blocks", "Root V\n{\nA 1\n{\nB 2\n", "Root=V{A=1{B=2}}"},
      {"lines after the root block join the root", "Root V\n{\nA 1\n}\nB 2\n", "Root=V{A=1,B=2}"},
      {"CR LF line ends", "Root V\r\n{\r\nA 1 \r\n{\r\nB \r\n}\r\n}\r\n", "Root=V{A=1{B=}}"},
      {"last line without line end", "Root V\n{\nA 1", "Root=V{A=1}"},
      {"long line", "Root V\n{\nA " + std::string(5000, 'x') + "\n}\n",
       nullptr},  // checked below
  };
  for (const Case& c : cases) {
    const std::string tree = Load(c.text);
    if (c.tree != nullptr) {
      EXPECT_EQ(tree, c.tree) << c.what;
    } else {
      EXPECT_EQ(tree, "Root=V{A=" + std::string(5000, 'x') + "}") << c.what;
    }
  }
}

TEST_F(ConfigText, UnreadableFirstLineSaysSoOnlyWhenThereIsNoLine) {
  CaptureDebug capture;
  EXPECT_EQ(Load(""), "(null)");
  EXPECT_EQ(capture.All(), kFgetsMessage);
  EXPECT_EQ(Load("Root\n"), "(null)");
  EXPECT_EQ(source_.LoadAttributesFromFile(folder_.Path("missing.brevConfig").c_str()), nullptr);
  EXPECT_EQ(capture.All(), kFgetsMessage);  // no message for the other two
}

TEST_F(ConfigText, StrayClosingBraceStopsReadingAndTellsWhere) {
  CaptureDebug capture;
  EXPECT_EQ(Load("Root V\n{\nA 1\n}\n}\nB 2\n"), "Root=V{A=1}");
  EXPECT_EQ(capture.Lines().at(0),
            "tConfigSource::ParseAttributeBlock, unmatched \"}\" at line 5; reading stopped there and the rest of "
            "the file was not loaded\n");
}

// A load that did not reach the end of its file keeps what it read for
// reading, says where it stopped and why, and never saves that part over
// anything: written back, it would cut the user's file short.
TEST_F(ConfigText, ReadingThatStopsBeforeTheEndIsMarkedAndNeverSaved) {
  struct Case {
    const char* what;
    std::string text;
    const char* tree;
    int32_t stopLine;  // 0: the whole file was read
    const char* reason;
  };
  const Case cases[] = {
      {"a stray brace with text after it", "Root V\n{\nA 1\n}\n}\n}\nB 2\n", "Root=V{A=1}", 5, "closes no block"},
      {"a stray brace in the middle of a table", "Root V\r\n{\r\n Table T\r\n {\r\n A 1\r\n }\r\n }\r\n }\r\n Table U\r\n}\r\n",
       "Root=V{Table=T{A=1}}", 8, "closes no block"},
      {"lone carriage returns as line ends", "Root V\r{\rA 1\r}\r", "Root=V", 1, "carriage return"},
      {"a carriage return inside a later line", "Root V\n{\nA 1\nB 2\rC 3\n}\n", "Root=V{A=1}", 4,
       "carriage return"},
      {"a NUL inside a value", std::string("Root V\n{\nA 1\nB 2\0lost\nC 3\n}\n", 28), "Root=V{A=1}", 4, "NUL"},
      {"a line of zeros", std::string("Root V\n{\nA 1\n\0\0\0\n}\n", 19), "Root=V{A=1}", 4, "NUL"},
      {"a NUL in the first line", std::string("Root V\0x\n{\nA 1\n}\n", 17), "Root=V", 1, "NUL"},
      {"an extra brace at the very end loses nothing", "Root V\n{\nA 1\n}\n}\n\n  \n", "Root=V{A=1}", 0, ""},
      {"CR LF line ends", "Root V\r\n{\r\nA 1\r\n}\r\n", "Root=V{A=1}", 0, ""},
  };
  const std::string target = folder_.Path("target.brevConfig");
  for (const Case& c : cases) {
    CaptureDebug capture;
    EXPECT_EQ(Load(c.text), c.tree) << c.what;
    EXPECT_EQ(source_.LoadStoppedEarly(), c.stopLine != 0) << c.what;
    EXPECT_EQ(source_.LoadStopLine(), c.stopLine) << c.what;
    EXPECT_NE(source_.LoadStopReason().find(c.reason), std::string::npos) << c.what << ": " << source_.LoadStopReason();
    WriteFile(target, "the user's file");
    const HResult saved = source_.SaveAttributesToFile(target.c_str());
    if (c.stopLine != 0) {
      EXPECT_EQ(saved, kE_FAIL) << c.what;
      EXPECT_EQ(ReadFile(target), "the user's file") << c.what;
      EXPECT_NE(capture.All().find("reading stopped at line " + std::to_string(c.stopLine)), std::string::npos)
          << c.what << ": " << capture.All();
      // Saving over its own file is refused the same way.
      EXPECT_EQ(source_.SaveAttributesToFile(nullptr), kE_FAIL) << c.what;
      EXPECT_EQ(ReadFile(folder_.Path("in.brevConfig")), c.text) << c.what;
    } else {
      EXPECT_EQ(saved, kS_OK) << c.what;
    }
  }
  // The next complete load clears the mark.
  EXPECT_EQ(Load("Root V\n{\nA 1\n}\n"), "Root=V{A=1}");
  EXPECT_FALSE(source_.LoadStoppedEarly());
}

TEST_F(ConfigText, OnlyARegularFileIsRead) {
  using R = platform::ReadRefusal;
  const std::string folder = folder_.Path("folder.brevConfig");
  std::filesystem::create_directory(folder);
  CaptureDebug capture;
  EXPECT_EQ(source_.LoadAttributesFromFile(folder.c_str()), nullptr);
  EXPECT_EQ(source_.LoadRefusal(), R::kFolder);
  EXPECT_NE(capture.All().find(folder + " not read: it is a folder"), std::string::npos) << capture.All();
  EXPECT_EQ(source_.LoadAttributesFromFile(folder_.Path("missing.brevConfig").c_str()), nullptr);
  EXPECT_EQ(source_.LoadRefusal(), R::kMissing);
#ifndef _WIN32
  // A FIFO would keep the loader waiting for a writer.
  for (const char* name : {"fifo.brevConfig", "fifo.zip"}) {
    const std::string fifo = folder_.Path(name);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(source_.LoadAttributesFromFile(fifo.c_str()), nullptr) << name;
    EXPECT_EQ(source_.LoadRefusal(), R::kNotAFile) << name;
  }
#endif
}

TEST_F(ConfigText, NestingBeyondTheLimitFailsTheLoadInsteadOfExhaustingTheStack) {
  std::string text = "Root V\n";
  for (int i = 0; i < 100000; ++i) text += "A\n{\n";
  CaptureDebug capture;
  EXPECT_EQ(Load(text), "(null)");
  EXPECT_EQ(source_.Root(), nullptr);
  EXPECT_NE(capture.All().find("blocks nested deeper than 256 levels"), std::string::npos);
  // Nesting within the limit loads.
  std::string fine = "Root V\n";
  for (int i = 0; i < 200; ++i) fine += "A\n{\n";
  EXPECT_NE(Load(fine), "(null)");
}

TEST_F(ConfigText, WrittenFileRoundTripsByteForByte) {
  const std::string in = folder_.Path("in.brevConfig");
  const std::string out = folder_.Path("out.brevConfig");
  WriteFile(in, kWritten);
  ASSERT_NE(source_.LoadAttributesFromFile(in.c_str()), nullptr);
  EXPECT_EQ(Dump(source_.Root()),
            "Root=VersionFivePointZero{Table=Colors{TableDefinition=Color|PropertyBag,TableType=Color|string,"
            "TableContents=},Table=SystemValues{TableDefinition=Name|Value|PropertyBag,TableType=String|String|string,"
            "TableContents={K7=ChartSpeed|10|,K8=Two  inner  blanks|x}}}");
  ASSERT_EQ(source_.SaveAttributesToFile(out.c_str()), kS_OK);
  EXPECT_EQ(ReadFile(out), kWritten);
  // Saving does not change the tree: a second save writes the same bytes.
  ASSERT_EQ(source_.SaveAttributesToFile(in.c_str()), kS_OK);
  EXPECT_EQ(ReadFile(in), kWritten);
}

TEST_F(ConfigText, OtherIndentationIsRewrittenInTheStandardLayout) {
  std::string loose = kWritten;
  // LF only, ragged indentation, trailing blanks, a brace with text after it.
  std::string ragged;
  for (char c : loose) {
    if (c != '\r') ragged += c;
  }
  size_t at = 0;
  while ((at = ragged.find("\n   ", at)) != std::string::npos) ragged.replace(at, 4, "\n\t  \t"), at += 4;
  ragged.replace(ragged.find("{\n"), 2, "{ comment\n");
  EXPECT_EQ(Load(ragged), Load(kWritten));
  const std::string out = folder_.Path("out.brevConfig");
  ASSERT_EQ(source_.SaveAttributesToFile(out.c_str()), kS_OK);
  EXPECT_EQ(ReadFile(out), kWritten);
}

TEST_F(ConfigText, ReloadReplacesTheTreeAndSetsTheReplacedFlag) {
  EXPECT_TRUE(source_.TreeReplaced());  // after construction
  source_.ClearTreeReplaced();
  ASSERT_NE(Load(kWritten), "(null)");
  EXPECT_FALSE(source_.TreeReplaced());  // nothing was held before
  ASSERT_NE(Load(kWritten), "(null)");
  EXPECT_TRUE(source_.TreeReplaced());
  source_.ClearTreeReplaced();
  EXPECT_EQ(Load("not a configuration\n"), "(null)");
  EXPECT_TRUE(source_.TreeReplaced());
  EXPECT_EQ(source_.Root(), nullptr);
  EXPECT_STREQ(source_.Path().c_str(), folder_.Path("in.brevConfig").c_str());
}

TEST(ConfigPath, BakAndZipDecideTheFormat) {
  struct Case {
    const char* path;
    bool archive;
  };
  const Case cases[] = {
      {"Set.zip", true},           {"Set.ZIP", true},         {"Set.zip.bak", true},
      {"Set.zip.BAK", true},       {"Set.brevConfig.bak", false}, {"Set.bak", false},
      {"Set.brevConfig", false},   {"Set", false},            {"dir.zip/Set", false},
      {"Set.zip.bak.bak", false},  {"zip", false},            {".zip", true},
  };
  for (const Case& c : cases) EXPECT_EQ(store::IsArchivePath(c.path), c.archive) << c.path;
}

}  // namespace

namespace {

// A loaded tree's attributes borrow their texts from the block the file
// was read into, which the tree's root keeps, and they are made in blocks
// of their own. Rows that leave the tree for the attribute pool must not
// take the tree's texts along: once the tree is destroyed, a recycled row
// that still borrowed them would write into freed memory (ASan sees it),
// and the attribute blocks are freed only with their last attribute
// (LeakSanitizer sees a block that is not).
TEST_F(ConfigText, RowsRecycledFromALoadedTreeOutliveItsTexts) {
  EnsureAttributePool();
  const std::string path = folder_.Path("in.brevConfig");
  WriteFile(path, kWritten);
  tAttribute<char>* root = source_.LoadAttributesFromFile(path.c_str());
  ASSERT_NE(root, nullptr);
  tAttribute<char>* table = root->FindChild("Table", "SystemValues");
  ASSERT_NE(table, nullptr);
  tAttribute<char>* contents = table->FindChild("TableContents", nullptr);
  ASSERT_NE(contents, nullptr);
  tAttribute<char>* k7 = contents->FindChild("K7", nullptr);
  ASSERT_NE(k7, nullptr);
  EXPECT_TRUE(k7->name.Borrowed());
  EXPECT_TRUE(k7->value.Borrowed());
  // One row goes to the pool's free list, one to the deletion thread.
  k7->state = kStateDeleted;
  ASSERT_EQ(contents->RemoveChildrenByState(kStateDeleted), kS_OK);
  tAttribute<char>* k8 = contents->FindChild("K8", nullptr);
  ASSERT_NE(k8, nullptr);
  ASSERT_EQ(contents->RemoveChild(k8), kS_OK);

  // The tree is replaced and destroyed; the free list keeps its row.
  WriteFile(path, "Root V\r\n");
  ASSERT_NE(source_.LoadAttributesFromFile(path.c_str()), nullptr);
  AttributePool()->Shutdown();  // what was queued is destroyed now

  // The recycled row takes texts of its own, short ones included.
  tAttribute<char>* fresh = tAttribute<char>::CreateChild(nullptr, "K", "a");
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->name.Borrowed());
  EXPECT_FALSE(fresh->value.Borrowed());
  EXPECT_STREQ(fresh->name.c_str(), "K");
  EXPECT_STREQ(fresh->value.c_str(), "a");
  delete fresh;
  ShutdownTableStore();
}

// Rows added to a loaded tree take their texts from the tree's arena, a
// text too big for an arena block included; they save like any row, an
// edit that outgrows one moves it to a buffer of its own, and a row that
// leaves for the pool's free list and serves again after the tree is gone
// keeps nothing of the arena (ASan sees a write into the freed block).
TEST_F(ConfigText, RowsAddedToALoadedTreeTakeItsTextsAndLeaveThemBehind) {
  EnsureAttributePool();
  const std::string path = folder_.Path("in.brevConfig");
  WriteFile(path, kWritten);
  tAttribute<char>* root = source_.LoadAttributesFromFile(path.c_str());
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->texts, nullptr);
  tAttribute<char>* contents = root->FindChild("Table", "SystemValues")->FindChild("TableContents", nullptr);
  const std::string big(70 * 1024, 'b');  // beyond an arena block
  std::vector<tAttribute<char>*> added;
  for (int i = 0; i < 2000; ++i) {
    const std::string key = "N" + std::to_string(i);
    const std::string value = i == 1000 ? big + "|v|" : "Name" + std::to_string(i) + "|v|";
    tAttribute<char>* row = tAttribute<char>::CreateChild(contents, key.c_str(), value.c_str(), root->texts);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->name.Borrowed() && row->value.Borrowed()) << i;
    added.push_back(row);
  }
  ASSERT_EQ(added[5]->value.Assign("A value longer than the row had at first|v|"), kS_OK);
  EXPECT_FALSE(added[5]->value.Borrowed());
  for (int i = 0; i < 2000; ++i) {
    const std::string expected = i == 5      ? "A value longer than the row had at first|v|"
                                 : i == 1000 ? big + "|v|"
                                             : "Name" + std::to_string(i) + "|v|";
    ASSERT_EQ(added[static_cast<size_t>(i)]->value.c_str(), expected) << i;
    ASSERT_STREQ(added[static_cast<size_t>(i)]->name.c_str(), ("N" + std::to_string(i)).c_str());
  }
  const std::string saved = folder_.Path("out.brevConfig");
  ASSERT_EQ(source_.SaveAttributesToFile(saved.c_str()), kS_OK);
  const std::string text = ReadFile(saved);
  EXPECT_NE(text.find("         N1999 Name1999|v|\r\n      }"), std::string::npos);
  EXPECT_NE(text.find("         N1000 " + big + "|v|\r\n"), std::string::npos);

  // Two new rows go to the free list; then the tree is replaced and gone.
  added[7]->state = kStateDeleted;
  added[1000]->state = kStateDeleted;
  ASSERT_EQ(contents->RemoveChildrenByState(kStateDeleted), kS_OK);
  WriteFile(path, "Root V\r\n");
  ASSERT_NE(source_.LoadAttributesFromFile(path.c_str()), nullptr);
  AttributePool()->Shutdown();
  for (int i = 0; i < 2; ++i) {
    tAttribute<char>* fresh = tAttribute<char>::CreateChild(nullptr, "K", "a fresh value");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->name.Borrowed() || fresh->value.Borrowed());
    EXPECT_STREQ(fresh->value.c_str(), "a fresh value");
    delete fresh;
  }
  ShutdownTableStore();
}

// Edits of loaded texts stay in place while they fit and move to a buffer
// of the attribute's own when they do not; the other texts of the block
// are untouched, and the tree saves as edited.
TEST_F(ConfigText, EditsOfBorrowedTextsStayInTheirPlace) {
  const std::string path = folder_.Path("in.brevConfig");
  WriteFile(path, kWritten);
  tAttribute<char>* root = source_.LoadAttributesFromFile(path.c_str());
  ASSERT_NE(root, nullptr);
  tAttribute<char>* contents = root->FindChild("Table", "SystemValues")->FindChild("TableContents", nullptr);
  tAttribute<char>* k7 = contents->FindChild("K7", nullptr);
  tAttribute<char>* k8 = contents->FindChild("K8", nullptr);
  ASSERT_TRUE(k7 != nullptr && k8 != nullptr);
  ASSERT_EQ(k7->value.Assign("Short|1|"), kS_OK);  // fits: stays borrowed
  EXPECT_TRUE(k7->value.Borrowed());
  ASSERT_EQ(k8->value.Assign("A value much longer than the one the file held|y"), kS_OK);
  EXPECT_FALSE(k8->value.Borrowed());
  ASSERT_EQ(k7->name.Assign("K7b"), kS_OK);  // longer than "K7": its own buffer
  EXPECT_FALSE(k7->name.Borrowed());
  EXPECT_STREQ(contents->FindChild("K8", nullptr)->value.c_str(),
               "A value much longer than the one the file held|y");
  const std::string saved = folder_.Path("out.brevConfig");
  ASSERT_EQ(source_.SaveAttributesToFile(saved.c_str()), kS_OK);
  std::string expected = kWritten;
  expected.replace(expected.find("K7 ChartSpeed|10|"), 17, "K7b Short|1|");
  expected.replace(expected.find("K8 Two  inner  blanks|x"), 23, "K8 A value much longer than the one the file held|y");
  EXPECT_EQ(ReadFile(saved), expected);
}

// A file longer than it said when the reading began (it grew meanwhile)
// goes on in a new block: the lines handed out before stay where they are.
TEST(LineSourceTest, AFileLongerThanItSaidGoesOnInANewBlock) {
  storetest::StoreFolder folder;
  const std::string path = folder.Path("lines.txt");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " with some text\r\n";
  text += "last line without a line feed";
  WriteFile(path, text);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  {
    LineSource source(file, INT64_MAX, /*sizeHint=*/100);
    std::vector<std::pair<const char*, std::string>> lines;
    char* start = nullptr;
    char* end = nullptr;
    const char* damage = "not set";
    while (source.Next(start, end, damage)) {
      EXPECT_EQ(damage, nullptr);
      lines.emplace_back(start, std::string(start, end));
    }
    EXPECT_FALSE(source.Failed());
    ASSERT_EQ(lines.size(), 2001u);
    for (size_t i = 0; i < lines.size(); ++i) {
      // Each line is still where it was handed out.
      EXPECT_EQ(std::string(lines[i].first, lines[i].second.size()), lines[i].second) << i;
    }
    EXPECT_EQ(lines[1999].second, "line 1999 with some text\r");
    EXPECT_EQ(lines[2000].second, "last line without a line feed");
    size_t bytes = 0;
    int blocks = 0;
    while (char* block = source.TakeBlock(bytes)) {
      std::free(block);
      ++blocks;
    }
    EXPECT_GT(blocks, 1);
  }
  std::fclose(file);
}

}  // namespace
