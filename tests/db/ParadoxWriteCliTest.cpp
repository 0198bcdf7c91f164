// Changes through queries-cli, end to end: a statement confirmed with --yes changes the table and
// shows "OK"; one the engine refuses shows the message and "ERROR" and changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CliProcess.h"
#include "ParadoxWriteTestKit.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int exit = -1;
  std::string err;
};

class ParadoxWriteCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test needs the built program on disk, so a missing binary stops the test here with a
    // hint rather than failing later with unclear output.
    ASSERT_TRUE(fs::exists(CliProgram())) << CliProgram() << " is missing: build queries-cli";
    // The customer table's .DB, .MB, .PX, .X06 and .Y06 files are copied into a fresh scratch
    // directory, so each test changes its own copy and never the shared test data.
    for (const char* file : {"db/CUSTOMER.DB", "db/CUSTOMER.MB", "db/CUSTOMER.PX", "db/CUSTOMER.X06",
                             "db/CUSTOMER.Y06"})
      data_.Copy(file);
    // The alias file lives in a second scratch directory and maps WORK to the Paradox copy, so "-a
    // WORK" opens exactly that copy.
    std::ofstream(aliases_ / "aliases.ini") << "[WORK]\nDRIVER=PARADOX\nPATH=" << data_.Path() << "\n";
  }

  Result Run(const std::vector<std::string>& args) {
    // The child gets this environment: the alias file through QUERIES_ALIASES, HOME inside the
    // scratch directory and LANG=C.
    const std::vector<std::string> env{"QUERIES_ALIASES=" + aliases_ / "aliases.ini",
                                       "HOME=" + aliases_.Path(), "LANG=C"};
    const std::string errPath = aliases_ / "err.txt";
    Result result;
    // Standard output goes to /dev/null; only standard error is kept, and it is read from the file
    // once the process has ended.
    result.exit = WaitForCli(StartCli(args, env, "/dev/null", errPath));
    result.err = ReadBytes(errPath);
    return result;
  }

  ScratchDirectory data_, aliases_;
};

TEST_F(ParadoxWriteCli, AConfirmedChangeShowsOk) {
  const Result r = Run({"-a", "WORK", "sql", "UPDATE customer SET City = 'Cli' WHERE CustNo = 1", "--yes"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.err, "OK\n");
  // The first 54 characters of the first record end just after the field that follows City, so the
  // check covers the new City and its neighbours.
  EXPECT_EQ(pxwrite::ReadBack(data_ / "CUSTOMER.DB").front().substr(0, 54),
            "1|Luke|Justice|luke@fun.com|4-976 Sugarloaf Hwy|Cli|CA");
  // An empty list means the changed table still passes every consistency check.
  EXPECT_EQ(CheckTable(data_ / "CUSTOMER.DB"), std::vector<Text>{});
}

TEST_F(ParadoxWriteCli, ARefusedChangeShowsTheMessageAndError) {
  // CustNo 1 is already in the table, so this INSERT breaks the key; the snapshot compared at the
  // end shows that no file changed.
  const auto before = pxwrite::Snapshot(data_.Path());
  // Here --yes comes before "sql", while the first test puts it after the statement; both
  // positions are accepted.
  const Result r = Run({"-a", "WORK", "--yes", "sql", "INSERT INTO customer (CustNo) VALUES (1)"});
  EXPECT_EQ(r.exit, 1);
  // The message names the table by its full path in the data copy, then repeats the statement
  // before ERROR.
  EXPECT_EQ(r.err, "SQL CODE FAILED\n(Key violation in table " + data_ / "CUSTOMER.DB" +
                       ": a record with CustNo = 1 exists already. Nothing was changed.)\n"
                       "INSERT INTO customer (CustNo) VALUES (1)\nERROR\n");
  EXPECT_EQ(pxwrite::Snapshot(data_.Path()), before);
}

TEST_F(ParadoxWriteCli, TablesAreCreatedAndDropped) {
  EXPECT_EQ(Run({"-a", "WORK", "--yes", "sql", "CREATE TABLE \"notes.db\" (Id AUTOINC, Text BLOB(10, 1), PRIMARY KEY (Id))\n"
                                                 "INSERT INTO notes (Text) VALUES ('first')"})
                .err,
            "SQL CODE FAILED\n(Unexpected text after the CREATE TABLE statement (line 2, column 1))\n"
            "CREATE TABLE \"notes.db\" (Id AUTOINC, Text BLOB(10, 1), PRIMARY KEY (Id))\n"
            "INSERT INTO notes (Text) VALUES ('first')\nERROR\n");
  // With the semicolon the text is two statements; the AUTOINC column gives the single record Id
  // 1.
  EXPECT_EQ(Run({"-a", "WORK", "--yes", "sql", "CREATE TABLE \"notes.db\" (Id AUTOINC, Text BLOB(10, 1), PRIMARY KEY (Id));\n"
                                                 "INSERT INTO notes (Text) VALUES ('first')"})
                .err,
            "OK\n");
  EXPECT_EQ(pxwrite::ReadBack(data_ / "notes.db"), std::vector<std::string>{"1|first"});
  EXPECT_EQ(Run({"-a", "WORK", "--yes", "sql", "DROP TABLE notes"}).err, "OK\n");
  EXPECT_FALSE(fs::exists(data_ / "notes.db"));
}

}  // namespace
