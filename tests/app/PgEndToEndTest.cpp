// queries-cli against a PostgreSQL server that the tests start (PgServerTest.h): a stored query
// of the alias's own library with a prompt and a date, the table tree and the structure dump,
// changes, and what a server adds to go wrong (a wrong host, a refused login, a statement the
// server rejects, a connection dropped in the middle of a report). Each test keeps to a schema
// of its own, which its alias names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ScriptedDialogs.h"
#include "app/QueryRunner.h"
#include "CliProcess.h"
#include "app/ReportPane.h"
#include "app/Workspace.h"
#include "db/PgServerTest.h"
#include "useful/TinyDate.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const std::string Rule(106, '-');

Lines LinesOf(const std::string& text) {
  Lines lines;
  SplitPaneLines(text, lines);
  return lines;
}

struct CliResult {
  int exit = -1;
  std::string out;
  std::string err;
};

class PgEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(CliProgram())) << CliProgram() << " is missing: build queries-cli";
    dir_ = FreshTestFolder("queries-pg-e2e-");
    fs::create_directories(dir_ / "data");
  }
  void TearDown() override {
    if (own_ != nullptr) PQfinish(own_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A fresh schema of the test's own, made by `sql` (run with the schema first in the search
  // path), and the alias file: [PG] is the test database over TCP limited to that schema, with
  // `extra` lines; `more` adds sections.
  void Setup(const PgTestServer& server, const std::string& schema, const std::string& sql,
             const std::vector<Text>& extra = {}, const std::string& more = "") {
    schema_ = schema;
    PgTestExec(Own(server), "DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema +
                                "; SET search_path = " + schema + "; " + sql + "; RESET search_path");
    std::ofstream aliases(dir_ / "aliases.ini");
    aliases << "[PG]\n";
    std::vector<Text> params = server.AliasParams(extra);
    params.push_back("SCHEMA=" + schema);
    for (const Text& line : params) aliases << line << "\n";
    aliases << more;
  }

  // The query library of a server alias, where the workspace keeps it.
  void Library(const std::string& alias, const std::string& entries) {
    const fs::path folder = dir_ / "data" / "queries" / "servers" / alias;
    fs::create_directories(folder);
    std::ofstream(folder / "queries.zv", std::ios::binary) << entries;
  }

  PGconn* Own(const PgTestServer& server) {
    if (own_ == nullptr) own_ = server.Connect();
    return own_;
  }
  // The first value of the first row, or the server's error.
  std::string Scalar(const PgTestServer& server, const std::string& sql) {
    PGresult* result = PQexec(Own(server), sql.c_str());
    std::string value = PQresultStatus(result) != PGRES_TUPLES_OK ? PQresultErrorMessage(result)
                        : PQntuples(result) > 0                    ? PQgetvalue(result, 0, 0)
                                                                   : "";
    PQclear(result);
    return value;
  }

  // Starts the program with standard input from /dev/null (no terminal: nothing is asked), the
  // test's alias file, data and temporary folders, no password from the environment but
  // `env` ("NAME=value").
  pid_t Start(const Lines& args, const Lines& env = {}) {
    std::vector<std::string> vars = EnvironmentWithout(
        {"PG", "QUERIES_ALIASES=", "TMPDIR=", "XDG_DATA_HOME=", "LC_", "LANG="});
    vars.push_back("QUERIES_ALIASES=" + (dir_ / "aliases.ini").string());
    vars.push_back("TMPDIR=" + (dir_ / "tmp").string());
    vars.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    vars.push_back("PGPASSFILE=" + (dir_ / "no-pgpass").string());
    vars.push_back("LC_ALL=C.UTF-8");
    vars.insert(vars.end(), env.begin(), env.end());
    const pid_t pid = StartCli(args, vars, (dir_ / "stdout").string(), (dir_ / "stderr").string());
    EXPECT_GT(pid, 0) << "cannot start " << CliProgram();
    return pid;
  }
  CliResult Wait(pid_t pid) {
    CliResult result;
    result.exit = WaitForCli(pid);
    result.out = ReadAll(dir_ / "stdout");
    result.err = ReadAll(dir_ / "stderr");
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a temporary file was left behind";
    return result;
  }
  CliResult Run(const Lines& args, const Lines& env = {}) { return Wait(Start(args, env)); }

  // Ends the server session of the program once it has run a statement for `afterMs`: the
  // session is found by the application name its alias gives. False when it never showed.
  bool TerminateWhenBusy(const PgTestServer& server, const std::string& application, int afterMs) {
    const std::string find = "SELECT pid FROM pg_stat_activity WHERE application_name = '" + application +
                             "' AND state = 'active'";
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
    std::string pid;
    while ((pid = Scalar(server, find)).empty() && Clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pid.empty()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    return Scalar(server, "SELECT pg_terminate_backend(" + pid + ")") == "t";
  }

  fs::path dir_;
  std::string schema_;

 private:
  PGconn* own_ = nullptr;
};

// The report without its first line, which holds the time of the run.
Lines ReportBody(const std::string& report, const std::string& alias) {
  Lines lines = LinesOf(report);
  EXPECT_FALSE(lines.empty());
  if (!lines.empty()) {
    EXPECT_EQ(lines[0].rfind("SQL from " + alias + "    ", 0), 0u) << lines[0];
    lines.erase(lines.begin());
  }
  return lines;
}

std::string Literal(const TinyDate& code) { return "'" + code + "'"; }

// A stored query runs as on a directory of tables: the library lives in the alias's folder, a
// prompt inside braces asks for a date, whose code reaches the server as a string (28 Feb 1999
// is "eY\", which only a literal without escapes keeps), and the report prints a
// three-character column as dates unless "!" keeps it as stored.
TEST_F(PgEndToEnd, RunsAStoredQueryWithAPromptAndADate) {
  PG_TEST_SERVER(server);
  const TinyDate since = EncodeTinyDate(1999, 2, 28);
  ASSERT_EQ(since, "eY\\");
  Setup(*server, "e2e_run",
        "CREATE TABLE orders (id serial PRIMARY KEY, customer varchar(20) NOT NULL, city varchar(20),"
        " shipped char(3));"
        "INSERT INTO orders (customer, city, shipped) VALUES"
        " ('Ann', 'Paris', " + Literal(EncodeTinyDate(1999, 2, 2)) + "),"
        " ('Bob', 'Paris', " + Literal(EncodeTinyDate(1999, 3, 1)) + "),"
        " ('Cy', 'Rome', " + Literal(EncodeTinyDate(2001, 5, 5)) + "),"
        " ('Eve', 'Paris', " + Literal(since) + "),"
        " ('Di', 'Paris', " + Literal(EncodeTinyDate(2001, 12, 31)) + ")");
  Library("PG",
          "Shipped since|SELECT id, customer, shipped, shipped AS !kept|FROM orders"
          "|WHERE city = '[City]' AND shipped >= {[Since when]}|ORDER BY id|\r\n");

  const CliResult run = Run({"-a", "PG", "run", "shipped SINCE", "-p", "City=Paris", "-p", "Since when=28 Feb 1999"});
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "3\n");
  EXPECT_EQ(ReportBody(run.out, "PG"),
            (Lines{Rule,
                   "QUERY TITLE :Shipped since",
                   "QUERY TEXT  :SELECT id, customer, shipped, shipped AS !kept",
                   "             FROM orders",
                   "             WHERE city = '[City]' AND shipped >= {[Since when]}",
                   "             ORDER BY id",
                   Rule,
                   "SQL USED    :SELECT id, customer, shipped, shipped AS kept",
                   "FROM orders",
                   "WHERE city = 'Paris' AND shipped >=  \"eY\\\" ",
                   "ORDER BY id",
                   "",
                   Rule,
                   "id        |customer            |shipped |kep|",
                   "--        |--------            |------- |---|",
                   "2         |Bob                 |01 03 99|eYa|",
                   "4         |Eve                 |28 02 99|eY\\|",
                   "5         |Di                  |31 12 01|en_|"}));
}

// The tree and the dump of a small schema, line by line: a serial key is a counter, NOT NULL is
// required, a three-character text a day; indexes with their options.
TEST_F(PgEndToEnd, TreeAndDumpOfASmallSchema) {
  PG_TEST_SERVER(server);
  Setup(*server, "e2e_tree",
        "CREATE TABLE customer (id serial PRIMARY KEY, name varchar(30) NOT NULL, since varchar(3),"
        " notes text, balance numeric(10,2), visits integer);"
        "CREATE UNIQUE INDEX byname ON customer (name DESC);"
        "CREATE TABLE areas (code char(3) NOT NULL, area varchar(40));"
        "CREATE INDEX bycode ON areas (code)");

  const CliResult tree = Run({"-a", "PG", "tree"});
  ASSERT_EQ(tree.exit, 0) << tree.err;
  EXPECT_EQ(tree.err, "");
  EXPECT_EQ(tree.out,
            "AREAS\n  code\n    Day[string(3)]\n  area\n    String(40)\n"
            "CUSTOMER\n  id\n    Auto-inc counter\n  name\n    String(30)\n  since\n    Day[string(3)]\n"
            "  notes\n    Text memo\n  balance\n    BCD\n  visits\n    32-bit int\n");

  const fs::path file = dir_ / "structure.txt";
  const CliResult dump = Run({"-a", "PG", "dump", "-o", file.string()});
  ASSERT_EQ(dump.exit, 0) << dump.err;
  EXPECT_EQ(dump.out, "");
  const std::string text = ReadAll(file);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  Lines lines = LinesOf(text);
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[3].rfind("DATE      : ", 0), 0u) << lines[3];
  lines.erase(lines.begin() + 3);
  const std::string headerRule(66, '-'), tableRule(61, '-');
  EXPECT_EQ(lines, (Lines{"DATABASE STRUCTURE FOR PARADOX TABLES",
                          headerRule,
                          "DIRECTORY : PG",
                          headerRule,
                          "",
                          "TABLE: AREAS         areas",
                          tableRule,
                          "FIELDS",
                          "    code                 Character/string          3 Required  ",
                          "    area                 Character/string         40 Optional  ",
                          "INDEXES",
                          "    bycode               code()",
                          "",
                          "TABLE: CUSTOMER         customer",
                          tableRule,
                          "FIELDS",
                          "    id                   Auto-inc counter            Automatic  ",
                          "    name                 Character/string         30 Required  ",
                          "    since                Character/string          3 Optional  ",
                          "    notes                Text memo                 0 Optional  ",
                          "    balance              BCD                       2 Optional  ",
                          "    visits               32-bit int                  Optional  ",
                          "INDEXES",
                          "    customer_pkey        id(Pri.,Unq.)",
                          "    byname               name(Unq.,Desc.)"}));
}

