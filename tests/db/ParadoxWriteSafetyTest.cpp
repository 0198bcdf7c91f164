// A change that cannot finish loses nothing: a process killed at any step of moving the new files
// into place leaves the original files byte for byte once the directory is opened again, a full
// disk fails the statement with every file as it was, and copies of the program never read a
// table half moved or change one another's tables at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "ParadoxWriteTestKit.h"
#include "db/paradox/ParadoxChangeJournal.h"

namespace {

using pxwrite::InChild;
using pxwrite::ReadBack;
using pxwrite::Session;
using pxwrite::Snapshot;

const std::vector<std::string> kCustomer = {"db/CUSTOMER.DB", "db/CUSTOMER.MB", "db/CUSTOMER.PX",
                                            "db/CUSTOMER.X06", "db/CUSTOMER.Y06", "db/CONTACTS.DB"};

constexpr int kKilled = 77;
const char* killStep = nullptr;
int killOccurrence = 0;

void KillAtStep(const char* step) {
  if (std::strcmp(step, killStep) == 0 && --killOccurrence == 0) _exit(kKilled);
}

void RunStatement(const std::string& directory, const std::string& sql) {
  auto engine = MakeParadoxEngine(directory, {}, {});
  engine->ExecSQL(sql, nullptr);
}

struct KillCase {
  const char* step;
  int occurrence;
  bool made;  // the change is made: the step comes after the journal is gone
};

class ParadoxWriteKilled : public ::testing::TestWithParam<KillCase> {};

TEST_P(ParadoxWriteKilled, LeavesTheOriginalsOrTheWholeChange) {
  const KillCase& c = GetParam();
  Session s(kCustomer);
  const auto before = Snapshot(s.Dir());
  const std::string sql =
      "DELETE FROM contacts WHERE contacts.\"Last Name\" <> 'Pan'; "
      "UPDATE customer SET City = 'Killed', CustNo = CustNo + 100 WHERE CustNo < 5; "
      "INSERT INTO customer (LastName, Comments) VALUES ('New', printf('%.5000c', 'm'))";
  const std::string dir = s.Dir();
  ASSERT_EQ(InChild([&] {
              killStep = c.step;
              killOccurrence = c.occurrence;
              gPxChangeStepHook = &KillAtStep;
              RunStatement(dir, sql);
            }),
            kKilled);

  // Halfway through the renames the directory is half changed...
  if (std::strcmp(c.step, "file moved") == 0) {
    EXPECT_NE(Snapshot(s.Dir()), before);
  }
  // ...and opening it again puts it right.
  const auto rows = s.Query("SELECT count(*) FROM customer WHERE City = 'Killed'");
  if (!c.made) {
    EXPECT_EQ(rows, std::vector<std::string>{"0"});
    EXPECT_EQ(Snapshot(s.Dir()), before);
  } else {
    EXPECT_EQ(rows, std::vector<std::string>{"4"});
    EXPECT_EQ(s.Query("SELECT count(*) FROM contacts"), std::vector<std::string>{"1"});
    EXPECT_EQ(pxwrite::FileNames(Snapshot(s.Dir())), pxwrite::FileNames(before));
    EXPECT_EQ(CheckTable(s / "CUSTOMER.DB"), std::vector<Text>{});
  }
}

// "file_moved4": the step and how many times it had been reached.
std::string StepName(const ::testing::TestParamInfo<KillCase>& info) {
  std::string name = std::string(info.param.step) + std::to_string(info.param.occurrence);
  for (char& ch : name)
    if (ch == ' ') ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ParadoxWriteKilled,
    ::testing::Values(KillCase{"journal written", 1, false}, KillCase{"new files written", 1, false},
                      KillCase{"old files kept", 1, false}, KillCase{"file moved", 1, false},
                      KillCase{"file moved", 4, false}, KillCase{"file moved", 6, false},
                      KillCase{"new files in place", 1, false}, KillCase{"committed", 1, true},
                      KillCase{"old files removed", 1, true}),
    StepName);

// A recovery that is itself killed halfway is simply run again by the next opening.
TEST(ParadoxWriteSafety, ARecoveryKilledHalfwayIsFinishedByTheNext) {
  Session s(kCustomer);
  const auto before = pxwrite::Digests(s.Dir());
  const std::string dir = s.Dir();
  ASSERT_EQ(InChild([&] {
              killStep = "file moved";
              killOccurrence = 4;
              gPxChangeStepHook = &KillAtStep;
              RunStatement(dir, "DELETE FROM contacts; UPDATE customer SET City = 'Killed'");
            }),
            kKilled);
  for (int putBack : {2, 1}) {
    EXPECT_EQ(InChild([&] {
                killStep = "file put back";
                killOccurrence = putBack;
                gPxChangeStepHook = &KillAtStep;
                RunStatement(dir, "SELECT count(*) FROM customer");
              }),
              kKilled);
  }
  EXPECT_EQ(s.Query("SELECT count(*), sum(City = 'Killed') FROM customer"), std::vector<std::string>{"20|0"});
  EXPECT_EQ(pxwrite::Digests(s.Dir()), before);
}

// A statement that fails at any step before its change is made (here: the step raises) leaves the
// directory byte for byte as it was, with nothing of the machinery behind.
class ParadoxWriteFailed : public ::testing::TestWithParam<KillCase> {};

TEST_P(ParadoxWriteFailed, LeavesTheDirectoryAsItWas) {
  Session s(kCustomer);
  const auto before = pxwrite::Digests(s.Dir());
  killStep = GetParam().step;
  killOccurrence = GetParam().occurrence;
  gPxChangeStepHook = [](const char* step) {
    if (std::strcmp(step, killStep) == 0 && --killOccurrence == 0) throw EInOutError("Step failed");
  };
  const std::string message =
      s.Exec("DELETE FROM contacts WHERE contacts.\"Last Name\" <> 'Pan'; "
             "UPDATE customer SET City = 'Failed', CustNo = CustNo + 100 WHERE CustNo < 5");
  gPxChangeStepHook = nullptr;
  EXPECT_NE(message.find("Step failed"), std::string::npos) << message;
  EXPECT_EQ(pxwrite::Digests(s.Dir()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ParadoxWriteFailed,
    ::testing::Values(KillCase{"journal written", 1, false}, KillCase{"new files written", 1, false},
                      KillCase{"old files kept", 1, false}, KillCase{"file moved", 3, false},
                      KillCase{"new files in place", 1, false}),
    StepName);

// Where the file system has no hard links the old files are copies; a copy cut short by a kill
// is never put back in place of its table.
int NoHardLinks(const char*, const char*) {
  errno = EPERM;
  return -1;
}

TEST(ParadoxWriteSafety, WithoutHardLinksTheOldFilesAreWholeCopies) {
  Session s({"areas/ZIPCODES.DB", "areas/ZIPCODES.PX"});
  const auto before = pxwrite::Digests(s.Dir());
  const std::string dir = s.Dir();
  const std::string sql = "UPDATE zipcodes SET City = 'Copied' WHERE Zip < '1'";
  ASSERT_EQ(InChild([&] {
              gPxLinkFile = &NoHardLinks;
              killStep = "old file copied in part";
              killOccurrence = 3;
              gPxChangeStepHook = &KillAtStep;
              RunStatement(dir, sql);
            }),
            kKilled);
  EXPECT_EQ(s.Query("SELECT count(*) FROM zipcodes WHERE City = 'Copied'"), std::vector<std::string>{"0"});
  EXPECT_EQ(pxwrite::Digests(s.Dir()), before);

  gPxLinkFile = &NoHardLinks;
  const std::string message = s.Exec(sql);
  gPxLinkFile = &link;
  EXPECT_EQ(message, "");
  EXPECT_NE(s.Query("SELECT count(*) FROM zipcodes WHERE City = 'Copied'"), std::vector<std::string>{"0"});
  EXPECT_EQ(pxwrite::FileNames(pxwrite::Digests(s.Dir())), pxwrite::FileNames(before));
  EXPECT_EQ(CheckTable(s / "ZIPCODES.DB"), std::vector<Text>{});
}

TEST(ParadoxWriteSafety, AFullDiskFailsTheStatementAndLeavesNothingBehind) {
  Session s(kCustomer);
  const auto before = Snapshot(s.Dir());
  const std::string dir = s.Dir();
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  // No file may grow past 6 KB: the journal fits, the new table does not.
  const int status = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = 6000;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string message = "ran";
    auto engine = MakeParadoxEngine(dir, {}, {});
    try {
      engine->ExecSQL("DELETE FROM contacts; UPDATE customer SET City = 'Full'", nullptr);
    } catch (const Exception& error) {
      message = error.Message();
    }
    // The engine goes on once there is room again.
    limit.rlim_cur = unlimited;
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      engine->ExecSQL("UPDATE customer SET City = 'After' WHERE CustNo = 1", nullptr);
    } catch (const Exception& error) {
      message += " / then: " + error.Message();
    }
    (void)!write(pipe[1], message.data(), message.size());
  });
  close(pipe[1]);
  char buffer[1000] = {};
  (void)!read(pipe[0], buffer, sizeof buffer - 1);
  close(pipe[0]);
  EXPECT_EQ(status, 0);
  EXPECT_NE(std::string(buffer).find("Cannot write file"), std::string::npos) << buffer;
  EXPECT_EQ(std::string(buffer).find("then:"), std::string::npos) << buffer;
  EXPECT_EQ(s.Query("SELECT count(*), sum(City = 'After') FROM customer WHERE City IN ('Full', 'After')"),
            std::vector<std::string>{"1|1"});
  EXPECT_EQ(s.Query("SELECT count(*) FROM contacts"), std::vector<std::string>{"55"});
}

