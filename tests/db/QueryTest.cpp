// TQuery over the SQL engine and a fake catalog: types from declared column types, computed
// columns, display texts and widths, spooled walking, progress and failures.
#include <gtest/gtest.h>

#include <fstream>

#include "FakeCatalog.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/sqlite/SqliteEngine.h"
#include "useful/CodePage.h"
#include "useful/Format.h"

namespace {

const char* const kScript = R"sql(
CREATE TABLE "CUSTOMER.DB" (
  CustNo INTEGER LONG PRIMARY KEY, Name TEXT ALPHA(20), Qty INTEGER SHORT, Counter INTEGER AUTOINC,
  Active INTEGER LOGICAL, Price REAL NUMBER, Amount REAL MONEY, Rate REAL BCD(2), Since TEXT DATE,
  Opens TEXT TIME, LastCall TEXT TIMESTAMP, Created TEXT TIMESTAMP, Notes TEXT MEMO(10),
  Pic BLOB GRAPHIC(0), Raw BLOB BYTES(2), Fmt BLOB FMTMEMO(0), Ole BLOB OLE(0), Bin BLOB BINARY(0));
CREATE VIEW "CUSTOMER" AS SELECT * FROM "CUSTOMER.DB";
INSERT INTO "CUSTOMER.DB" VALUES (1221, 'Müller', 12, 5, 1, 12.5, 1234.5, 3.25, '1999-01-02',
  '22:30:00', '1999-01-02 22:30:00', '1999-01-02 00:00:00', 'Long text', x'0102', x'0AFF', x'41',
  x'42', x'43');
INSERT INTO "CUSTOMER.DB" (CustNo) VALUES (1300);
INSERT INTO "CUSTOMER.DB" (CustNo, Name, Active, Since) VALUES (1400, 'Abc', 0, '2001-03-04');
CREATE TABLE "BIG.DB" (Id INTEGER LONG, Label TEXT ALPHA(120));
CREATE VIEW "BIG" AS SELECT * FROM "BIG.DB";
)sql";

std::vector<CatalogTable> CatalogTables() {
  return {{"CUSTOMER.DB",
           "CUSTOMER",
           {{"CustNo", ftInteger, 0}, {"Name", ftString, 20}, {"Active", ftBoolean, 0}, {"Since", ftDate, 0}}},
          {"BIG.DB", "BIG", {{"Id", ftInteger, 0}, {"Label", ftString, 120}}}};
}

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemCodePage(CodePage::ForNumber(1252));
    LocaleSettings locale;
    locale.ShortDateFormat = "dd/mm/yyyy";
    locale.LongTimeFormat = "hh:nn:ss";
    locale.DecimalSeparator = ',';
    locale.ThousandSeparator = '.';
    locale.CurrencyString = "EUR";
    locale.CurrencyFormat = 3;
    SetLocale(locale);
    auto catalog = std::make_unique<FakeCatalog>(CatalogTables(), kScript);
    catalog_ = catalog.get();
    database_.SetDatabaseName("FAKE");
    database_.Open(MakeSqliteEngine(std::move(catalog), {"FAKE"}));
    query_.SetDatabaseName("FAKE");
  }

  void Open(const Text& sql) {
    query_.SetSQLText(sql);
    query_.Open();
  }

  Text FailureOf(const Text& sql) {
    try {
      Open(sql);
    } catch (const EDatabaseError& e) {
      EXPECT_FALSE(query_.Active());
      return e.Message();
    }
    return "no failure";
  }

  TSession session_{"/nonexistent/aliases.ini", "/nonexistent/demo"};
  TDatabase database_{session_};
  TQuery query_{session_};
  FakeCatalog* catalog_ = nullptr;
};

struct FieldCase {
  const char* column;
  TFieldType type;
  int32_t size;
  int32_t width;
  const char* displayText;
  const char* asString;
  double asFloat;
  const char* nullText;  // DisplayText of a null
};

