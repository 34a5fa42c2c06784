/*
 * Tests for LoadVariableFile and BuildVariableTable, which turn a CSV of simulator variable names
 * into a tVariableTable. The first line of the text is always skipped as a header. Each later line
 * gives a name, a parameter name (the part after the last slash) and up to five text columns, plus
 * a type and sizes looked up in the fake simulator. When the file is missing, Load first writes
 * DefaultVariableFileText and then reads it. The fixture reloads into the same table, so each call
 * must replace the earlier entries. A name that holds something unreadable must fail without being
 * overwritten.
 */
#include "catalogue/variable_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/variable_table.h"
#include "platform/output_file.h"
#include "tests/store/store_test_util.h"
#include "tests/support/fake_xplm.h"
#include "tests/support/files.h"
#include "tests/support/status_lines.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class VariableFileTest : public ::testing::Test {
 protected:
  // Each test starts from a reset fake simulator, so the data refs one test adds cannot change the
  // type codes another test sees.
  void SetUp() override { fakexplm::Reset(); }

  // path_ is read at call time, so a test that reassigns path_ sends every later Load to the new
  // name.
  HResult Load(VariableFileOutcome* outcome = nullptr, platform::FileEnv* env = nullptr) {
    return LoadVariableFile(path_, table_, status_, outcome, env);
  }

  testsupport::TempDir folder_;
  // Members initialise in declaration order, so folder_ must stay declared before path_, which is
  // built from it.
  std::string path_ = folder_.Path("XPlaneVarFile.csv");
  tVariableTable table_;
  testsupport::StatusLines status_;
};

TEST_F(VariableFileTest, MissingFileIsCreatedWithTheTwelveDefaultsAndLoaded) {
  ASSERT_EQ(Load(), kS_OK);
  std::string written = ReadFile(folder_.Path("XPlaneVarFile.csv"));
  // rfind(prefix, 0) == 0 is a starts-with check: the header must be the very first line, ended by
  // CR LF.
  EXPECT_EQ(written.rfind("XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units\r\n", 0), 0u);
  EXPECT_NE(written.find("\r\nsim/flightmodel/position/R, Flight Model, Position, yaw rate, yaw rate, degrees/sec\r\n"),
            std::string::npos);
  EXPECT_EQ(written, DefaultVariableFileText());

  ASSERT_EQ(table_.Count(), 12);
  const VariableEntry& first = table_[0];
  EXPECT_STREQ(first.XPlaneVariableName.c_str(), "sim/flightmodel/position/latitude");
  EXPECT_STREQ(first.ParameterName.c_str(), "latitude");
  // Columns are not trimmed: the blanks after the commas stay.
  EXPECT_STREQ(first.Group.c_str(), " Flight Model");
  EXPECT_STREQ(first.SubGroup.c_str(), " Position");
  EXPECT_STREQ(first.Units.c_str(), " degrees");
  EXPECT_STREQ(table_[3].LongName.c_str(), " indicated airspeed");
  EXPECT_STREQ(table_[11].ParameterName.c_str(), "R");
  // The fake simulator knows none of them.
  EXPECT_EQ(first.TypeCode, kTypeUnresolved);
}

TEST_F(VariableFileTest, ExistingFileIsReadNotReplaced) {
  // The header line here is arbitrary text and ends in LF only: any first line is skipped, and the
  // file must come back byte for byte unchanged.
  const std::string content = "header\nsim/a/b,G,S,short,long,units\n";
  WriteFile(folder_.Path("XPlaneVarFile.csv"), content);
  ASSERT_EQ(Load(), kS_OK);
  EXPECT_EQ(ReadFile(folder_.Path("XPlaneVarFile.csv")), content);
  ASSERT_EQ(table_.Count(), 1);
  EXPECT_STREQ(table_[0].Units.c_str(), "units");
}

struct ExpectedEntry {
  const char* name;
  const char* parameter;
  const char* group;
  const char* subGroup;
  const char* shortName;
  const char* longName;
  const char* units;
};

struct FileCase {
  const char* label;
  std::string text;
  std::vector<ExpectedEntry> entries;
};