// A change runs with --yes and says OK; one the server refuses part way changes nothing.
TEST_F(PgEndToEnd, ChangesAreAllOrNothing) {
  PG_TEST_SERVER(server);
  Setup(*server, "e2e_change",
        "CREATE TABLE accounts (id int PRIMARY KEY, balance int); INSERT INTO accounts VALUES (1, 100), (2, 100)");
  const std::string balances = "SELECT string_agg(balance::text, ',' ORDER BY id) FROM e2e_change.accounts";

  const CliResult change = Run({"-a", "PG", "--yes", "sql", "UPDATE accounts SET balance = balance - 10 WHERE id = 1"});
  EXPECT_EQ(change.exit, 0) << change.err;
  EXPECT_EQ(change.err, "OK\n");
  EXPECT_EQ(change.out, "");
  EXPECT_EQ(Scalar(*server, balances), "90,100");

  const CliResult failed = Run({"-a", "PG", "--yes", "sql",
                                "UPDATE accounts SET balance = 0 WHERE id = 1;\n"
                                "UPDATE accounts SET balance = balance / 0 WHERE id = 2"});
  EXPECT_EQ(failed.exit, 1);
  EXPECT_EQ(failed.err,
            "SQL CODE FAILED\n(division by zero)\nUPDATE accounts SET balance = 0 WHERE id = 1;\n"
            "UPDATE accounts SET balance = balance / 0 WHERE id = 2\nERROR\n");
  EXPECT_EQ(Scalar(*server, balances), "90,100");
}