const FieldCase kFields[] = {
    {"CustNo", ftInteger, 0, 10, "1221", "1221", 1221, ""},
    {"Name", ftString, 20, 20, "M\xFCller", "M\xFCller", 0, ""},
    {"Qty", ftSmallint, 0, 10, "12", "12", 12, ""},
    {"Counter", ftAutoInc, 0, 10, "5", "5", 5, ""},
    {"Active", ftBoolean, 0, 5, "True", "True", 1, ""},
    {"Price", ftFloat, 0, 10, "12,5", "12,5", 12.5, ""},
    {"Amount", ftCurrency, 0, 10, "1.234,50 EUR", "1234,5", 1234.5, ""},
    {"Rate", ftBCD, 2, 33, "3,25", "3,25", 3.25, ""},
    {"Since", ftDate, 0, 18, "02/01/1999", "02/01/1999", 36162, ""},
    {"Opens", ftTime, 0, 18, "22:30:00", "22:30:00", 0.9375, ""},
    {"LastCall", ftDateTime, 0, 18, "02/01/1999 22:30:00", "02/01/1999 22:30:00", 36162.9375, ""},
    {"Created", ftDateTime, 0, 18, "02/01/1999", "02/01/1999", 36162, ""},
    {"Notes", ftMemo, 10, 10, "(MEMO)", "Long text", 0, "(Memo)"},
    {"Pic", ftGraphic, 0, 10, "(GRAPHIC)", "\x01\x02", 0, "(Graphic)"},
    {"Raw", ftBytes, 2, 4, "0AFF", "0AFF", 0, ""},
    {"Fmt", ftFmtMemo, 0, 10, "(FMTMEMO)", "A", 0, "(FmtMemo)"},
    {"Ole", ftParadoxOle, 0, 10, "(OLE)", "B", 0, "(Ole)"},
    {"Bin", ftBlob, 0, 10, "(BLOB)", "C", 0, "(Blob)"},
};

TEST_F(QueryTest, TypesWidthsAndTextsFollowTheDeclaredColumnTypes) {
  Open("SELECT * FROM customer WHERE CustNo < 1400 ORDER BY CustNo");
  ASSERT_EQ(query_.RecordCount(), 2);
  ASSERT_EQ(query_.FieldCount(), 18);
  for (int32_t i = 0; i < query_.FieldCount(); ++i) {
    const FieldCase& c = kFields[i];
    SCOPED_TRACE(c.column);
    const TField& f = query_.Fields(i);
    EXPECT_EQ(f.DisplayName(), c.column);
    EXPECT_EQ(f.DataType(), c.type) << FieldTypeName(f.DataType());
    EXPECT_EQ(f.Size(), c.size);
    EXPECT_EQ(f.DisplayWidth(), c.width);
    EXPECT_EQ(f.DisplayText(), c.displayText);
    EXPECT_EQ(f.AsString(), c.asString);
    if (c.type != ftBytes && c.type != ftMemo && c.type < ftBlob && c.type != ftString) {
      EXPECT_DOUBLE_EQ(f.AsFloat(), c.asFloat);
    }
  }
  query_.Next();  // the row of nulls
  ASSERT_FALSE(query_.Eof());
  for (int32_t i = 1; i < query_.FieldCount(); ++i) {
    const FieldCase& c = kFields[i];
    SCOPED_TRACE(c.column);
    const TField& f = query_.Fields(i);
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.DisplayText(), c.nullText);
    EXPECT_EQ(f.AsString(), "");
    EXPECT_EQ(f.AsFloat(), 0);
  }
  query_.Next();
  EXPECT_TRUE(query_.Eof());
}

TEST_F(QueryTest, ComputedColumnsAreTypedFromTheirValues) {
  Open("SELECT COUNT(*) AS N, SUM(Qty) * 1.5 AS Half, MAX(Name || '!') AS Shout, MAX(Since) AS Latest, "
       "CAST(MIN(Since) AS DATE) AS First, NULL AS Nada, EXTRACT(YEAR FROM MAX(Since)) AS Y, "
       "MAX(CAST(LastCall AS TIMESTAMP)) AS Stamp, MIN(Opens) AS Early FROM customer");
  ASSERT_EQ(query_.RecordCount(), 1);
  struct Expected {
    TFieldType type;
    int32_t size;
    const char* text;
  } const expected[] = {{ftInteger, 0, "3"},          {ftFloat, 0, "18"},
                        {ftString, 7, "M\xFCller!"},  {ftDate, 0, "04/03/2001"},
                        {ftDate, 0, "02/01/1999"},    {ftString, 4, ""},
                        {ftInteger, 0, "2001"},       {ftDateTime, 0, "02/01/1999 22:30:00"},
                        {ftTime, 0, "22:30:00"}};
  ASSERT_EQ(query_.FieldCount(), 9);
  for (int32_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(query_.Fields(i).DisplayName());
    EXPECT_EQ(query_.Fields(i).DataType(), expected[i].type) << FieldTypeName(query_.Fields(i).DataType());
    EXPECT_EQ(query_.Fields(i).Size(), expected[i].size);
    EXPECT_EQ(query_.Fields(i).DisplayText(), expected[i].text);
  }
  EXPECT_DOUBLE_EQ(query_.Fields(3).AsFloat(), 36954);  // 4 March 2001
}