TEST_F(VariableFileTest, FileContentsGiveTheseEntries) {
  // The name is "sim/long/" plus 1000 characters, 1009 in all, so the line passes 1,000 characters
  // before its comma.
  const std::string longParameter(1000, 'x');
  const std::string longName = "sim/long/" + longParameter;
  const std::string hugeColumn(200000, 'u');
  const std::vector<FileCase> cases = {
      {"empty file", "", {}},
      {"header only", "XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units\r\n", {}},
      {"header without line end", "XPlaneVariableName,Group", {}},
      {"a variable line first is taken as the header", "sim/a/first,G\nsim/a/second,G\n",
       {{"sim/a/second", "second", "G", "", "", "", ""}}},
      {"blank and white-space lines take no number", "h\n\n   \n\t\r\nsim/x/y,A,B,C,D,E\n \n\nn,1,2,3,4,5",
       {{"sim/x/y", "y", "A", "B", "C", "D", "E"}, {"n", "n", "1", "2", "3", "4", "5"}}},
      {"three columns", "h\na/b,G,S\n", {{"a/b", "b", "G", "S", "", "", ""}}},
      {"blanks inside columns stay, the line is trimmed", "h\n  x/y ,G , S,  \t\n",
       {{"x/y ", "y ", "G ", " S", "", "", ""}}},
      {"text after a sixth comma is ignored", "h\na,1,2,3,4,5,6,7\n", {{"a", "a", "1", "2", "3", "4", "5"}}},
      {"name ending in a slash has an empty parameter name", "h\nsim/a/,G\n", {{"sim/a/", "", "G", "", "", "", ""}}},
      {"CR LF line ends", "h\r\nsim/p/q,G,S,s,l,u\r\nsim/r/t,G,S,s,l,u2\r\n",
       {{"sim/p/q", "q", "G", "S", "s", "l", "u"}, {"sim/r/t", "t", "G", "S", "s", "l", "u2"}}},
      {"lone CR line ends, also mixed with the others", "h\rsim/p/q,G,S,s,l,u\r\rsim/r/t,G\r\nn\nlast\r",
       {{"sim/p/q", "q", "G", "S", "s", "l", "u"},
        {"sim/r/t", "t", "G", "", "", "", ""},
        {"n", "n", "", "", "", "", ""},
        {"last", "last", "", "", "", "", ""}}},
      {"empty columns", "h\n,,,,,\n", {{"", "", "", "", "", "", ""}}},
      {"a line of 1,000 characters and more is read whole", "h\n" + longName + ",G\n",
       {{longName.c_str(), longParameter.c_str(), "G", "", "", "", ""}}},
  };
  // table_ is shared by every case; the Count check holds only because each BuildVariableTable
  // call drops the entries of the case before.
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(BuildVariableTable(c.text, table_), kS_OK);
    ASSERT_EQ(table_.Count(), static_cast<int32_t>(c.entries.size()));
    // The parameter name is the text after the last slash: "sim/a/second" gives "second", "a"
    // gives "a", and "sim/a/" gives "".
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const VariableEntry& e = table_[i];
      const ExpectedEntry& x = c.entries[i];
      EXPECT_STREQ(e.XPlaneVariableName.c_str(), x.name);
      EXPECT_STREQ(e.ParameterName.c_str(), x.parameter);
      EXPECT_STREQ(e.Group.c_str(), x.group);
      EXPECT_STREQ(e.SubGroup.c_str(), x.subGroup);
      EXPECT_STREQ(e.ShortName.c_str(), x.shortName);
      EXPECT_STREQ(e.LongName.c_str(), x.longName);
      EXPECT_STREQ(e.Units.c_str(), x.units);
    }
  }
  // A column far longer than any buffer starts with.
  ASSERT_EQ(BuildVariableTable("h\nsim/a/b,G,S,s,l," + hugeColumn + "\n", table_), kS_OK);
  ASSERT_EQ(table_.Count(), 1);
  EXPECT_EQ(std::string(table_[0].Units.c_str()), hugeColumn);
}

