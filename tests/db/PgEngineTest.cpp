// The PostgreSQL engine against a real server that the tests start (PgServerTest.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>

#include "PgServerTest.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/pg/PgEngine.h"
#include "useful/Calendar.h"
#include "useful/Errors.h"

namespace {

using Rows = std::vector<std::vector<FieldValue>>;
using Clock = std::chrono::steady_clock;

std::unique_ptr<Engine> Open(const PgTestServer& server, std::vector<Text> extra = {},
                             const TSession::LoginPrompt& prompt = nullptr) {
  return MakePostgresEngine("TESTPG", server.AliasParams(std::move(extra)), prompt);
}

Rows ReadAll(ResultCursor& cursor) {
  Rows rows;
  std::vector<FieldValue> row;
  while (cursor.Next(row)) rows.push_back(row);
  return rows;
}

Rows Query(Engine& engine, const Text& sql) { return ReadAll(*engine.OpenQuery(sql, nullptr)); }

// The message of the EDatabaseError that `run` raises; empty when it raises none.
Text ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return Text();
}

// Runs `action` from the progress hook once `afterMs` have passed.
class PulseAfter : public ProgressHook {
 public:
  PulseAfter(int afterMs, std::function<void()> action) : afterMs_(afterMs), action_(std::move(action)) {}
  void Pulse() override {
    ++pulses;
    if (!done_ && Clock::now() - start_ > std::chrono::milliseconds(afterMs_)) {
      done_ = true;
      action_();
    }
  }
  int pulses = 0;

 private:
  Clock::time_point start_ = Clock::now();
  int afterMs_;
  std::function<void()> action_;
  bool done_ = false;
};

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class PgEngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (own_ != nullptr) PQfinish(own_);
  }
  // The test's own connection, for setting up and looking behind the engine's back.
  PGconn* Own(const PgTestServer& server) {
    if (own_ == nullptr) own_ = server.Connect();
    return own_;
  }
  Text Scalar(const PgTestServer& server, const std::string& sql) {
    PGresult* result = PQexec(Own(server), sql.c_str());
    Text value = PQresultStatus(result) == PGRES_TUPLES_OK ? PQgetvalue(result, 0, 0) : PQresultErrorMessage(result);
    PQclear(result);
    return value;
  }

 private:
  PGconn* own_ = nullptr;
};

TEST_F(PgEngineTest, ConnectsByAliasParameters) {
  PG_TEST_SERVER(server);
  for (const std::vector<Text>& extra :
       {std::vector<Text>{}, std::vector<Text>{"HOST=" + server->socket, "CONNECT_TIMEOUT=5", "LANGDRIVER=ignored"},
        std::vector<Text>{"Host=" + server->socket, "USER NAME=" + server->user}}) {
    SCOPED_TRACE(extra.empty() ? "tcp" : extra[0]);
    std::unique_ptr<Engine> engine = Open(*server, extra);
    const Rows rows = Query(*engine, "SELECT current_user, current_database()");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].bytes, server->user);
    EXPECT_EQ(rows[0][1].bytes, server->database);
  }
}

