// queries-cli run as a program over a copy of real tables: its commands, outputs and exit
// statuses. The program is looked for beside this test's build (src/cli/queries-cli), or where
// QUERIES_CLI points.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliProcess.h"
#include "app/ReportPane.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

Lines LinesOf(const std::string& text) {
  Lines lines;
  SplitPaneLines(text, lines);
  return lines;
}

struct CliResult {
  int exit = -1;
  std::string out;  // bytes as written
  std::string err;
  Lines ErrLines() const { return LinesOf(err); }
};

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(CliProgram())) << CliProgram() << " is missing: build queries-cli";
    dir_ = FreshTestFolder("queries-cli-");
    fs::copy(fs::path(QUERIES_SAMPLES_DIR) / "db", dir_ / "db", fs::copy_options::recursive);
    for (const fs::directory_entry& file : fs::directory_iterator(dir_ / "db"))
      fs::permissions(file.path(), fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::add);
    std::ofstream(dir_ / "aliases.ini")
        << "[SAMPLES]\nDRIVER=PARADOX\nPATH=" << (dir_ / "db").string()
        << "\n[Other]\nPATH=" << (dir_ / "nowhere").string() << "\n";
    // Windows-1252 bytes, as the window stores the library; out of order, as after a rename.
    std::ofstream(dir_ / "db" / "queries.zv", std::ios::binary)
        << "Few customers|SELECT CustNo, City // the first ones|FROM CUSTOMER WHERE CustNo < 4|\r\n"
           "By city|SELECT CustNo FROM CUSTOMER|WHERE City = '[City]' AND '[Sure?]' = 'Y'|\r\n"
           "Caf\xE9 list|SELECT CustNo AS Caf\xE9 FROM CUSTOMER WHERE CustNo = 1|\r\n"
           "Empty|// nothing here|\r\n";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Runs the program with standard input from /dev/null, so that no prompt is asked, and
  // standard output to a file of the test's own, else to `stdoutPath`.
  CliResult Run(const Lines& args, const char* stdoutPath = nullptr) {
    std::vector<std::string> env = EnvironmentWithout({"QUERIES_ALIASES=", "TMPDIR=", "LC_", "LANG="});
    env.push_back("QUERIES_ALIASES=" + (dir_ / "aliases.ini").string());
    env.push_back("TMPDIR=" + (dir_ / "tmp").string());
    env.push_back("LC_ALL=C.UTF-8");
    const std::string out = stdoutPath != nullptr ? stdoutPath : (dir_ / "stdout").string();
    const std::string err = (dir_ / "stderr").string();
    CliResult result;
    result.exit = WaitForCli(StartCli(args, env, out, err));
    if (stdoutPath == nullptr) result.out = ReadAll(out);
    result.err = ReadAll(err);
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a temporary report was left behind";
    return result;
  }

  fs::path dir_;
};

const std::string Rule(106, '-');

// The report without its first line, which holds the time of the run.
Lines ReportBody(const std::string& report) {
  Lines lines = LinesOf(report);
  EXPECT_FALSE(lines.empty());
  if (!lines.empty()) {
    EXPECT_EQ(lines[0].rfind("SQL from SAMPLES    ", 0), 0u) << lines[0];
    lines.erase(lines.begin());
  }
  return lines;
}

TEST_F(Cli, ListsAliasesAndQueries) {
  CliResult aliases = Run({"aliases"});
  EXPECT_EQ(aliases.exit, 0);
  EXPECT_EQ(aliases.out, "SAMPLES\nOther\n");

  CliResult queries = Run({"-a", "samples", "queries"});
  EXPECT_EQ(queries.exit, 0) << queries.err;
  EXPECT_EQ(queries.out, "By city\nCaf\xC3\xA9 list\nEmpty\nFew customers\n");  // UTF-8
}