TEST_F(QueryTest, OldDialectAndCodePageTextRunEndToEnd) {
  // Query text in the system code page, quoted strings and logicals of the old dialect.
  Open("SELECT UPPER(Name), LOWER('\xC0\xC9'), \"x\" FROM \"customer.db\" c\r\n"
       "WHERE c.Name = \"M\xFCller\" AND Active = 'T' AND Since = '1/2/1999'");
  ASSERT_EQ(query_.RecordCount(), 1);
  EXPECT_EQ(query_.Fields(0).AsString(), "M\xDCLLER");
  EXPECT_EQ(query_.Fields(1).AsString(), "\xE0\xE9");
  EXPECT_EQ(query_.Fields(2).AsString(), "x");
  Open("SELECT CustNo FROM CUSTOMER.DB WHERE Active = FALSE OR Name = NULL ORDER BY CustNo DESCENDING");
  ASSERT_EQ(query_.RecordCount(), 2);
  EXPECT_EQ(query_.Fields(0).AsString(), "1400");
  query_.Next();
  EXPECT_EQ(query_.Fields(0).AsString(), "1300");
}

TEST_F(QueryTest, OldDialectFunctionsGiveTheirValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", "bcd"},
      {"SUBSTRING('abcdef' FROM 5)", "ef"},
      {"TRIM(LEADING '0' FROM '0070')", "70"},
      {"TRIM(TRAILING FROM '  x  ')", "  x"},
      {"TRIM(BOTH '*' FROM '**x*')", "x"},
      {"EXTRACT(MONTH FROM '1999-01-02 22:30:00')", "1"},
      {"EXTRACT(HOUR FROM '22:30:00')", "22"},
      {"EXTRACT(DAY FROM CAST('2/29/2000' AS DATE))", "29"},
      {"CAST('1/2/1999' AS DATE)", "02/01/1999"},
      {"CAST('10:30 PM' AS TIME)", "22:30:00"},
      {"CAST('1999-01-02' AS TIMESTAMP)", "02/01/1999"},
      {"CAST('t' AS BOOLEAN)", "1"},
      {"CAST(0.0 AS BOOLEAN)", "0"},
      {"CAST(12345 AS CHAR(3))", "123"},
      {"CAST('M\xFCller' AS VARCHAR(2))", "M\xFC"},
      {"UPPER('stra\xDF" "e \xFF')", "STRA\xDF" "E \x9F"},
      {"LOWER('\xC9T\xC9 \xC6')", "\xE9t\xE9 \xE6"},
  };
  for (const auto& [expression, expected] : cases) {
    SCOPED_TRACE(expression);
    Open(Text("SELECT ") + expression);
    EXPECT_EQ(query_.Fields(0).DisplayText(), expected);
  }
  EXPECT_EQ(FailureOf("SELECT CAST('abc' AS DATE)"), "Cannot convert 'abc' to DATE");
  EXPECT_EQ(FailureOf("SELECT EXTRACT(WEEK FROM '1999-01-02')"),
            "EXTRACT cannot take WEEK; it takes YEAR, MONTH, DAY, HOUR, MINUTE or SECOND");
}

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST_F(QueryTest, LargeResultsAreSpooledAndWalkedAgain) {
  query_.SetSQLText(
      "INSERT INTO \"BIG.DB\" WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
      "WHERE x < 200000) SELECT x, printf('%0120d', x) FROM c");
  query_.ExecSQL();
  const long before = ResidentKilobytes();
  Open("SELECT Id, Label FROM big ORDER BY Id");
  // 24 MB of labels went to the temporary file, not to memory.
  EXPECT_LT(ResidentKilobytes() - before, 12 * 1024);
  ASSERT_EQ(query_.RecordCount(), 200000);
  for (int pass = 0; pass < 2; ++pass) {
    query_.First();
    int64_t count = 0, sum = 0;
    for (; !query_.Eof(); query_.Next()) {
      ++count;
      sum += static_cast<int64_t>(query_.Fields(0).AsFloat());
      if (count == 123456) {
        EXPECT_EQ(query_.Fields(1).AsString(), Text(114, '0') + "123456");
      }
    }
    EXPECT_EQ(count, 200000);
    EXPECT_EQ(sum, 200000LL * 200001 / 2);
  }
  EXPECT_LT(ResidentKilobytes() - before, 12 * 1024);
}

TEST_F(QueryTest, ValuesLargerThanTheSpoolBufferComeBackWhole) {
  Open("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4) "
       "SELECT x, printf('%.*c', 1500000 * (x % 2) + 10, 'a') || x AS Long FROM c");
  ASSERT_EQ(query_.RecordCount(), 4);
  EXPECT_EQ(query_.Fields(1).Size(), 1500011);
  for (int pass = 0; pass < 2; ++pass) {
    int row = 0;
    for (query_.First(); !query_.Eof(); query_.Next()) {
      ++row;
      const Text value = query_.Fields(1).AsString();
      EXPECT_EQ(value.size(), (row % 2 ? 1500010u : 10u) + 1);
      EXPECT_EQ(value.back(), '0' + row);
      EXPECT_EQ(query_.Fields(0).AsString(), std::to_string(row));
    }
    EXPECT_EQ(row, 4);
  }
}

