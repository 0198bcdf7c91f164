// Copies of the program at work on one directory at once, each in its own process: changes of the
// same table and of different tables are all made, none lost, and a copy that reads while another
// changes a table sees it whole before or after, never its new .DB with old .MB or the reverse.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "ParadoxWriteTestKit.h"

namespace {

using pxwrite::Session;

// Runs `body` in a child process; answers the process id.
template <typename Body>
pid_t Start(Body body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(120);
    body();
    _exit(0);
  }
  return pid;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OtherCopyBusy(const std::string& message) {
  return message.find("by another copy of this program") != std::string::npos;
}

// Runs `sql` until it is made, trying again while another copy holds the table or the directory;
// exits the process with 2 on any other failure.
void MakeChange(Engine& engine, const std::string& sql) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    try {
      engine.ExecSQL(sql, nullptr);
      return;
    } catch (const Exception& error) {
      if (!OtherCopyBusy(error.Message())) {
        std::fprintf(stderr, "%s\n", error.Message().c_str());
        _exit(2);
      }
      usleep(1000 + (getpid() % 7) * 500);
    }
  }
  _exit(5);
}

// A keyed table with a memo that goes to the .MB, its text following the counter n.
void MakeCounterTable(Session& s, const std::string& name) {
  ASSERT_EQ(s.Exec("CREATE TABLE " + name + " (K INTEGER, N INTEGER, M BLOB(1, 1), PRIMARY KEY (K))"), "");
  ASSERT_EQ(s.Exec("INSERT INTO " + name + " VALUES (1, 0, printf('%.300c', 'm') || 0), "
                   "(2, 0, printf('%.300c', 'm') || 0), (3, 0, NULL)"),
            "");
}

std::string Increment(const std::string& name) {
  return "UPDATE " + name + " SET N = N + 1, M = printf('%.300c', 'm') || (N + 1) WHERE K < 3";
}

constexpr int kRounds = 40;

TEST(ParadoxWriteConcurrency, TwoCopiesChangingOneTableLoseNoChange) {
  Session s;
  MakeCounterTable(s, "counter");
  const std::string dir = s.Dir();
  std::vector<pid_t> copies;
  for (int copy = 0; copy < 2; ++copy)
    copies.push_back(Start([&] {
      auto engine = MakeParadoxEngine(dir, {}, {});
      for (int round = 0; round < kRounds; ++round) MakeChange(*engine, Increment("counter"));
    }));
  for (pid_t pid : copies) EXPECT_EQ(ExitStatus(pid), 0);
  s.Reopen();
  EXPECT_EQ(s.Query("SELECT group_concat(N || ':' || ifnull(M = printf('%.300c', 'm') || N, ''), ' ') FROM counter"),
            std::vector<std::string>{"80:1 80:1 0:"});
  EXPECT_EQ(CheckTable(s / "counter.db"), std::vector<Text>{});
}

TEST(ParadoxWriteConcurrency, TwoCopiesChangingTwoTablesOfADirectoryBothFinish) {
  Session s;
  MakeCounterTable(s, "one");
  MakeCounterTable(s, "two");
  const std::string dir = s.Dir();
  std::vector<pid_t> copies;
  for (const char* table : {"one", "two"})
    copies.push_back(Start([&, table] {
      auto engine = MakeParadoxEngine(dir, {}, {});
      for (int round = 0; round < kRounds; ++round) MakeChange(*engine, Increment(table));
    }));
  for (pid_t pid : copies) EXPECT_EQ(ExitStatus(pid), 0);
  s.Reopen();
  EXPECT_EQ(s.Query("SELECT sum(N), sum(M = printf('%.300c', 'm') || N) FROM one"),
            std::vector<std::string>{"80|2"});
  EXPECT_EQ(s.Query("SELECT sum(N), sum(M = printf('%.300c', 'm') || N) FROM two"),
            std::vector<std::string>{"80|2"});
  EXPECT_EQ(CheckTable(s / "one.db"), std::vector<Text>{});
  EXPECT_EQ(CheckTable(s / "two.db"), std::vector<Text>{});
}

TEST(ParadoxWriteConcurrency, AReaderNeverSeesATableHalfMoved) {
  Session s;
  MakeCounterTable(s, "counter");
  const std::string dir = s.Dir();
  const pid_t writer = Start([&] {
    auto engine = MakeParadoxEngine(dir, {}, {});
    for (int round = 0; round < kRounds; ++round) MakeChange(*engine, Increment("counter"));
  });
  const pid_t reader = Start([&] {
    auto engine = MakeParadoxEngine(dir, {}, {});
    for (int round = 0; round < 400; ++round) {
      try {
        auto cursor = engine->OpenQuery(
            "SELECT count(*), sum(M = printf('%.300c', 'm') || N), min(N) = max(N) FROM counter "
            "WHERE K < 3",
            nullptr);
        std::vector<FieldValue> values;
        if (!cursor->Next(values)) _exit(3);
        if (values[0].integer != 2 || values[1].integer != 2 || values[2].integer != 1) {
          std::fprintf(stderr, "read %lld %lld %lld\n", static_cast<long long>(values[0].integer),
                       static_cast<long long>(values[1].integer), static_cast<long long>(values[2].integer));
          _exit(4);
        }
      } catch (const Exception& error) {
        if (!OtherCopyBusy(error.Message())) {
          std::fprintf(stderr, "%s\n", error.Message().c_str());
          _exit(2);
        }
      }
    }
  });
  EXPECT_EQ(ExitStatus(reader), 0);
  EXPECT_EQ(ExitStatus(writer), 0);
  EXPECT_EQ(CheckTable(s / "counter.db"), std::vector<Text>{});
}

}  // namespace