TEST_F(VariableFileTest, TypeSelectionAndArraySizing) {
  struct TypeCase {
    const char* name;
    int types;
    int elements;  // array elements, or bytes of byte data
    int32_t typeCode;
    int32_t arrayKind;
    int32_t elementCount;
    int32_t dataSize;
  };
  // When several scalar flags are set the widest wins: int|float gives float, and all three give
  // double. Any array flag overrides the scalars. DataSize is four bytes per element for float and
  // int arrays (8 floats give 32, 3 ints give 12). For byte data ElementCount stays 0 and DataSize
  // is the byte count (5).
  const TypeCase cases[] = {
      {"t/int", xplmType_Int, 0, kTypeInt, 0, 0, 0},
      {"t/float", xplmType_Float, 0, kTypeFloat, 0, 0, 0},
      {"t/double", xplmType_Double, 0, kTypeDouble, 0, 0, 0},
      {"t/int_float", xplmType_Int | xplmType_Float, 0, kTypeFloat, 0, 0, 0},
      {"t/all_scalars", xplmType_Int | xplmType_Float | xplmType_Double, 0, kTypeDouble, 0, 0, 0},
      {"t/floats8", xplmType_FloatArray, 8, kTypeBlob, kArrayFloat, 8, 32},
      {"t/ints3", xplmType_IntArray, 3, kTypeBlob, kArrayInt, 3, 12},
      {"t/bytes5", xplmType_Data, 5, kTypeBlob, kArrayBytes, 0, 5},
      {"t/float_and_array", xplmType_Float | xplmType_FloatArray, 4, kTypeBlob, kArrayFloat, 4, 16},
      {"t/empty_array", xplmType_FloatArray, 0, kTypeBlob, kArrayFloat, 0, 0},
      {"t/no_type", xplmType_Unknown, 0, kTypeUnresolved, 0, 0, 0},
  };
  std::string text = "h\n";
  for (const TypeCase& c : cases) {
    fakexplm::DataRef& ref = fakexplm::AddDataRef(c.name, c.types);
    // Each backing vector is filled only when its array flag is set, so the length the fake
    // reports equals c.elements. With 0 elements, t/empty_array gets ElementCount 0 and DataSize
    // 0.
    ref.floats.assign(static_cast<size_t>(c.types & xplmType_FloatArray ? c.elements : 0), 1.0f);
    ref.ints.assign(static_cast<size_t>(c.types & xplmType_IntArray ? c.elements : 0), 1);
    ref.bytes.assign(static_cast<size_t>(c.types & xplmType_Data ? c.elements : 0), 1);
    text += std::string(c.name) + ",G\n";
  }
  // A name with no data ref goes last, at index std::size(cases), and must stay unresolved with a
  // null handle.
  text += "t/unknown_to_the_simulator,G\n";
  ASSERT_EQ(BuildVariableTable(text, table_), kS_OK);
  ASSERT_EQ(table_.Count(), static_cast<int32_t>(std::size(cases)) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TypeCase& c = cases[i];
    const VariableEntry& e = table_[i];
    SCOPED_TRACE(c.name);
    // Every registered name gets a handle, even t/no_type, whose unknown type still leaves
    // TypeCode unresolved.
    EXPECT_NE(e.DataRef, nullptr);
    EXPECT_EQ(e.TypeCode, c.typeCode);
    // Array kind and sizes are checked only for blobs; scalar entries carry no meaningful values
    // there.
    if (c.typeCode == kTypeBlob) {
      EXPECT_EQ(e.ArrayKind, c.arrayKind);
      EXPECT_EQ(e.ElementCount, c.elementCount);
      EXPECT_EQ(e.DataSize, c.dataSize);
    }
  }
  const VariableEntry& unknown = table_[std::size(cases)];
  EXPECT_EQ(unknown.DataRef, nullptr);
  EXPECT_EQ(unknown.TypeCode, kTypeUnresolved);
  // Loading reads no values, only types and sizes.
  EXPECT_EQ(fakexplm::TotalValueReads(), 0);
}

TEST_F(VariableFileTest, ANameThatHoldsNoReadableFileIsReportedAndLeftAlone) {
  namespace fs = std::filesystem;
  const std::string path = folder_.Path("XPlaneVarFile.csv");
  struct Case {
    const char* what;
    std::function<void()> place;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"a folder", [&] { fs::create_directory(path); }, "it is a folder"},
      {"a file beyond 64 MB",
       [&] {
         WriteFile(path, "h\n");
         // One byte past kMaxVariableFileBytes is enough to be refused; the file's content is
         // never read.
         fs::resize_file(path, kMaxVariableFileBytes + 1);
       },
       "larger than the size limit"},
  };
#ifndef _WIN32
  cases.push_back({"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file"});
  // The link resolves to a character device that never ends, so reading through it would never
  // finish; it must be refused as not a regular file.
  cases.push_back({"a link to an endless device", [&] { fs::create_symlink("/dev/zero", path); }, "not a regular file"});
  // As root a file without permissions is still readable. Root instead gets a link owned by
  // another uid, changed with lchown on the link itself, which the loader must refuse even though
  // its target is readable.
  if (::geteuid() == 0) {
    cases.push_back({"a link someone else placed",
                     [&] {
                       WriteFile(folder_.Path("theirs"), "h\nsim/a/b\n");
                       fs::create_symlink(folder_.Path("theirs"), path);
                       ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
                     },
                     "link placed by someone else"});
  } else {
    cases.push_back({"a file we may not read",
                     [&] {
                       WriteFile(path, "h\nsim/a/b\n");
                       fs::permissions(path, fs::perms::none);
                     },
                     "may not be read"});
  }
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all clears what the previous case placed (folder, FIFO or link) without following
    // links, so each case starts with the name free.
    fs::remove_all(path);
    c.place();
    // Filling the table with a stale entry first shows that a failed load empties it rather than
    // keeping old entries.
    ASSERT_EQ(BuildVariableTable("h\nstale\n", table_), kS_OK);
    // The outcome is preset to kRead so that the check proves Load overwrote it.
    VariableFileOutcome outcome = VariableFileOutcome::kRead;
    EXPECT_EQ(Load(&outcome), kE_FAIL);
    EXPECT_EQ(outcome, VariableFileOutcome::kUnreadable);
    EXPECT_EQ(table_.Count(), 0);
    EXPECT_EQ(table_.Entries(), nullptr);
    std::vector<std::string> lines = status_.Take();
    ASSERT_EQ(lines.size(), 1u);
    // The single status line must start with the fixed prefix and the path, then name the case's
    // reason, then say both other files were left alone.
    EXPECT_EQ(lines[0].rfind("Error - Reading Variable File " + path + ": ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("the parameter file and the configuration file were left as they are"), std::string::npos);
    EXPECT_TRUE(platform::NameIsTaken(path));  // never replaced by the default file
    EXPECT_FALSE(fs::exists(platform::ReplacementPathOf(path)));
  }
}