TEST_F(PgEngineTest, ConnectionFailuresSayWhy) {
  PG_TEST_SERVER(server);
  struct Case {
    std::vector<Text> extra;
    const char* says;
  };
  const Case cases[] = {
      {{"HOST=127.0.0.2"}, "Connection refused"},
      {{"PORT=1"}, "Connection refused"},
      {{"DATABASE=nosuchdb"}, "database \"nosuchdb\" does not exist"},
      {{"USER=nosuchrole"}, "role \"nosuchrole\" does not exist"},
      {{"PASSWORD=secret"}, "Passwords are not kept in the alias file"},
      {{"SCHEMA=nosuchschema"}, "The schema nosuchschema of the alias TESTPG does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra[0]);
    const Text message = ErrorOf([&] { Open(*server, c.extra); });
    EXPECT_NE(message.find(c.says), Text::npos) << message;
    EXPECT_EQ(message.find('\n'), Text::npos) << message;
    EXPECT_EQ(message.find("FATAL"), Text::npos) << message;
    EXPECT_EQ(message.find("secret"), Text::npos) << message;
  }
  EXPECT_NE(ErrorOf([&] { Open(*server, {"HOST=127.0.0.2"}); }).find("Cannot connect to the database of the alias TESTPG:|"),
            Text::npos);
}

TEST_F(PgEngineTest, AsksForAPasswordTheEnvironmentDoesNotGive) {
  PG_TEST_SERVER(server);
  ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
  ::unsetenv("PGPASSWORD");
  const std::vector<Text> login = {"USER=" + server->passwordUser};
  int asked = 0;
  Text answer;
  const TSession::LoginPrompt prompt = [&](const Text& alias, Text& user, Text& password) {
    ++asked;
    EXPECT_EQ(alias, "TESTPG");
    EXPECT_EQ(user, server->passwordUser);
    password = answer;
    return !answer.empty();
  };

  answer = server->password;
  std::unique_ptr<Engine> engine = Open(*server, login, prompt);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Query(*engine, "SELECT current_user")[0][0].bytes, server->passwordUser);

  answer = "wrong-password";
  Text message = ErrorOf([&] { Open(*server, login, prompt); });
  EXPECT_NE(message.find("password authentication failed for user \"queries_pw\""), Text::npos) << message;
  EXPECT_EQ(message.find("wrong-password"), Text::npos);
  EXPECT_EQ(asked, 2);

  answer.clear();  // the user cancels
  EXPECT_NE(ErrorOf([&] { Open(*server, login, prompt); }).find("was cancelled"), Text::npos);
  message = ErrorOf([&] { Open(*server, login, nullptr); });
  EXPECT_NE(message.find("wants a password for the user queries_pw"), Text::npos) << message;

  ::setenv("PGPASSWORD", server->password.c_str(), 1);  // libpq's own ways need no prompt
  asked = 0;
  EXPECT_NO_THROW(Open(*server, login, prompt));
  EXPECT_EQ(asked, 0);
  ::unsetenv("PGPASSWORD");
  ::unsetenv("PGPASSFILE");
}