TEST_F(QueryTest, EmptyResultIsAtItsEndAtOnce) {
  Open("SELECT Name FROM customer WHERE CustNo = 0");
  EXPECT_TRUE(query_.Active());
  EXPECT_EQ(query_.RecordCount(), 0);
  EXPECT_TRUE(query_.Eof());
  EXPECT_EQ(query_.Fields(0).DisplayName(), "Name");
  EXPECT_EQ(query_.Fields(0).DisplayText(), "");
}

class StopAfter : public ProgressHook {
 public:
  explicit StopAfter(int pulses) : left_(pulses) {}
  void Pulse() override {
    ++pulses;
    if (--left_ == 0) throw EAbort("Stopped");
  }
  int pulses = 0;

 private:
  int left_;
};

TEST_F(QueryTest, ProgressHookIsPulsedAndStopsARunningStatement) {
  StopAfter stop(3);
  query_.SetProgressHook(&stop);
  query_.SetSQLText("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c");
  EXPECT_THROW(query_.Open(), EAbort);
  EXPECT_EQ(stop.pulses, 3);
  EXPECT_FALSE(query_.Active());
  // The connection is usable afterwards.
  query_.SetProgressHook(nullptr);
  Open("SELECT COUNT(*) FROM customer");
  EXPECT_EQ(query_.Fields(0).AsString(), "3");
}

TEST_F(QueryTest, EngineErrorsCarryTheEngineMessage) {
  EXPECT_EQ(FailureOf("SELECT nosuch FROM customer"), "no such column: nosuch");
  EXPECT_EQ(FailureOf("SELECT * FROM nosuch"), "no such table: nosuch");
  // A message that quotes "||" stays readable between the "|" line breaks of a message box.
  const Text message = FailureOf("SELECT || FROM customer");
  EXPECT_EQ(message.find('|'), Text::npos) << message;
  EXPECT_NE(message.find("syntax error"), Text::npos) << message;
  EXPECT_NE(FailureOf("SELECT * FROM t WHERE a > ALL (SELECT 1)").find("line 1, column 27"), Text::npos);
}

TEST_F(QueryTest, ExecSqlRunsAllStatementsOrNone) {
  query_.SetSQLText("UPDATE CUSTOMER.DB SET Qty = 99 WHERE CustNo = 1221");
  query_.ExecSQL();
  query_.SetSQLText(
      "UPDATE \"CUSTOMER.DB\" SET Qty = 1 WHERE CustNo = 1221;\r\n"
      "INSERT INTO \"CUSTOMER.DB\" (CustNo) VALUES (1300)");
  EXPECT_THROW(query_.ExecSQL(), EDatabaseError);
  Open("SELECT Qty FROM customer WHERE CustNo = 1221");
  EXPECT_EQ(query_.Fields(0).AsString(), "99");
}

TEST_F(QueryTest, EveryStatementSeesAFreshCatalog) {
  const int before = catalog_->refreshes;
  Open("SELECT 1");
  query_.SetSQLText("UPDATE \"customer.db\" SET Qty = 1 WHERE 0");
  query_.ExecSQL();
  EXPECT_EQ(catalog_->refreshes, before + 2);
}

TEST_F(QueryTest, StatementWithoutRowsThroughOpenRunsAndIsEmpty) {
  Open("UPDATE CUSTOMER.DB SET Qty = (SELECT MAX(Qty) + 1 FROM customer) WHERE CustNo = 1300");
  EXPECT_EQ(query_.RecordCount(), 0);
  Open("SELECT Qty FROM customer WHERE CustNo = 1300");
  EXPECT_EQ(query_.Fields(0).AsString(), "13");
}

TEST_F(QueryTest, TablesAreDescribedByPath) {
  TTable table(session_);
  table.SetDatabaseName("FAKE");
  table.SetTableName("/data/fake/CUSTOMER.DB");
  table.Open();
  ASSERT_TRUE(table.Active());
  ASSERT_EQ(table.FieldCount(), 4);
  EXPECT_EQ(table.FieldDefs()[1].Name, "Name");
  EXPECT_EQ(table.FieldDefs()[1].Size, 20);
  table.UpdateIndexDefs();
  ASSERT_EQ(table.IndexDefs().size(), 1u);
  EXPECT_EQ(table.IndexDefs()[0].Fields, "CustNo");

  table.SetTableName("/data/fake/GONE.DB");
  try {
    table.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("/data/fake/GONE.DB"), Text::npos);
  }
  EXPECT_FALSE(table.Active());
}

}  // namespace
