#include "db/sqlite/LocalSql.h"

#include <gtest/gtest.h>

#include "useful/Errors.h"

namespace {

std::vector<CatalogTable> Tables() {
  return {
      {"CUSTOMER.DB",
       "CUSTOMER",
       {{"CustNo", ftInteger, 0},
        {"Company", ftString, 30},
        {"Active", ftBoolean, 0},
        {"Since", ftDate, 0},
        {"LastCall", ftDateTime, 0},
        {"Opens", ftTime, 0},
        {"Cust No", ftString, 5}}},
      {"orders.db", "orders", {{"OrderNo", ftInteger, 0}, {"CustNo", ftInteger, 0}, {"Paid", ftBoolean, 0}}},
      {"MÜLLER.DB", "MÜLLER", {{"Name", ftString, 10}}},
  };
}

struct Case {
  const char* name;
  const char* sql;
  const char* expected;
};

class RewriteTest : public ::testing::TestWithParam<Case> {
 protected:
  static Text Rewrite(const Text& sql) {
    static const std::vector<CatalogTable> tables = Tables();
    static const std::vector<std::pair<Text, Text>> failed = {
        {"BROKEN.DB", "Table /data/sales/BROKEN.DB is damaged: bad header"}};
    LocalSqlContext context;
    context.tables = &tables;
    context.failedTables = &failed;
    context.directory = "/data/sales";
    context.aliases = {"SALES"};
    return RewriteLocalSql(sql, context);
  }
};

TEST_P(RewriteTest, GivesSqliteText) { EXPECT_EQ(Rewrite(GetParam().sql), GetParam().expected); }

const Case kCases[] = {
    // What SQLite already reads the same way passes unchanged, comments and quotes included.
    {"PlainSelect", "SELECT CustNo, Company FROM customer WHERE CustNo > 10 ORDER BY 2",
     "SELECT CustNo, Company FROM customer WHERE CustNo > 10 ORDER BY 2"},
    {"Comments", "SELECT a -- \"not a string\"\r\nFROM t /* FROM \"x\" */",
     "SELECT a -- \"not a string\"\r\nFROM t /* FROM \"x\" */"},
    {"SingleQuotes", "SELECT * FROM t WHERE Name = 'O''Brien \"x\"'",
     "SELECT * FROM t WHERE Name = 'O''Brien \"x\"'"},
    {"JoinsAndUnion",
     "SELECT c.Company FROM customer c LEFT OUTER JOIN orders o ON c.CustNo = o.CustNo "
     "UNION ALL SELECT Company FROM \"customer.db\"",
     "SELECT c.Company FROM customer c LEFT OUTER JOIN orders o ON c.CustNo = o.CustNo "
     "UNION ALL SELECT Company FROM \"customer.db\""},

    // Double-quoted texts: strings unless they name something.
    {"DoubleQuotedString", "SELECT * FROM customer WHERE Company = \"Unisco\"",
     "SELECT * FROM customer WHERE Company = 'Unisco'"},
    {"DoubleQuotedWithApostrophe", "SELECT \"It's\" FROM t", "SELECT 'It''s' FROM t"},
    {"DateCodeStaysString", "SELECT * FROM orders WHERE Day >  \"eYB\" ",
     "SELECT * FROM orders WHERE Day >  'eYB' "},
    {"QualifiedNames", "SELECT c.\"Cust No\", \"orders.db\".OrderNo FROM \"customer.db\" c, \"orders.db\"",
     "SELECT c.\"Cust No\", \"orders.db\".OrderNo FROM \"customer.db\" c, \"orders.db\""},
    {"QuotedCorrelation", "SELECT x.Company FROM customer \"x\" WHERE x.Company = \"A\"",
     "SELECT x.Company FROM customer \"x\" WHERE x.Company = 'A'"},
    {"ResultAlias", "SELECT Company AS \"Firm name\" FROM customer ORDER BY \"Firm name\"",
     "SELECT Company AS \"Firm name\" FROM customer ORDER BY \"Firm name\""},
    {"ResultAliasWithoutAs",
     "SELECT DISTINCT Company \"Firm name\", CustNo + 1 \"Next\", Company LIKE \"A%\", CASE WHEN Active THEN "
     "\"yes\" ELSE \"no\" END \"Answer\", TRIM(LEADING \"0\" FROM Company) FROM customer ORDER BY \"Firm name\", \"Next\"",
     "SELECT DISTINCT Company \"Firm name\", CustNo + 1 \"Next\", Company LIKE 'A%', CASE WHEN Active THEN "
     "'yes' ELSE 'no' END \"Answer\", ltrim(Company, '0') FROM customer ORDER BY \"Firm name\", \"Next\""},
    {"SortAndGroupColumns",
     "SELECT \"Cust No\" FROM customer GROUP BY \"Cust No\" ORDER BY \"company\" DESCENDING, "
     "Company || \"Cust No\", \"Nosuch\"",
     "SELECT 'Cust No' FROM customer GROUP BY \"Cust No\" ORDER BY \"company\" DESC, "
     "Company || 'Cust No', 'Nosuch'"},
    {"InsertColumns", "INSERT INTO \"orders.db\" (\"OrderNo\", CustNo) VALUES (1, \"x\")",
     "INSERT INTO \"orders.db\" (\"OrderNo\", CustNo) VALUES (1, 'x')"},
    {"UpdateAssignments", "UPDATE customer SET \"Cust No\" = \"A1\", Company = NULL WHERE Company = NULL",
     "UPDATE customer SET \"Cust No\" = 'A1', Company = NULL WHERE Company IS NULL"},

    // Table names in every form.
    {"UnquotedFileName", "SELECT * FROM CUSTOMER.DB, orders.DB o",
     "SELECT * FROM \"CUSTOMER.DB\", \"orders.DB\" o"},
    {"QuotedAlias", "SELECT * FROM \":SALES:customer.db\" c", "SELECT * FROM \"customer.db\" c"},
    {"UnquotedAlias", "SELECT * FROM :sales:customer, :SALES:orders.db",
     "SELECT * FROM \"customer\", \"orders.db\""},
    {"AliasQualifier", "SELECT \":SALES:orders.db\".OrderNo FROM \":SALES:orders.db\"",
     "SELECT \"orders.db\".OrderNo FROM \"orders.db\""},
    {"PathInside", "SELECT * FROM \"/data/sales/orders.db\" JOIN \"/data/./sales/../sales/CUSTOMER.DB\" c ON 1",
     "SELECT * FROM \"orders.db\" JOIN \"CUSTOMER.DB\" c ON 1"},
    {"SingleQuotedTable", "DELETE FROM 'orders.db' WHERE OrderNo = 1",
     "DELETE FROM \"orders.db\" WHERE OrderNo = 1"},
    {"NonAsciiCase", "SELECT Name FROM \"müller.db\"", "SELECT Name FROM \"MÜLLER.DB\" AS \"müller.db\""},
    {"SubqueryTables", "SELECT * FROM customer WHERE CustNo IN (SELECT CustNo FROM ORDERS.DB)",
     "SELECT * FROM customer WHERE CustNo IN (SELECT CustNo FROM \"ORDERS.DB\")"},
    {"ParenthesisedJoin", "SELECT * FROM (CUSTOMER.DB c JOIN orders.db o ON c.CustNo = o.CustNo)",
     "SELECT * FROM (\"CUSTOMER.DB\" c JOIN \"orders.db\" o ON c.CustNo = o.CustNo)"},
    {"UnknownTableLeftToSqlite", "SELECT * FROM nosuch", "SELECT * FROM nosuch"},

    // Functions with keywords among their arguments.
    {"Substring", "SELECT SUBSTRING(Company FROM 2 FOR 3), SUBSTRING(Company FROM 4) FROM customer",
     "SELECT substr(Company , 2 , 3), substr(Company , 4) FROM customer"},
    {"TrimForms",
     "SELECT TRIM(BOTH ' ' FROM Company), TRIM(LEADING '0' FROM \"007\"), TRIM(TRAILING FROM a), "
     "TRIM(a) FROM t",
     "SELECT trim(Company, ' '), ltrim('007', '0'), rtrim(a), TRIM(a) FROM t"},
    {"Extract", "SELECT EXTRACT(year FROM Since) FROM customer WHERE EXTRACT(MONTH FROM Since) = 2",
     "SELECT EXTRACT('YEAR', Since) FROM customer WHERE EXTRACT('MONTH', Since) = 2"},
    {"Casts",
     "SELECT CAST(Since AS DATE), CAST(\"10:30\" AS TIME), CAST(x AS TIMESTAMP), CAST(x AS BOOLEAN), "
     "CAST(CustNo AS CHAR(5)), CAST(x AS VARCHAR(12)), CAST(x AS INTEGER) FROM customer",
     "SELECT CastAsDate(Since), CastAsTime('10:30'), CastAsTimestamp(x), CastAsBoolean(x), "
     "CastAsChar(CustNo, 5), CastAsChar(x, 12), CAST(x AS INTEGER) FROM customer"},
    {"NestedFunctions", "SELECT CAST(SUBSTRING(TRIM(BOTH FROM Company) FROM 1 FOR 4) AS CHAR(2)) FROM customer",
     "SELECT CastAsChar(substr(trim(Company) , 1 , 4), 2) FROM customer"},

    // Conditions.
    {"NullComparisons", "SELECT * FROM t WHERE a = NULL OR b <> NULL OR c != NULL",
     "SELECT * FROM t WHERE a IS NULL OR b IS NOT NULL OR c IS NOT NULL"},
    {"NullOnTheLeft", "SELECT * FROM t WHERE NULL = a OR NULL <> b OR a IS NULL",
     "SELECT * FROM t WHERE NULL IS a OR NULL IS NOT b OR a IS NULL"},
    {"OrderWords", "SELECT * FROM t ORDER BY a DESCENDING, b ascending", "SELECT * FROM t ORDER BY a DESC, b ASC"},
    {"Logicals",
     "SELECT * FROM customer c, orders o WHERE Active = 'T' AND o.Paid <> \"false\" AND 'F' = c.Active "
     "AND Company = 'T'",
     "SELECT * FROM customer c, orders o WHERE Active = 1 AND o.Paid <> 0 AND 0 = c.Active "
     "AND Company = 'T'"},
    {"Dates",
     "SELECT * FROM customer WHERE Since >= '1/2/1999' AND LastCall < \"12/31/98 10:30 PM\" AND "
     "Opens = '9:05 AM' AND Since BETWEEN '1/1/2000' AND '2/29/2000' AND Since NOT IN ('3/4/05', '1999-01-01')",
     "SELECT * FROM customer WHERE Since >= '1999-01-02' AND LastCall < '1998-12-31 22:30:00' AND "
     "Opens = '09:05:00' AND Since BETWEEN '2000-01-01' AND '2000-02-29' AND Since NOT IN ('2005-03-04', "
     "'1999-01-01')"},
    {"WrittenValues",
     "INSERT INTO customer (Since, Active, Company) VALUES ('1/2/1999', 'T', 'T'), ('3/4/2005', \"F\", '1/2/1999');"
     "INSERT INTO orders VALUES (1, 2, 'TRUE'); UPDATE customer SET Since = '12/31/1999', Active = 'F'",
     "INSERT INTO customer (Since, Active, Company) VALUES ('1999-01-02', 1, 'T'), ('2005-03-04', 0, '1/2/1999');"
     "INSERT INTO orders VALUES (1, 2, 1); UPDATE customer SET Since = '1999-12-31', Active = 0"},
    {"DatesBesideMinMaxAndCast",
     "SELECT CustNo FROM customer c GROUP BY CustNo HAVING MIN(c.Since) > '6/1/2019' AND "
     "'1/2/1999' <= max(Since) AND CAST(LastCall AS DATE) = '1/2/2024' AND MAX(Company) > '1/2/1999' "
     "AND 'x' || MAX(Since) = '1/2/1999'",
     "SELECT CustNo FROM customer c GROUP BY CustNo HAVING MIN(c.Since) > '2019-06-01' AND "
     "'1999-01-02' <= max(Since) AND CastAsDate(LastCall) = '2024-01-02' AND MAX(Company) > '1/2/1999' "
     "AND 'x' || MAX(Since) = '1/2/1999'"},
    {"NumbersBesideExtract",
     "SELECT * FROM customer WHERE EXTRACT(YEAR FROM Since) = '2019' AND \" 12 \" = EXTRACT(MONTH FROM Since) "
     "AND CustNo IN ('-7', '1.5', 'x') AND Company = '12'",
     "SELECT * FROM customer WHERE EXTRACT('YEAR', Since) = 2019 AND 12 = EXTRACT('MONTH', Since) "
     "AND CustNo IN ('-7', '1.5', 'x') AND Company = '12'"},
    {"NumbersBesideAggregates",
     "SELECT CustNo FROM orders GROUP BY CustNo HAVING COUNT(*) > '60' AND SUM(OrderNo) < \"78000.5\" "
     "AND MAX(OrderNo) >= '9000' AND AVG(OrderNo) <> '1,5' AND MIN(CustNo) = '1e3'",
     "SELECT CustNo FROM orders GROUP BY CustNo HAVING COUNT(*) > 60 AND SUM(OrderNo) < 78000.5 "
     "AND MAX(OrderNo) >= 9000 AND AVG(OrderNo) <> '1,5' AND MIN(CustNo) = '1e3'"},
    {"DateLiteralBesideText", "SELECT * FROM customer WHERE Company = '1/2/1999'",
     "SELECT * FROM customer WHERE Company = '1/2/1999'"},
    {"SeveralStatements", "UPDATE orders SET Paid = 'T' WHERE Paid = 'F'; SELECT \"a\" FROM customer;",
     "UPDATE orders SET Paid = 1 WHERE Paid = 0; SELECT 'a' FROM customer;"},
};

INSTANTIATE_TEST_SUITE_P(LocalSql, RewriteTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Failure {
  const char* name;
  const char* sql;
  const char* message;  // a part of the message
};

class RewriteFailureTest : public ::testing::TestWithParam<Failure> {};

TEST_P(RewriteFailureTest, NamesTheConstructAndWhere) {
  try {
    const std::vector<CatalogTable> tables = Tables();
    const std::vector<std::pair<Text, Text>> failed = {{"BROKEN.DB", "BROKEN.DB is damaged: bad header"}};
    LocalSqlContext context;
    context.tables = &tables;
    context.failedTables = &failed;
    context.directory = "/data/sales";
    context.aliases = {"SALES"};
    RewriteLocalSql(GetParam().sql, context);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(GetParam().message), Text::npos) << e.Message();
  }
}

const Failure kFailures[] = {
    {"OtherAlias", "SELECT * FROM \":WORK:customer.db\"", "The alias WORK is not the open database; a query can use only the tables of its own database "
     "(line 1, column 15)"},
    {"OtherDirectory", "SELECT *\r\nFROM \"C:\\DATA\\PARTS.DB\"",
     "C:\\DATA\\PARTS.DB is outside the open database directory /data/sales (line 2, column 6)"},
    {"UnreadableTable", "SELECT * FROM broken", "BROKEN.DB is damaged: bad header"},
    {"AllSubquery", "SELECT * FROM t WHERE a > ALL (SELECT b FROM u)",
     "Comparisons with ALL (subquery) are not supported; write them with EXISTS, IN, MIN or MAX (line 1, column 27)"},
    {"AnySubquery", "SELECT * FROM t WHERE a = any(SELECT b FROM u)", "ANY (subquery)"},
    {"CreateTable", "  CREATE TABLE \"x.db\" (a CHAR(3))", "CREATE TABLE statements are not supported"},
    {"DropAfterSelect", "SELECT 1; DROP INDEX x", "DROP INDEX statements are not supported"},
    {"OpenString", "SELECT 'abc", "A string left open at line 1, column 8"},
    {"OpenQuote", "SELECT \"abc", "A quoted text left open"},
};

INSTANTIATE_TEST_SUITE_P(LocalSql, RewriteFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