TEST_F(PgEngineTest, MapsTypesAndValues) {
  PG_TEST_SERVER(server);
  PgTestExec(Own(*server),
             "DROP TABLE IF EXISTS typed;"
             "CREATE TABLE typed (id serial PRIMARY KEY, code char(3), name varchar(20), note text,"
             " small smallint, num integer, big bigint, r real, d double precision, amount numeric(10,2),"
             " cash money, flag boolean, day date, at time, stamp timestamp, stamptz timestamptz, raw bytea);"
             "INSERT INTO typed (code, name, note, small, num, big, r, d, amount, cash, flag, day, at, stamp,"
             " stamptz, raw) VALUES ('eYB', 'Caf\xC3\xA9 \xE2\x82\xAC', 'a longer text', -12, 123456,"
             " 9007199254740993, 1.5, 2.25, 12345.67, -1234.56, true, '1999-01-02', '13:45:30.5',"
             " '1899-12-29 06:00:00', '2020-06-01 12:00:00+00', '\\x00ff41');"
             "INSERT INTO typed DEFAULT VALUES");
  const char* savedTz = std::getenv("TZ");
  const std::string oldTz = savedTz != nullptr ? savedTz : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();

  std::unique_ptr<Engine> engine = Open(*server);
  auto cursor = engine->OpenQuery(
      "SELECT code, name, note, small, num, big, r, d, amount, cash, flag, day, at, stamp, stamptz, raw\r\n"
      "FROM typed ORDER BY id",
      nullptr);
  struct Expected {
    const char* name;
    TFieldType type;
    int32_t size;
  };
  const Expected columns[] = {
      {"code", ftString, 3},   {"name", ftString, 20}, {"note", ftMemo, 0},       {"small", ftSmallint, 0},
      {"num", ftInteger, 0},   {"big", ftLargeint, 0}, {"r", ftFloat, 0},         {"d", ftFloat, 0},
      {"amount", ftBCD, 2},    {"cash", ftCurrency, 0}, {"flag", ftBoolean, 0},   {"day", ftDate, 0},
      {"at", ftTime, 0},       {"stamp", ftDateTime, 0}, {"stamptz", ftDateTime, 0}, {"raw", ftBlob, 0},
  };
  ASSERT_EQ(cursor->Columns().size(), std::size(columns));
  for (size_t i = 0; i < std::size(columns); ++i) {
    SCOPED_TRACE(columns[i].name);
    EXPECT_EQ(cursor->Columns()[i].Name, columns[i].name);
    EXPECT_EQ(FieldTypeName(cursor->Columns()[i].DataType), std::string(FieldTypeName(columns[i].type)));
    EXPECT_EQ(cursor->Columns()[i].Size, columns[i].size);
  }
  const Rows rows = ReadAll(*cursor);
  ::setenv("TZ", oldTz.c_str(), 1);
  if (savedTz == nullptr) ::unsetenv("TZ");
  ::tzset();

  ASSERT_EQ(rows.size(), 2u);
  const std::vector<FieldValue>& v = rows[0];
  EXPECT_EQ(v[0].bytes, "eYB");
  EXPECT_EQ(v[1].bytes, "Caf\xE9 \x80");  // Windows-1252
  EXPECT_EQ(v[2].bytes, "a longer text");
  EXPECT_EQ(v[3].integer, -12);
  EXPECT_EQ(v[4].integer, 123456);
  EXPECT_EQ(v[5].integer, 9007199254740993);  // past the doubles' exact integers
  EXPECT_EQ(v[6].number, 1.5);
  EXPECT_EQ(v[7].number, 2.25);
  EXPECT_DOUBLE_EQ(v[8].number, 12345.67);
  EXPECT_DOUBLE_EQ(v[9].number, -1234.56);
  EXPECT_EQ(v[10].integer, 1);
  EXPECT_EQ(v[11].number, EncodeDate(1999, 1, 2));
  EXPECT_DOUBLE_EQ(v[12].number, (13 * 3600 + 45 * 60 + 30.5) / 86400);
  EXPECT_DOUBLE_EQ(v[13].number, -1.25);                              // 29 December 1899, 6:00
  EXPECT_DOUBLE_EQ(v[14].number, EncodeDate(2020, 6, 1) + 14.0 / 24);  // noon UTC in summer CET
  EXPECT_EQ(v[15].bytes, Text("\x00\xff\x41", 3));
  for (size_t i = 0; i < rows[1].size(); ++i) EXPECT_TRUE(rows[1][i].IsNull()) << columns[i].name;

  // Computed columns: text is measured by TQuery, COUNT(*) is a bigint; a date the calendar
  // cannot hold stays text.
  cursor = engine->OpenQuery("SELECT 'x' || code AS joined, count(*) OVER () AS n, 'infinity'::date AS never FROM typed", nullptr);
  EXPECT_EQ(cursor->Columns()[0].DataType, ftString);
  EXPECT_EQ(cursor->Columns()[0].Size, 0);
  EXPECT_EQ(cursor->Columns()[1].DataType, ftLargeint);
  const Rows computed = ReadAll(*cursor);
  EXPECT_EQ(computed[0][1].integer, 2);
  EXPECT_EQ(computed[0][2].bytes, "infinity");
}

