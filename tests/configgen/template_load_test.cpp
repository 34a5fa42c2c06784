// The built-in configuration text read by the configuration loader: 63
// tables, each with exactly its definition, its types and empty contents;
// its uneven indentation reads into the same tree as the written form.
#include <gtest/gtest.h>

#include <string>

#include "configgen/template_text.h"
#include "templatelib/store/config_source.h"
#include "tests/store/store_test_util.h"

namespace {

TEST(TemplateLoad, TemplateLoadsIntoSixtyThreeEmptyTables) {
  storetest::StoreFolder folder;
  const std::string path = folder.Path("BrevXPlane.brevConfig");
  testsupport::WriteFile(path, configgen::TemplateText().c_str());

  tConfigSource<char> source;
  const tAttribute<char>* root = source.LoadAttributesFromFile(path.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name.c_str(), "Root");
  EXPECT_STREQ(root->value.c_str(), "VersionFivePointZero");
  ASSERT_EQ(root->ChildCount(), 63u);

  tAttribute<char>::ChildIterator tables(root->children);
  std::string last;
  while (const tAttribute<char>* table = tables.Next()) {
    EXPECT_STREQ(table->name.c_str(), "Table");
    last = table->value.c_str();
    ASSERT_EQ(table->ChildCount(), 3u) << last;
    tAttribute<char>::ChildIterator parts(table->children);
    const tAttribute<char>* definition = parts.Next();
    const tAttribute<char>* types = parts.Next();
    const tAttribute<char>* contents = parts.Next();
    EXPECT_STREQ(definition->name.c_str(), "TableDefinition") << last;
    EXPECT_FALSE(definition->value.Empty()) << last;
    EXPECT_STREQ(types->name.c_str(), "TableType") << last;
    EXPECT_FALSE(types->value.Empty()) << last;
    EXPECT_STREQ(contents->name.c_str(), "TableContents") << last;
    EXPECT_TRUE(contents->value.Empty()) << last;
    EXPECT_EQ(contents->ChildCount(), 0u) << last;
  }
  EXPECT_EQ(last, "BrevActiveXControls");

  // Saved in the standard layout and read again, the tree is the same.
  const std::string written = folder.Path("written.brevConfig");
  ASSERT_EQ(source.SaveAttributesToFile(written.c_str()), kS_OK);
  tConfigSource<char> reread;
  ASSERT_NE(reread.LoadAttributesFromFile(written.c_str()), nullptr);
  EXPECT_EQ(storetest::Dump(reread.Root()), storetest::Dump(root));
  EXPECT_NE(testsupport::ReadFile(written).find("\r\n      TableContents \r\n   }\r\n"), std::string::npos);
}

}  // namespace