TEST(ParadoxWriteSafety, ATableAnotherCopyIsChangingIsRefused) {
  Session s(kCustomer);
  const auto before = Snapshot(s.Dir());
  const int fd = open((s / "CONTACTS.DB").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const std::string message = s.Exec("DELETE FROM contacts");
  EXPECT_NE(message.find("is being changed by another copy of this program"), std::string::npos) << message;
  // The other tables are free.
  EXPECT_EQ(s.Exec("UPDATE customer SET City = 'Free' WHERE CustNo = 1"), "");
  close(fd);
  EXPECT_EQ(s.Exec("DELETE FROM contacts"), "");
  EXPECT_NE(Snapshot(s.Dir()), before);
}

TEST(ParadoxWriteSafety, ReadersWaitWhileAnotherCopyMovesFilesIntoPlace) {
  Session s(kCustomer);
  const std::string dir = s.Dir();
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  static int toldFd = -1;
  toldFd = pipe[1];
  const pid_t pid = fork();
  if (pid == 0) {
    gPxChangeStepHook = [](const char* step) {
      // Halfway through the renames: tell the parent, then take a while.
      if (std::strcmp(step, "file moved") != 0) return;
      static bool told = false;
      if (told) return;
      told = true;
      (void)!write(toldFd, "x", 1);
      usleep(300000);
    };
    RunStatement(dir, "UPDATE customer SET City = 'Moved'; DELETE FROM contacts");
    _exit(0);
  }
  close(pipe[1]);
  char x;
  ASSERT_EQ(read(pipe[0], &x, 1), 1);
  // The other copy holds the directory: this one reads once it has finished, all of it.
  EXPECT_EQ(s.Query("SELECT count(*), (SELECT count(*) FROM contacts) FROM customer WHERE City = 'Moved'"),
            std::vector<std::string>{"20|0"});
  int status = 0;
  waitpid(pid, &status, 0);
  close(pipe[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ParadoxWriteSafety, AJournalOfAChangeStillRunningIsLeftAlone) {
  Session s(kCustomer);
  // A journal whose writer holds it: another copy in the middle of its change.
  const std::string journal = s / "~queries-abc123.journal";
  WriteBytes(journal, "queries-journal 1\nhost elsewhere\npid 1\nr\t1\tCUSTOMER.DB\nend\n");
  WriteBytes(s / "CUSTOMER.DB.~queries-abc123", "new content being written");
  const int fd = open(journal.c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(s.Query("SELECT count(*) FROM customer"), std::vector<std::string>{"20"});
  EXPECT_EQ(ReadBytes(s / "CUSTOMER.DB.~queries-abc123"), "new content being written");
  close(fd);
  // Once its writer is gone, the next statement rolls it back.
  s.Reopen();
  EXPECT_EQ(s.Query("SELECT count(*) FROM customer"), std::vector<std::string>{"20"});
  for (const std::string& name : pxwrite::FileNames(Snapshot(s.Dir())))
    EXPECT_EQ(name.find("~queries-"), std::string::npos) << name;
}

}  // namespace
