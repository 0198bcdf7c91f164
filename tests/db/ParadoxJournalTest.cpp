// What the recovery of stopped changes does with whatever it meets in a directory: it puts back
// exactly what a change it made left behind, touches no file it did not make, and neither crashes,
// hangs nor runs out of memory over a journal that is odd, damaged or not a file at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "ParadoxWriteTestKit.h"
#include "db/paradox/ParadoxChangeJournal.h"

namespace {

using pxwrite::Session;
using pxwrite::Snapshot;

// Opens the directory in a child process, stopped after 20 seconds, and counts the customers there;
// answers its exit status: 0 when all 20 were read, -1 for a crash or a hang.
int CountCustomersInChild(const std::string& dir, size_t memoryLimit = 0) {
  return pxwrite::InChild(
      [&] {
        if (memoryLimit != 0) {
          rlimit limit{memoryLimit, memoryLimit};
          setrlimit(RLIMIT_AS, &limit);
        }
        auto engine = MakeParadoxEngine(dir, {}, {});
        try {
          auto cursor = engine->OpenQuery("SELECT count(*) FROM customer", nullptr);
          std::vector<FieldValue> values;
          if (!cursor->Next(values) || values[0].integer != 20) _exit(3);
        } catch (const Exception& error) {
          std::fprintf(stderr, "%s\n", error.Message().c_str());
          _exit(4);
        }
      },
      20);
}

struct OddCase {
  const char* name;
  // Files planted beside the tables: name and content; a content of "FIFO" makes a named pipe.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> kept;  // files that must be there afterwards, as planted
};

class ParadoxOddLeftovers : public ::testing::TestWithParam<OddCase> {};

// Every table still reads as it did, and every file not made by a change is still there.
TEST_P(ParadoxOddLeftovers, LeaveTheTablesAndOtherFilesAlone) {
  const OddCase& c = GetParam();
  Session s({"db/CUSTOMER.DB", "db/CUSTOMER.MB", "db/CUSTOMER.PX", "db/CUSTOMER.X06",
             "db/CUSTOMER.Y06"});
  const std::string customer = ReadBytes(s / "CUSTOMER.DB");
  for (const auto& [name, content] : c.files) {
    if (content == "FIFO")
      ASSERT_EQ(mkfifo((s / name).c_str(), 0644), 0);
    else
      WriteBytes(s / name, content);
  }
  const int status = CountCustomersInChild(s.Dir());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(s / "CUSTOMER.DB"), customer);
  for (const std::string& name : c.kept) {
    struct stat info;
    EXPECT_EQ(lstat((s / name).c_str(), &info), 0) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParadoxOddLeftovers,
    ::testing::Values(
        OddCase{"OtherProgramsFiles",
                {{"notes~queries-abc.txt", "mine"}, {"CUSTOMER.~queries-12.bak", "mine"},
                 {"~queries-1.DB", "not a table of ours"}},
                {"notes~queries-abc.txt", "CUSTOMER.~queries-12.bak", "~queries-1.DB"}},
        OddCase{"BadEscape", {{"~queries-ab1.journal",
                               "queries-journal 1\nhost x\npid 1\nr\t0\tCUST%zzOMER.PX\nend\n"}}, {}},
        OddCase{"NulInAName",
                {{"~queries-ab2.journal",
                  "queries-journal 1\nhost x\npid 1\nr\t1\tCUSTOMER.DB%00x\nend\n"},
                 {"CUSTOMER.DB%00x", "decoy"}},
                {"CUSTOMER.DB"}},
        OddCase{"DotNames",
                {{"~queries-ab3.journal",
                  "queries-journal 1\nhost x\npid 1\nr\t0\t..\nr\t0\t.\nd\t1\t..\nend\n"}},
                {"CUSTOMER.DB"}},
        OddCase{"JournalIsAPipe", {{"~queries-ab4.journal", "FIFO"}}, {}},
        OddCase{"TemporaryFileIsAPipe", {{"CUSTOMER.DB.~queries-ab5", "FIFO"}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A journal of gigabytes (a damaged file) is not read into memory.
TEST(ParadoxJournal, AHugeJournalIsNotReadWhole) {
  Session s({"db/CUSTOMER.DB", "db/CUSTOMER.MB", "db/CUSTOMER.PX", "db/CUSTOMER.X06",
             "db/CUSTOMER.Y06"});
  const std::string journal = s / "~queries-ab6.journal";
  WriteBytes(journal, "queries-journal 1\nhost x\npid 1\n");
  ASSERT_EQ(truncate(journal.c_str(), 3LL << 30), 0);  // sparse: takes no room on the disk
  const int status = CountCustomersInChild(s.Dir(), 1ULL << 30);
  EXPECT_EQ(status, 0);
}

}  // namespace