TEST_F(PgEngineTest, DoubleQuotedDateCodesAreStrings) {
  PG_TEST_SERVER(server);
  PgTestExec(Own(*server),
             "DROP TABLE IF EXISTS visits; CREATE TABLE visits (\"Guest Name\" varchar(20), since char(3));"
             "INSERT INTO visits VALUES ('Ann', 'eYB'), ('Bob', 'eYC'), ('Cy', 'fAA'), ('Di', 'e@\\')");
  std::unique_ptr<Engine> engine = Open(*server);
  // As query preparation writes a date: the code in double quotes between blanks.
  const Rows rows = Query(*engine,
                          "SELECT \"Guest Name\", v.since FROM visits v\r\nWHERE since >= \"eYC\" \r\n"
                          "AND \"Guest Name\" <> \"Ann\" ORDER BY \"Guest Name\"\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].bytes, "Bob");
  EXPECT_EQ(rows[1][1].bytes, "fAA");

  EXPECT_EQ(Query(*engine, "SELECT \"Guest Name\" FROM visits WHERE since = \"e@\\\"").at(0)[0].bytes, "Di");
  engine->ExecSQL("UPDATE visits SET since = \"eZZ\" WHERE \"Guest Name\" = \"Cy\"", nullptr);
  EXPECT_EQ(Scalar(*server, "SELECT since FROM visits WHERE \"Guest Name\" = 'Cy'"), "eZZ");
}

TEST_F(PgEngineTest, StreamsALargeResultInBoundedMemory) {
  PG_TEST_SERVER(server);
  std::unique_ptr<Engine> engine = Open(*server);
  const long before = ResidentKilobytes();
  // 100,000 rows of some 300 bytes: some 30 MB if the result were held whole.
  auto cursor = engine->OpenQuery("SELECT g, repeat('x', 300) AS filler FROM generate_series(1, 100000) g", nullptr);
  std::vector<FieldValue> row;
  int64_t count = 0, sum = 0;
  long highest = before;
  while (cursor->Next(row)) {
    ++count;
    sum += row[0].integer;
    if (count % 10000 == 0) highest = std::max(highest, ResidentKilobytes());
  }
  EXPECT_EQ(count, 100000);
  EXPECT_EQ(sum, 5000050000);
  EXPECT_LT(highest - before, 8 * 1024) << "kilobytes grown while streaming";

  // Rows that a change returns (RETURNING, or TABLE t, which holds no SELECT) are dropped as they
  // come, not gathered first.
  struct Highest : ProgressHook {
    long kilobytes = 0;
    void Pulse() override { kilobytes = std::max(kilobytes, ResidentKilobytes()); }
  } watch;
  const long beforeChange = ResidentKilobytes();
  watch.kilobytes = beforeChange;
  engine->ExecSQL("SELECT g, repeat('x', 300) AS filler FROM generate_series(1, 300000) g", &watch);
  EXPECT_LT(watch.kilobytes - beforeChange, 8 * 1024) << "kilobytes grown while a change returned rows";
}

TEST_F(PgEngineTest, StopCancelsOnTheServerAndKeepsTheConnection) {
  PG_TEST_SERVER(server);
  PgTestExec(Own(*server), "DROP TABLE IF EXISTS stops; CREATE TABLE stops (n int)");
  std::unique_ptr<Engine> engine = Open(*server);
  const auto stop = [] { throw EAbort("Stopped"); };

  PulseAfter waiting(200, stop);
  Clock::time_point start = Clock::now();
  EXPECT_THROW(engine->OpenQuery("SELECT pg_sleep(30)", &waiting), EAbort);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));

  PulseAfter changing(200, stop);
  start = Clock::now();
  EXPECT_THROW(engine->ExecSQL("INSERT INTO stops VALUES (1); SELECT pg_sleep(30)", &changing), EAbort);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Scalar(*server, "SELECT count(*) FROM stops"), "0");

  // Stopped between rows (TQuery's own pulse) by dropping the cursor.
  auto cursor = engine->OpenQuery("SELECT g FROM generate_series(1, 1000000) g", nullptr);
  std::vector<FieldValue> row;
  ASSERT_TRUE(cursor->Next(row));
  cursor.reset();

  EXPECT_EQ(Query(*engine, "SELECT 41 + 1")[0][0].integer, 42);
  EXPECT_EQ(Scalar(*server, "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE '%pg_sleep(30)%'"
                            " AND pid <> pg_backend_pid()"),
            "0");
}

