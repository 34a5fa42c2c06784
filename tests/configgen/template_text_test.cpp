// The built-in configuration text: exact size and content fingerprint, the
// block shape of every table, column and type counts, the version word and
// the table the version-five text adds; and ReplaceFirst.
#include "configgen/template_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using configgen::BaseTemplateText;
using configgen::ReplaceFirst;
using configgen::TemplateText;

// 64-bit FNV-1a over the bytes, used as a content fingerprint: any change to the text changes the
// expected value.
uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

size_t CountOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  // The search restarts one past each match, so overlapping matches count; for example, "aa" is
  // found twice in "aaa".
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Bars plus one, so an empty list still counts as one field.
size_t Fields(const std::string& s) { return CountOf(s, "|") + 1; }

struct Block {
  std::string name, columns, types;
  // The count of leading blanks before "TableType", which varies between tables.
  size_t typeIndent = 0;
};

// Splits the text into its table blocks, checking the fixed shape of every
// line on the way.
std::vector<Block> Blocks(const std::string& text, const char* version) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string("Root ") + version);
  EXPECT_EQ(lines[1], "{");
  EXPECT_EQ(lines.back(), "}");
  // The text is one header line and one "{" line, then six lines per table, then "}". For example,
  // 62 tables give 3 + 372 = 375 lines.
  EXPECT_EQ((lines.size() - 3) % 6, 0u);
  std::vector<Block> blocks;
  const std::string brace(37, ' '), inner(40, ' ');
  // Stops before the final "}" line, so that line is never read as a table.
  for (size_t i = 2; i + 6 <= lines.size() - 1; i += 6) {
    Block b;
    EXPECT_EQ(lines[i].rfind("  Table ", 0), 0u) << lines[i];
    b.name = lines[i].substr(8);
    EXPECT_EQ(lines[i + 1], brace + "{") << b.name;
    EXPECT_EQ(lines[i + 2].rfind(inner + "TableDefinition ", 0), 0u) << b.name;
    // Skips the 40 blanks and the 16 characters of "TableDefinition ".
    b.columns = lines[i + 2].substr(inner.size() + 16);
    b.typeIndent = lines[i + 3].find_first_not_of(' ');
    EXPECT_EQ(lines[i + 3].compare(b.typeIndent, 10, "TableType "), 0) << b.name;
    b.types = lines[i + 3].substr(b.typeIndent + 10);
    EXPECT_EQ(lines[i + 4], inner + "TableContents") << b.name;
    EXPECT_EQ(lines[i + 5], brace + "}") << b.name;
    blocks.push_back(b);
  }
  return blocks;
}

TEST(TemplateText, BaseTextHasTheVersionFourSchema) {
  const std::string base = BaseTemplateText().c_str();
  EXPECT_EQ(base.size(), static_cast<size_t>(configgen::kBaseTemplateLength));
  EXPECT_EQ(Fnv1a(base), 0x70c9d8991831ad27ull);
  std::vector<Block> blocks = Blocks(base, "VersionFourPointZero");
  ASSERT_EQ(blocks.size(), 62u);
  EXPECT_EQ(blocks.front().name, "ActualFlutterTestPointsLog");
  EXPECT_EQ(blocks.back().name, "DerivativeSummaryLog");
}

TEST(TemplateText, EveryTableHasOneTypeWordPerColumnButThreeKnownOnes) {
  // The three tables whose type lists are shorter than their column lists, stored as (column
  // count, type count).
  const std::map<std::string, std::pair<size_t, size_t>> shortTypeLists = {
      {"DisplayDefaults", {7, 3}},
      {"ParametersSavedInDisplays", {70, 69}},
      {"ToolPositions", {7, 3}},
  };
  for (const Block& b : Blocks(TemplateText().c_str(), "VersionFivePointZero")) {
    auto known = shortTypeLists.find(b.name);
    if (known != shortTypeLists.end()) {
      EXPECT_EQ(Fields(b.columns), known->second.first) << b.name;
      EXPECT_EQ(Fields(b.types), known->second.second) << b.name;
    } else {
      EXPECT_EQ(Fields(b.columns), Fields(b.types)) << b.name;
    }
    const bool narrow = b.name == "ParameterDefaults" || b.name == "ParametersSavedInDisplays";
    // These two tables indent TableType by 4 blanks instead of 40.
    EXPECT_EQ(b.typeIndent, narrow ? 4u : 40u) << b.name;
  }
}

TEST(TemplateText, VersionFiveTextAddsTheActiveXControlsTableAtTheEnd) {
  const tString& first = TemplateText();
  const std::string text = first.c_str();
  EXPECT_EQ(text.size(), static_cast<size_t>(configgen::kTemplateLength));
  EXPECT_EQ(Fnv1a(text), 0xecc46c71de68e104ull);
  EXPECT_EQ(text.rfind("Root VersionFivePointZero\n", 0), 0u);
  EXPECT_EQ(text.find("VersionFourPointZero"), std::string::npos);
  // The exact last lines of the text: the new table block, then the closing brace of Root.
  const std::string tail = std::string("  Table BrevActiveXControls\n") + std::string(37, ' ') + "{\n" +
                           std::string(40, ' ') +
                           "TableDefinition Name|X|Y|Z|Width|Height|ProgId|ParentName|PropertyBag\n" +
                           std::string(40, ' ') + "TableType String|Int|Int|Int|Int|Int|String|String|String\n" +
                           std::string(40, ' ') + "TableContents\n" + std::string(37, ' ') + "}\n}\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(Blocks(text, "VersionFivePointZero").size(), 63u);

  // Kept, not rebuilt: the same buffer comes back.
  const tString& second = TemplateText();
  // Both calls return the same object and the same buffer.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.c_str(), second.c_str());
  // The base text is built again on request after it was released.
  EXPECT_EQ(BaseTemplateText().Length(), configgen::kBaseTemplateLength);
}

TEST(ReplaceFirst, ReplacesOnlyTheFirstOccurrence) {
  struct Case {
    const char* text;
    const char* oldWord;
    const char* newWord;
    HResult result;
    const char* expected;
  };
  // Matching is case-sensitive. An empty or null old word, or no match, leaves the text unchanged
  // and returns the failure code shown.
  const Case cases[] = {
      {"a Four b Four", "Four", "Five", kS_OK, "a Five b Four"},
      {"Four", "Four", "LongerWord", kS_OK, "LongerWord"},
      {"xFourx", "Four", "", kS_OK, "xx"},
      {"no such word", "Four", "Five", kE_FAIL, "no such word"},
      {"four", "Four", "Five", kE_FAIL, "four"},  // exact case
      {"", "Four", "Five", kE_FAIL, ""},
      {"text", "", "Five", kE_INVALIDARG, "text"},
      {"text", nullptr, "Five", kE_POINTER, "text"},
  };
  for (const Case& c : cases) {
    tString text(c.text);
    EXPECT_EQ(ReplaceFirst(text, c.oldWord, c.newWord), c.result) << c.text;
    EXPECT_STREQ(text.c_str(), c.expected) << c.text;
  }
}

}  // namespace
