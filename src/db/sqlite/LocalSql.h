#pragma once
// The old Local SQL dialect of the stored queries, rewritten into SQL that SQLite runs with the
// same meaning over the catalog's virtual tables. The rewriting works on tokens, so strings and
// comments are never touched by mistake, and it changes only what SQLite would reject or read
// differently:
//
//   - Table names in every form the old engine took: customer, "customer.db", CUSTOMER.DB
//     unquoted, ":ALIAS:customer.db", :ALIAS:customer, and a path to a file in the open
//     directory. An alias other than the open database's, or a path elsewhere, is an error.
//   - A double-quoted text is a string unless it stands where a table goes, qualifies a name
//     ("orders.db".Qty) or is qualified (c."Cust No"), names a column of an INSERT column list or
//     the target of an UPDATE assignment, names a result column (Company "Firm", with or
//     without AS), or repeats such an "alias" in ORDER BY / GROUP BY. The old dialect demanded
//     a table reference before a double-quoted field name; query preparation writes date codes
//     as " "eYB" ", which must stay strings.
//   - SUBSTRING(x FROM n FOR m), TRIM(BOTH|LEADING|TRAILING c FROM x), EXTRACT(part FROM d),
//     CAST(x AS DATE|TIME|TIMESTAMP|BOOLEAN|CHAR(n)|VARCHAR(n)) become calls SQLite knows or
//     that the engine registers (EXTRACT, CastAsDate, CastAsTime, CastAsTimestamp,
//     CastAsBoolean, CastAsChar).
//   - x = NULL and x <> NULL in conditions become IS NULL and IS NOT NULL.
//   - ASCENDING and DESCENDING become ASC and DESC.
//   - 'T', 'F', 'TRUE', 'FALSE' compared with a Logical column become 1 and 0; month/day/year
//     literals ('1/2/1999', '1/2/1999 10:30 PM', '10:30:00 PM') compared with a date, time or
//     timestamp column (or MIN or MAX of one, or a CAST to such a type) become ISO texts, also
//     in BETWEEN and IN lists, in UPDATE assignments and as the values of INSERT INTO ... VALUES.
//     A quoted number compared with MIN or MAX of a numeric column, COUNT, SUM, AVG or
//     EXTRACT becomes the number: computed values have no affinity that would convert it.
//   - Comparisons with SOME/ANY/ALL (subquery) are refused with a message that names the construct
//     and its position. So are CREATE, DROP and ALTER: the engine takes CREATE TABLE and DROP
//     TABLE out of a text (ParseLocalSqlDdl below) and has the catalog carry them out on the files
//     before anything reaches the rewriter.
#include <utility>
#include <vector>

#include "TableCatalog.h"

struct LocalSqlContext {
  const std::vector<CatalogTable>* tables = nullptr;
  // File name and the reader's message of tables that failed, both UTF-8.
  const std::vector<std::pair<Text, Text>>* failedTables = nullptr;
  Text directory;            // the open directory, UTF-8; empty when tables have no directory
  std::vector<Text> aliases; // alias names that denote the open database
};

// `sql` and the result are UTF-8. Raises EDatabaseError with the position of the offending text;
// its message is UTF-8 too.
Text RewriteLocalSql(const Text& sql, const LocalSqlContext& context);

// The statements of a text, split at the semicolons between them (a semicolon inside a string,
// name or comment does not split); blank statements left out. UTF-8 in and out.
std::vector<Text> SplitLocalSql(const Text& sql);

// A CREATE TABLE or DROP TABLE statement, read for the catalog to carry out on the files.
struct LocalSqlDdl {
  enum Kind { None, CreateTable, DropTable };
  Kind kind = None;
  CatalogNewTable table;  // CreateTable: the whole definition; DropTable: the file name
};

// Reads one statement (UTF-8). Kind None for a statement that is not CREATE, DROP or ALTER.
// CREATE TABLE "name.db" (column type [PRIMARY KEY], ..., [PRIMARY KEY (columns)]) and DROP
// TABLE "name.db" (also written name, name.db, :ALIAS:name or with the open directory's path; a
// name without extension gets ".db") are read; any other CREATE, DROP or ALTER raises
// EDatabaseError naming the construct and its position (UTF-8).
LocalSqlDdl ParseLocalSqlDdl(const Text& statement, const LocalSqlContext& context);

// The name without ":ALIAS:" or a path, after checking that they denote the open database;
// raises EDatabaseError otherwise.
Text StripTableLocation(const Text& written, const LocalSqlContext& context);