TEST_F(PgEngineTest, ChangesAreAllOrNothing) {
  PG_TEST_SERVER(server);
  PgTestExec(Own(*server),
             "DROP TABLE IF EXISTS accounts; CREATE TABLE accounts (id int PRIMARY KEY, balance int);"
             "INSERT INTO accounts VALUES (1, 100), (2, 100)");
  std::unique_ptr<Engine> engine = Open(*server);
  const Text message = ErrorOf([&] {
    engine->ExecSQL("UPDATE accounts SET balance = balance - 10 WHERE id = 1;\r\n"
                    "UPDATE accounts SET balance = balance / 0 WHERE id = 2\r\n",
                    nullptr);
  });
  EXPECT_EQ(message, "division by zero");
  EXPECT_EQ(Scalar(*server, "SELECT sum(balance) FROM accounts"), "200");

  engine->ExecSQL("UPDATE accounts SET balance = balance - 10 WHERE id = 1; UPDATE accounts SET balance = balance + 10 WHERE id = 2",
                  nullptr);
  EXPECT_EQ(Scalar(*server, "SELECT string_agg(balance::text, ',' ORDER BY id) FROM accounts"), "90,110");

  // The server's message, with its detail.
  EXPECT_EQ(ErrorOf([&] { engine->ExecSQL("INSERT INTO accounts VALUES (1, 0)", nullptr); }),
            "duplicate key value violates unique constraint \"accounts_pkey\"|Key (id)=(1) already exists.");
  // A statement that cannot run inside a transaction block runs on its own.
  EXPECT_NO_THROW(engine->ExecSQL("VACUUM accounts", nullptr));

  // Any text holding "select" is opened as a query: rows come from the statement that returns
  // them, and the text runs as one transaction.
  Rows rows = Query(*engine, "UPDATE accounts SET balance = 0 WHERE id = 1; SELECT balance FROM accounts ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].integer, 0);
  EXPECT_EQ(Scalar(*server, "SELECT balance FROM accounts WHERE id = 1"), "0");
  EXPECT_TRUE(Query(*engine, "UPDATE accounts SET balance = 5 WHERE id IN (SELECT id FROM accounts)").empty());
  EXPECT_EQ(Scalar(*server, "SELECT sum(balance) FROM accounts"), "10");
  EXPECT_NE(ErrorOf([&] { Query(*engine, "UPDATE accounts SET balance = 7; SELECT 1 / 0"); }).find("division by zero"),
            Text::npos);
  EXPECT_EQ(Scalar(*server, "SELECT sum(balance) FROM accounts"), "10");
}

TEST_F(PgEngineTest, ALostConnectionSaysSoAndChangesNothing) {
  PG_TEST_SERVER(server);
  PgTestExec(Own(*server),
             "DROP TABLE IF EXISTS ledger; CREATE TABLE ledger (id int, amount int);"
             "INSERT INTO ledger VALUES (1, 5), (2, 5)");
  std::unique_ptr<Engine> engine = Open(*server);
  const std::string pid = std::to_string(Query(*engine, "SELECT pg_backend_pid()")[0][0].integer);
  const auto terminate = [&] { Scalar(*server, "SELECT pg_terminate_backend(" + pid + ")"); };

  // In the middle of reading the rows of a report.
  auto cursor = engine->OpenQuery(
      "SELECT g, repeat('x', 2000) FROM generate_series(1, 100000) g WHERE pg_sleep(0.002) IS NOT NULL", nullptr);
  std::vector<FieldValue> row;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(cursor->Next(row));
  terminate();
  Text message = ErrorOf([&] {
    for (int i = 0; i < 100000 && cursor->Next(row); ++i) {
    }
  });
  EXPECT_NE(message.find("The connection to the database server was lost while the rows were read"), Text::npos) << message;
  cursor.reset();

  // The next statement connects again; one cut off in the middle leaves nothing half-done.
  const std::string pid2 = std::to_string(Query(*engine, "SELECT pg_backend_pid()")[0][0].integer);
  EXPECT_NE(pid2, pid);
  PulseAfter cut(300, [&] { Scalar(*server, "SELECT pg_terminate_backend(" + pid2 + ")"); });
  message = ErrorOf([&] {
    engine->ExecSQL("UPDATE ledger SET amount = 0 WHERE id = 1; UPDATE ledger SET amount = 0 WHERE pg_sleep(10) IS NOT NULL",
                    &cut);
  });
  EXPECT_NE(message.find("The connection to the database server was lost while the statement ran"), Text::npos) << message;
  EXPECT_EQ(Scalar(*server, "SELECT sum(amount) FROM ledger"), "10");
  EXPECT_EQ(Query(*engine, "SELECT sum(amount) FROM ledger")[0][0].integer, 10);
}

TEST_F(PgEngineTest, DescribesTablesAndTheirIndexes) {
  PG_TEST_SERVER(server);
  PgTestExec(Own(*server),
             "DROP SCHEMA IF EXISTS other CASCADE; DROP VIEW IF EXISTS custview; DROP TABLE IF EXISTS custs;"
             "CREATE TABLE custs (id serial PRIMARY KEY, \"Cust No\" integer NOT NULL, name varchar(30),"
             " since char(3), notes text, ident bigint GENERATED ALWAYS AS IDENTITY, price numeric(8,3),"
             " paid money, seen timestamptz, \"Last Name\" varchar(20), tag bpchar);"
             "CREATE UNIQUE INDEX byname ON custs (name DESC);"
             "CREATE INDEX bycase ON custs (lower(name));"
             "CREATE INDEX mixed ON custs (since, \"Cust No\" DESC) INCLUDE (notes);"
             "CREATE INDEX expr ON custs ((id + 1));"
             "CREATE INDEX partfold ON custs (lower(name), id);"
             "CREATE INDEX byfold ON custs (upper(\"Last Name\"));"
             "CREATE VIEW custview AS SELECT id, name FROM custs;"
             "CREATE SCHEMA other; CREATE TABLE other.hidden (a int NOT NULL)");
  std::unique_ptr<Engine> engine = Open(*server);

  const std::vector<Text> tables = engine->ListTables();
  EXPECT_NE(std::find(tables.begin(), tables.end(), "custs"), tables.end());
  EXPECT_NE(std::find(tables.begin(), tables.end(), "custview"), tables.end());
  EXPECT_EQ(std::find(tables.begin(), tables.end(), "hidden"), tables.end());

  const TableDefinition custs = engine->DescribeTable("custs");
  struct Field {
    const char* name;
    TFieldType type;
    int32_t size;
    bool required;
  };
  const Field fields[] = {
      {"id", ftAutoInc, 0, true},     {"Cust No", ftInteger, 0, true}, {"name", ftString, 30, false},
      {"since", ftString, 3, false},  {"notes", ftMemo, 0, false},     {"ident", ftAutoInc, 0, true},
      {"price", ftBCD, 3, false},     {"paid", ftCurrency, 0, false},  {"seen", ftDateTime, 0, false},
      {"Last Name", ftString, 20, false}, {"tag", ftMemo, 0, false},  // bpchar without a length has none
  };
  ASSERT_EQ(custs.Fields.size(), std::size(fields));
  for (size_t i = 0; i < std::size(fields); ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_EQ(custs.Fields[i].Name, fields[i].name);
    EXPECT_EQ(FieldTypeName(custs.Fields[i].DataType), std::string(FieldTypeName(fields[i].type)));
    EXPECT_EQ(custs.Fields[i].Size, fields[i].size);
    EXPECT_EQ(custs.Fields[i].Required, fields[i].required);
  }
  struct Index {
    const char* name;
    const char* fields;
    TIndexOptions options;
  };
  const Index indexes[] = {
      {"custs_pkey", "id", ixPrimary | ixUnique},
      {"bycase", "name", ixExpression | ixCaseInsensitive},
      {"byfold", "Last Name", ixExpression | ixCaseInsensitive},  // upper("Last Name"::text)
      {"byname", "name", ixUnique | ixDescending},
      {"expr", "(id + 1)", ixExpression},
      {"mixed", "since;Cust No DESC", 0},
      {"partfold", "lower(name::text);id", ixExpression},  // only some keys folded: case counts
  };
  ASSERT_EQ(custs.Indexes.size(), std::size(indexes));
  for (size_t i = 0; i < std::size(indexes); ++i) {
    SCOPED_TRACE(indexes[i].name);
    EXPECT_EQ(custs.Indexes[i].Name, indexes[i].name);
    EXPECT_EQ(custs.Indexes[i].Fields, indexes[i].fields);
    EXPECT_EQ(custs.Indexes[i].Options, indexes[i].options);
  }

  // A domain over a domain is described by the type under both, with the NOT NULL of either.
  PgTestExec(Own(*server),
             "DROP TABLE IF EXISTS coded; DROP DOMAIN IF EXISTS code2; DROP DOMAIN IF EXISTS code1;"
             "CREATE DOMAIN code1 AS char(3) NOT NULL; CREATE DOMAIN code2 AS code1; CREATE TABLE coded (since code2)");
  const TFieldDef since = engine->DescribeTable("coded").Fields.at(0);
  EXPECT_EQ(since.DataType, ftString);
  EXPECT_EQ(since.Size, 3);
  EXPECT_TRUE(since.Required);

  EXPECT_EQ(engine->DescribeTable("custview").Fields.size(), 2u);
  EXPECT_EQ(engine->DescribeTable("other.hidden").Fields.at(0).Name, "a");
  EXPECT_NE(ErrorOf([&] { engine->DescribeTable("nosuchtable"); }).find("nosuchtable"), Text::npos);

  std::unique_ptr<Engine> other = Open(*server, {"SCHEMA=other"});
  EXPECT_EQ(other->ListTables(), std::vector<Text>{"hidden"});
  EXPECT_TRUE(other->DescribeTable("hidden").Fields.at(0).Required);
  EXPECT_EQ(Query(*other, "SELECT count(*) FROM hidden")[0][0].integer, 0);  // searched first
}

// The whole way a report takes: an alias of the alias file, the session, the query that spools
// and types the rows, the table that reads definitions.
TEST_F(PgEngineTest, RunsThroughTheSessionQueryAndTable) {
  PG_TEST_SERVER(server);
  PgTestExec(Own(*server),
             "DROP TABLE IF EXISTS orders; CREATE TABLE orders (id serial PRIMARY KEY, since char(3), item text);"
             "INSERT INTO orders (since, item) SELECT 'eYB', 'item ' || g FROM generate_series(1, 2500) g");
  const std::string aliasFile = server->dir + "/aliases.ini";
  {
    std::ofstream out(aliasFile);
    out << "[SERVER]\nDRIVER=POSTGRESQL\n";
    for (const Text& line : server->AliasParams()) out << line << "\n";
  }
  TSession session(aliasFile, server->dir + "/demo");
  TQuery query(session);
  query.SetDatabaseName("SERVER");
  query.SetSQLText("SELECT since, item, upper(item) AS shout, count(*) OVER () AS n\r\nFROM orders\r\n"
                   "WHERE since = \"eYB\" ORDER BY id\r\n");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 2500);
  EXPECT_EQ(query.Fields(0).DataType(), ftString);
  EXPECT_EQ(query.Fields(0).Size(), 3);                // printed as dates by the report
  EXPECT_EQ(query.Fields(1).DataType(), ftMemo);
  EXPECT_EQ(query.Fields(2).DataType(), ftString);
  EXPECT_EQ(query.Fields(2).Size(), 9);                // measured: "ITEM 2500"
  EXPECT_EQ(query.Fields(3).DisplayText(), "2500");
  EXPECT_EQ(query.Fields(1).AsString(), "item 1");

  query.SetSQLText("UPDATE orders SET since = \"eYC\" WHERE id = 1");
  query.ExecSQL();
  EXPECT_EQ(Scalar(*server, "SELECT since FROM orders WHERE id = 1"), "eYC");

  TTable table(session);
  table.SetDatabaseName("SERVER");
  table.SetTableName("orders");
  table.Open();
  ASSERT_EQ(table.FieldCount(), 3);
  EXPECT_EQ(table.FieldDefs()[0].DataType, ftAutoInc);
  table.UpdateIndexDefs();
  ASSERT_EQ(table.IndexDefs().size(), 1u);
  EXPECT_EQ(table.IndexDefs()[0].Options, ixPrimary | ixUnique);
}

}  // namespace
