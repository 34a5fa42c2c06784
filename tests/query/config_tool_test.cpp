// tarvik-config run as a separate process on a fixture configuration file:
// statements from the command line and from standard input, the result
// rows and status lines, saving, and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/query/engine_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::NativePath;
using testsupport::ReadFile;
using testsupport::ReadOutput;
using testsupport::WriteFile;

// Each test gets a fresh temporary folder, with the fixture configuration written to
// fixture.brevConfig before the test body runs.
class ConfigTool : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(File(), querytest::kFixture); }

  std::string File() const { return dir_.str() + "/fixture.brevConfig"; }
  std::string Path(const char* name) const { return dir_.str() + "/" + name; }

  // Runs the tool to its end; fills out_ and err_, returns the exit code.
  int Run(std::vector<std::string> args, const std::string& input = "") {
    // Both output streams go to files in the test folder and are read back after the process has
    // ended.
    platform::ProcessSpec spec;
    spec.program = NativePath(TARVIK_CONFIG_PATH);
    spec.args = std::move(args);
    spec.stdoutPath = Path("out.txt");
    spec.stderrPath = Path("err.txt");
    // Standard input is redirected from a file only when there is input text; otherwise the spec
    // keeps its default input.
    if (!input.empty()) {
      WriteFile(Path("in.txt"), input);
      spec.input = platform::ProcessSpec::Input::kFile;
      spec.stdinPath = Path("in.txt");
    }
    platform::Process p;
    std::string error;
    if (!p.Start(spec, &error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    int code = -1;
    // Waits up to 120000 ms; after a timeout the process is killed and waited for without a limit
    // before its output files are read.
    if (!p.Wait(120000, &code)) {
      ADD_FAILURE() << "tarvik-config did not end in time";
      p.Kill();
      p.Wait(-1);
    }
    out_ = ReadOutput(Path("out.txt"));
    err_ = ReadOutput(Path("err.txt"));
    return code;
  }

  testsupport::TempDir dir_;
  std::string out_, err_;
};

TEST_F(ConfigTool, RunsStatementsFromTheCommandLine) {
  // Exit status 1 because one statement fails with E_FAIL. Standard error carries one status line
  // per statement, preceded by any message the engine writes for it, while standard output carries
  // only result rows.
  EXPECT_EQ(Run({File(), "select Name from Items where Size < 8", "select * from Missing",
                 "select * from Items where Name = 'zz'"}),
            1);
  EXPECT_EQ(out_, "a\ne\n");
  EXPECT_EQ(err_,
            "0x00000000 S_OK select Name from Items where Size < 8\n"
            "tSqlQueryEngine: Query (select * from Missing) failed, unknown 'From' table (Missing)\n"
            "0x80004005 E_FAIL select * from Missing\n"
            "0x00000001 S_FALSE select * from Items where Name = 'zz'\n");
  // Without --save the file stays as it was.
  EXPECT_EQ(Run({File(), "delete * from Items"}), 0);
  EXPECT_EQ(ReadFile(File()), querytest::kFixture);
}

TEST_F(ConfigTool, ReadsStatementsFromStandardInput) {
  // The blank line is skipped and the CRLF ending is not part of the statement, so exactly three
  // statements run; updat2 matching no user still reports S_OK.
  EXPECT_EQ(Run({File()}, "select User from Users\n\nupdat2 Users set User = 'x' where User = 'nobody'\r\n"
                          "select System.TableType from Sorts\n"),
            0);
  EXPECT_EQ(out_, "alice\nbob\nString|Float\n");
  EXPECT_EQ(err_,
            "0x00000000 S_OK select User from Users\n"
            "0x00000000 S_OK updat2 Users set User = 'x' where User = 'nobody'\n"
            "0x00000000 S_OK select System.TableType from Sorts\n");
}

TEST_F(ConfigTool, SaveCommitsAndWritesTheFile) {
  EXPECT_EQ(Run({"--save", File(), "delete * from Items where Size > 8",
                 "update Users set ActiveDesktop = 'x' where User = 'bob'"}),
            0)
      << err_;
  // The rows with Size above 8 are gone from the saved file, and the kept rows keep their
  // nine-space indent and CRLF endings.
  std::string saved = ReadFile(File());
  EXPECT_EQ(saved.find("R2 "), std::string::npos) << saved;
  EXPECT_EQ(saved.find("R3 "), std::string::npos) << saved;
  EXPECT_NE(saved.find("         R1 a|g1|5|1.5\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("         K2 bob|x|\r\n"), std::string::npos) << saved;

  // Only a and e remain, both Unchanged: the saved file holds committed rows, not pending
  // deletions or edits.
  EXPECT_EQ(Run({File(), "select Name,System.RowState from Items"}), 0);
  EXPECT_EQ(out_, "a|Unchanged\ne|Unchanged\n");
}

// A statement that would break the file, or that names a column the table
// lacks, fails: the exit status says so and the saved file keeps every
// table and row, through any number of later loads and saves.
TEST_F(ConfigTool, StatementsThatCannotBeStoredFailAndChangeNothing) {
  const struct {
    const char* statement;
    const char* status;
  } cases[] = {
      {"update Users set * = x\n}\n}|y", "0x80070057 E_INVALIDARG"},
      {"update Users set * = a|b| where System.RowNumber = }", "0x80070057 E_INVALIDARG"},
      {"update Users set PropertyBag = 'p\r\n}' where User = 'bob'", "0x80070057 E_INVALIDARG"},
      {"update Users set Nope = v", "0x80004005 E_FAIL"},
  };
  // The first three cases put a line break into a value or start a row key with a brace and get
  // E_INVALIDARG; the unknown column gets E_FAIL instead.
  for (const auto& c : cases) {
    EXPECT_EQ(Run({"--save", File(), c.statement}), 1) << c.statement;
    EXPECT_NE(err_.find(c.status), std::string::npos) << err_;
    EXPECT_EQ(Run({"--save", File(), "comment load and save once more"}), 0) << err_;
    EXPECT_EQ(ReadFile(File()), querytest::kFixture) << c.statement;
  }
}

TEST_F(ConfigTool, ExitStatusForUsageAndUnloadableFiles) {
  // --help prints the usage to standard output and exits 0. No arguments, an unknown option, or a
  // file that is missing or not a configuration exit 2, while a statement failing on a loaded file
  // exits 1.
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.find("Usage: tarvik-config"), std::string::npos);
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(Run({"--frobnicate", File()}), 2);
  EXPECT_EQ(Run({Path("missing.brevConfig"), "select * from Items"}), 2);
  WriteFile(Path("bad.brevConfig"), "not a configuration\n");
  EXPECT_EQ(Run({Path("bad.brevConfig")}), 2);
  EXPECT_EQ(Run({File(), "commit"}), 1);
  EXPECT_NE(err_.find("0x80004005 E_FAIL commit"), std::string::npos);
}

}  // namespace