struct Failure {
  const char* name;
  const char* alias;
  Lines args;                // after -a ALIAS
  const char* password;      // PGPASSWORD: null for none, "" for the right one
  std::vector<const char*> says;  // parts of standard error, in order
};
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class PgEndToEndFails : public PgEndToEnd, public ::testing::WithParamInterface<Failure> {};

// Every failure ends the run with status 1 and a message that says what went wrong, and writes
// no report; a password never shows.
TEST_P(PgEndToEndFails, WithAClearMessage) {
  PG_TEST_SERVER(server);
  const Failure& f = GetParam();
  Setup(*server, "e2e_fail", "CREATE TABLE t (a int); INSERT INTO t VALUES (1)", {},
        "[ELSEWHERE]\nDRIVER=POSTGRESQL\nHOST=127.0.0.2\nPORT=" + server->port + "\nDATABASE=" +
            server->database + "\n[LOGIN]\nDRIVER=POSTGRESQL\nHOST=" + server->host + "\nPORT=" + server->port +
            "\nDATABASE=" + server->database + "\nUSER=" + server->passwordUser + "\n");
  Lines args{"-a", f.alias};
  args.insert(args.end(), f.args.begin(), f.args.end());
  Lines env;
  if (f.password != nullptr) env.push_back("PGPASSWORD=" + (*f.password ? std::string(f.password) : server->password));

  const CliResult run = Run(args, env);
  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_EQ(run.out, "");
  size_t at = 0;
  for (const char* part : f.says) {
    at = run.err.find(part, at);
    EXPECT_NE(at, std::string::npos) << "\"" << part << "\" in:\n" << run.err;
    if (at == std::string::npos) break;
  }
  EXPECT_EQ(run.err.find(server->password), std::string::npos);
  EXPECT_EQ(run.err.find("FATAL"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    PgEndToEnd, PgEndToEndFails,
    ::testing::Values(
        Failure{"WrongHost", "ELSEWHERE", {"sql", "SELECT 1"}, nullptr,
                {"Cannot connect to the database of the alias ELSEWHERE:\n", "127.0.0.2", "Connection refused"}},
        Failure{"WrongPassword", "LOGIN", {"tree"}, "not-the-password",
                {"Cannot connect to the database of the alias LOGIN:\n",
                 "password authentication failed for user \"queries_pw\""}},
        Failure{"NoPassword", "LOGIN", {"sql", "SELECT 1"}, nullptr,
                {"The database server of the alias LOGIN wants a password for the user queries_pw, and none was "
                 "given"}},
        Failure{"RightPasswordNoRights", "LOGIN", {"sql", "SELECT a FROM e2e_fail.t"}, "",
                {"SQL CODE FAILED\n(permission denied for schema e2e_fail)\n", "NONE!\n"}},
        Failure{"RejectedStatement", "PG", {"sql", "SELECT * FROM nosuch"}, nullptr,
                {"SQL CODE FAILED\n(relation \"nosuch\" does not exist)\nSELECT * FROM nosuch\nNONE!\n"}}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// The connection dropped while the rows of a report stream in: the run fails saying so and writes
// no report, not even part of one; dropped in the middle of a change, nothing is changed.
TEST_F(PgEndToEnd, ADroppedConnectionLeavesNothingHalfDone) {
  PG_TEST_SERVER(server);
  Setup(*server, "e2e_drop", "CREATE TABLE ledger (id int, amount int); INSERT INTO ledger VALUES (1, 5), (2, 5)",
        {"APPLICATION_NAME=e2e-drop"});
  const fs::path file = dir_ / "report.txt";

  // The first 2,000 rows come at once, then one every 10 ms: the cut falls among the rows.
  pid_t pid = Start({"-a", "PG", "-o", file.string(), "sql",
                     "SELECT g, repeat('x', 50) AS pad FROM generate_series(1, 100000) g\n"
                     "WHERE g <= 2000 OR pg_sleep(0.01) IS NOT NULL"});
  EXPECT_TRUE(TerminateWhenBusy(*server, "e2e-drop", 500));
  CliResult run = Wait(pid);
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(run.err.rfind("SQL CODE FAILED\n(The connection to the database server was lost while the rows were read", 0),
            0u)
      << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - 6), "NONE!\n");

  pid = Start({"-a", "PG", "--yes", "sql",
               "UPDATE ledger SET amount = 0 WHERE id = 1;\nUPDATE ledger SET amount = 0 WHERE pg_sleep(20) IS NOT NULL"});
  EXPECT_TRUE(TerminateWhenBusy(*server, "e2e-drop", 300));
  run = Wait(pid);
  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.err.find("The connection to the database server was lost while the statement ran"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - 6), "ERROR\n");
  EXPECT_EQ(Scalar(*server, "SELECT sum(amount) FROM e2e_drop.ledger"), "10");
}

// The window keeps its session for hours: one the server ended meanwhile (a restart, an
// administrator) is made again by the next run instead of failing it.
TEST_F(PgEndToEnd, ASessionEndedWhileIdleIsMadeAgain) {
  PG_TEST_SERVER(server);
  Setup(*server, "e2e_idle", "CREATE TABLE t (a int); INSERT INTO t VALUES (7)", {"APPLICATION_NAME=e2e-idle"});
  ScriptedDialogs dialogs;
  Workspace work(dialogs, (dir_ / "aliases.ini").string(), (dir_ / "demo").string());
  work.OpenDatabase("PG");
  work.Q().SetDatabaseName("PG");
  const auto run = [&] { return RunQuery({"SELECT a FROM t"}, work.Q(), dialogs, work.laquery, work.lacount); };
  ASSERT_EQ(run(), RunOutcome::Records) << dialogs.Texts("NoteBox").at(0);
  EXPECT_EQ(Scalar(*server, "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = 'e2e-idle'"),
            "1");
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(10);
  while (Scalar(*server, "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'e2e-idle'") != "0" &&
         Clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  ASSERT_EQ(run(), RunOutcome::Records) << dialogs.Texts("NoteBox").at(0);
  EXPECT_EQ(work.lacount, "1");
  EXPECT_EQ(work.Q().Fields(0).AsString(), "7");
  EXPECT_EQ(dialogs.Boxes(), std::vector<Text>{});
}

}  // namespace