TEST_F(Cli, RunsAStoredQueryAsExecuteQueryDoes) {
  CliResult run = Run({"-a", "SAMPLES", "run", "Few customers"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "3\n");
  EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n");
  EXPECT_EQ(
      ReportBody(run.out),
      (Lines{
          Rule, "QUERY TITLE :Few customers", "QUERY TEXT  :SELECT CustNo, City // the first ones",
          "             FROM CUSTOMER WHERE CustNo < 4", Rule, "SQL USED    :SELECT CustNo, City",
          "FROM CUSTOMER WHERE CustNo < 4", "", Rule, "CustNo    |City           |",
          "------    |----           |", "1         |Santa Cruz     |",
          "2         |Los Gatos      |", "3         |Santa Cruz     |"}));
}

TEST_F(Cli, ReportBytesStayInTheCodePage) {
  CliResult run = Run({"-a", "SAMPLES", "run", "Caf\xC3\xA9 list"});
  EXPECT_EQ(run.exit, 0) << run.err;
  const Lines body = ReportBody(run.out);
  ASSERT_GE(body.size(), 8u);
  EXPECT_EQ(body[1], "QUERY TITLE :Caf\xE9 list");
  EXPECT_EQ(body[7], "Caf\xE9      |");
}

TEST_F(Cli, PromptsAnsweredFromTheCommandLine) {
  CliResult run =
      Run({"-a", "SAMPLES", "run", "By city", "-p", "City=Soquel", "--prompt", "Sure?=y"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "2\n");
  const Lines body = ReportBody(run.out);
  ASSERT_GE(body.size(), 12u);
  EXPECT_EQ(body[5], "SQL USED    :SELECT CustNo FROM CUSTOMER");
  EXPECT_EQ(body[6], "WHERE City = 'Soquel' AND 'Y' = 'Y'");
  EXPECT_EQ(body[11], "18        |");

  CliResult no = Run({"-a", "SAMPLES", "run", "By city", "-p", "City=Los Gatos", "-p", "Sure?=N"});
  EXPECT_EQ(no.exit, 0) << no.err;
  EXPECT_EQ(no.out, "");
  EXPECT_EQ(no.err, "NONE!\n");
}

TEST_F(Cli, WritesTheReportToAFile) {
  const std::string file = (dir_ / "report.txt").string();
  CliResult toFile = Run({"-a", "SAMPLES", "-o", file, "run", "Few customers"});
  EXPECT_EQ(toFile.exit, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  CliResult toOut = Run({"-a", "SAMPLES", "run", "Few customers"});
  EXPECT_EQ(ReportBody(ReadAll(file)), ReportBody(toOut.out));
  // Made like any new file, not private like the temporary one.
  std::ofstream(dir_ / "probe") << "x";
  EXPECT_EQ(fs::status(file).permissions(), fs::status(dir_ / "probe").permissions());
}

TEST_F(Cli, SqlFromTheCommandLine) {
  CliResult run =
      Run({"-a", "SAMPLES", "sql", "SELECT !CustNo\nFROM CUSTOMER // all\nWHERE CustNo = 2"});
  EXPECT_EQ(run.exit, 0) << run.err;
  const Lines body = ReportBody(run.out);
  ASSERT_GE(body.size(), 12u);
  EXPECT_EQ(Lines(body.begin(), body.begin() + 5),
            (Lines{Rule, "QUERY TITLE :(command line)", "QUERY TEXT  :SELECT !CustNo",
                   "             FROM CUSTOMER // all", "             WHERE CustNo = 2"}));
  EXPECT_EQ(body[6], "SQL USED    :SELECT CustNo");
}

struct Refusal {
  const char* name;
  Lines args;
  int exit;
  std::string errStart;  // the start of standard error
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class CliRefuses : public Cli, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CliRefuses, WithAClearMessageAndStatus) {
  CliResult run = Run(GetParam().args);
  EXPECT_EQ(run.exit, GetParam().exit);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.substr(0, GetParam().errStart.size()), GetParam().errStart) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRefuses,
    ::testing::Values(
        Refusal{"NoCommand", {}, 2, "Usage:"},
        Refusal{"UnknownCommand", {"frobnicate"}, 2, "queries-cli: Unknown command: frobnicate"},
        Refusal{"UnknownOption", {"-z", "aliases"}, 2, "queries-cli: Unknown option: -z"},
        Refusal{"NoAlias", {"queries"}, 2, "queries-cli: The command queries needs -a ALIAS"},
        Refusal{"MissingOperand",
                {"-a", "SAMPLES", "run"},
                2,
                "queries-cli: The command run takes NAME"},
        Refusal{"OutputFileForTree",
                {"-a", "SAMPLES", "tree", "-o", "tree.txt"},
                2,
                "queries-cli: The command tree writes to standard output (-o is for run, sql and dump)"},
        Refusal{"TextOutsideTheCodePage",
                {"-a", "SAMPLES", "--yes", "sql", "UPDATE t SET Name = '\xC5\x81\xC3\xB3" "d\xC5\xBA'"},
                2,
                "queries-cli: The text \"UPDATE t SET Name = '?\xC3\xB3" "d?'\" holds characters that code page 1252 cannot hold"},
        Refusal{"PromptOutsideTheCodePage",
                {"-a", "SAMPLES", "run", "By city", "-p", "City=\xFF"},
                2,
                "queries-cli: The text \"City=?\" holds characters that code page 1252 cannot hold"},
        Refusal{"UnknownAlias",
                {"-a", "NOPE", "queries"},
                2,
                "queries-cli: Unknown database alias: NOPE"},
        Refusal{"AliasWithoutDirectory", {"-a", "Other", "queries"}, 1, "The directory "},
        Refusal{"UnknownQuery",
                {"-a", "SAMPLES", "run", "Nope"},
                2,
                "queries-cli: Unknown query: Nope"},
        Refusal{"UnansweredPrompt",
                {"-a", "SAMPLES", "run", "By city"},
                2,
                "queries-cli: No answer for the prompt \"City\" (give it with -p \"City=VALUE\")"},
        Refusal{"QuestionNeedsYOrN",
                {"-a", "SAMPLES", "run", "By city", "-p", "City=X", "-p", "Sure?=maybe"},
                2,
                "queries-cli: The question \"Sure?\" takes Y or N, not: MAYBE"},
        Refusal{
            "NothingToRun", {"-a", "SAMPLES", "run", "Empty"}, 2, "queries-cli: Nothing to run"},
        Refusal{"ChangeWithoutYes",
                {"-a", "SAMPLES", "sql", "DELETE FROM CUSTOMER"},
                2,
                "queries-cli: The statement is not a SELECT"},
        Refusal{"SelectFails",
                {"-a", "SAMPLES", "sql", "SELECT * FROM NOSUCH"},
                1,
                "SQL CODE FAILED\n(no such table: NOSUCH)\nSELECT * FROM NOSUCH\nNONE!\n"},
        Refusal{"ChangeFails",
                {"-a", "SAMPLES", "--yes", "sql", "UPDATE NOSUCH SET A = 1"},
                1,
                "SQL CODE FAILED\n(no such table: NOSUCH)\nUPDATE NOSUCH SET A = 1\nERROR\n"}));

// Output that cannot be written (a full disk) fails every command instead of passing for done.
TEST_F(Cli, AFullDiskFailsEveryCommand) {
  for (const Lines& args : {Lines{"aliases"}, Lines{"-a", "SAMPLES", "queries"}, Lines{"-a", "SAMPLES", "tree"},
                            Lines{"-a", "SAMPLES", "dump"}, Lines{"-a", "SAMPLES", "run", "Few customers"}}) {
    SCOPED_TRACE(args.back());
    const CliResult run = Run(args, "/dev/full");
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("Cannot write standard output: No space left on device\n"), std::string::npos)
        << run.err;
  }
}

// A report that does not fit on the -o file's disk (another file system than the temporary
// one, so it is copied there) leaves the file that was there as it was, and no part of the
// report beside it. Needs a small file system of its own, which only root can mount.
TEST_F(Cli, AReportTooBigForTheOutputDiskKeepsTheOldFile) {
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  std::ofstream(small / "report.txt") << "the old report\n";
  std::ofstream(small / "filler") << std::string(40 * 1024, 'x');
  const CliResult run = Run({"-a", "SAMPLES", "-o", (small / "report.txt").string(), "sql",
                             "SELECT * FROM CUSTOMER, ORDERS"});
  Lines left;
  for (const fs::directory_entry& file : fs::directory_iterator(small))
    left.push_back(file.path().filename().string());
  const std::string old = ReadAll(small / "report.txt");
  ::umount(small.c_str());

  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.err.find("Cannot write file " + (small / "report.txt").string() +
                         ": No space left on device\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(old, "the old report\n");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Lines{"filler", "report.txt"}));
}

TEST_F(Cli, ChangeWithoutYesLeavesTheTableAlone) {
  const std::string before = ReadAll(dir_ / "db" / "CUSTOMER.DB");
  Run({"-a", "SAMPLES", "sql", "DELETE FROM CUSTOMER"});
  EXPECT_EQ(ReadAll(dir_ / "db" / "CUSTOMER.DB"), before);
}

}  // namespace