TEST_F(VariableFileTest, TheDefaultFileIsWrittenInOneStepOrNotAtAll) {
  const std::string path = folder_.Path("XPlaneVarFile.csv");
  // Each write fault must fail the creation of the default file. Neither the target name nor its
  // replacement sibling may be left behind, and exactly one status line is logged.
  for (const storetest::WriteFault& fault : storetest::WriteFaults()) {
    storetest::ErrorEnv env(fault.faults);
    VariableFileOutcome outcome = VariableFileOutcome::kRead;
    EXPECT_EQ(Load(&outcome, &env), kE_FAIL) << fault.what;
    EXPECT_EQ(outcome, VariableFileOutcome::kNotCreated) << fault.what;
    EXPECT_FALSE(platform::NameIsTaken(path)) << fault.what;
    EXPECT_FALSE(platform::NameIsTaken(platform::ReplacementPathOf(path))) << fault.what;
    EXPECT_EQ(status_.Take(), std::vector<std::string>{"Error - Creating Variable File: " + path})
        << fault.what;
  }
  // A clean load after all the faults shows that no failed attempt left anything that blocks
  // creating the file.
  VariableFileOutcome outcome = VariableFileOutcome::kRead;
  EXPECT_EQ(Load(&outcome), kS_OK);
  EXPECT_EQ(outcome, VariableFileOutcome::kCreated);
  EXPECT_EQ(ReadFile(path), DefaultVariableFileText());

  // A folder that cannot take the file: nothing to read, nothing written.
  path_ = platform::JoinPath(folder_.Path("missing"), "XPlaneVarFile.csv");
  EXPECT_EQ(Load(&outcome), kE_FAIL);
  EXPECT_EQ(outcome, VariableFileOutcome::kNotCreated);
  EXPECT_EQ(table_.Count(), 0);
}

#ifndef _WIN32
// A dangling link counts as a missing file. The default file replaces the link itself, and the
// link's target is never created.
TEST_F(VariableFileTest, ALinkThatLeadsNowhereIsReplacedByTheDefaultFileNotFollowed) {
  const std::string path = folder_.Path("XPlaneVarFile.csv");
  const std::string elsewhere = folder_.Path("elsewhere.csv");
  std::filesystem::create_symlink(elsewhere, path);
  VariableFileOutcome outcome = VariableFileOutcome::kRead;
  ASSERT_EQ(Load(&outcome), kS_OK);
  EXPECT_EQ(outcome, VariableFileOutcome::kCreated);
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadFile(path), DefaultVariableFileText());
  EXPECT_EQ(table_.Count(), 12);

  // A link of the user's own to a file elsewhere is read as that file.
  WriteFile(elsewhere, "h\nsim/a/b\n");
  std::filesystem::remove(path);
  std::filesystem::create_symlink(elsewhere, path);
  ASSERT_EQ(Load(&outcome), kS_OK);
  EXPECT_EQ(outcome, VariableFileOutcome::kRead);
  EXPECT_EQ(table_.Count(), 1);
}
#endif

TEST_F(VariableFileTest, LoadingAgainReplacesTheTable) {
  ASSERT_EQ(BuildVariableTable("h\na\nb\nc\n", table_), kS_OK);
  ASSERT_EQ(table_.Count(), 3);
  ASSERT_EQ(BuildVariableTable("h\nz\n", table_), kS_OK);
  ASSERT_EQ(table_.Count(), 1);
  EXPECT_STREQ(table_[0].XPlaneVariableName.c_str(), "z");
  // After Release the table holds no entries and its entry pointer is null, as after a failed
  // load.
  table_.Release();
  EXPECT_EQ(table_.Count(), 0);
  EXPECT_EQ(table_.Entries(), nullptr);
}

}  // namespace
