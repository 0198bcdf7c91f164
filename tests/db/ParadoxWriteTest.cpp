// INSERT, UPDATE and DELETE on copies of the real tables, through the SQL engine: what the reader
// reads back afterwards, the consistency of every file (block chain, key order, primary and
// secondary indexes, header counts), and statements refused with nothing changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ParadoxWriteTestKit.h"
#include "db/paradox/ParadoxChangeJournal.h"
#include "db/paradox/Writer.h"
#include "FifoRescue.h"

namespace {

using pxwrite::ReadBack;
using pxwrite::Session;
using pxwrite::Snapshot;

// Rows in `a` that are not in `b`, counting repeats.
size_t Missing(std::vector<std::string> a, std::vector<std::string> b) {
  // Sorted copies let std::set_difference match equal rows one for one, so repeats count: a = {x,
  // x, y} and b = {x} leave {x, y}, which gives 2.
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out.size();
}

// One change checked end to end: the files are copied, `sql` runs, `check` must give `expected`,
// and the reader's rows before and after must differ by exactly `removed` and `added`.
struct ChangeCase {
  const char* name;
  std::vector<std::string> files;  // sample files, or folders
  const char* table;               // the file that changes
  const char* sql;
  const char* check;               // a query over the result
  std::vector<std::string> expected;
  // Rows are compared as whole rendered text, so an UPDATE of one record gives 1, 1. The
  // composite-index case inserts one row and updates another, which gives 1 removed and 2 added.
  size_t removed, added;           // records that went and came (a changed one counts in both)
};

class ParadoxWrite : public ::testing::TestWithParam<ChangeCase> {};

// Each file gets its own scratch copy, so no case sees another's changes.
TEST_P(ParadoxWrite, ReadsBackAsChangedWithEveryFileConsistent) {
  const ChangeCase& c = GetParam();
  Session s(c.files);
  const std::string table = s / c.table;
  // The rows are read straight from the file with the reader, not through SQL, so the before/after
  // comparison does not depend on the engine that made the change.
  const std::vector<std::string> before = ReadBack(table);
  // ASSERT rather than EXPECT: if the statement was refused, the checks below would only repeat
  // that failure.
  ASSERT_EQ(s.Exec(c.sql), "");
  EXPECT_EQ(s.Query(c.check), c.expected);
  const std::vector<std::string> after = ReadBack(table);
  // Missing(before, after) counts records that are gone; the reverse call below counts records
  // that are new.
  EXPECT_EQ(Missing(before, after), c.removed);
  EXPECT_EQ(Missing(after, before), c.added);
  // CheckTable answers the problems it finds in the table and its index files; an empty list means
  // every file is consistent.
  EXPECT_EQ(CheckTable(table), std::vector<Text>{});
  // Nothing of the change machinery is left beside the tables.
  for (const std::string& name : pxwrite::FileNames(Snapshot(s.Dir())))
    EXPECT_EQ(name.find("~queries-"), std::string::npos) << name;
}

// The table's files are copied together so that its blob file and its index files are present
// beside it.
const std::string kCustomer[] = {"db/CUSTOMER.DB", "db/CUSTOMER.MB", "db/CUSTOMER.PX",
                                 "db/CUSTOMER.X06", "db/CUSTOMER.Y06"};
// The array is turned into a vector because ChangeCase::files is one.
const std::vector<std::string> kCustomerFiles(std::begin(kCustomer), std::end(kCustomer));
const std::vector<std::string> kAreaCodes = {"db/AREACODES.DB", "db/AREACODES.PX",
                                             "db/AREACODES.XG0", "db/AREACODES.YG0"};

// Expected values traced from the statements: CustNo 1 becomes 100, so the count stays 20 and the
// minimum is 2. Deleting CustNo 2 and 5 leaves 18. DeleteEverything removes all 20 records. In
// CompositeKey the two REQTYPE 'P' records go and one 'G' record comes. In UnkeyedNumbers the one
// value above 200 doubles to 400.72.
const ChangeCase kChanges[] = {
    // Keyed, with a memo and a single-field index (on City) that the change moves.
    {"UpdateIndexedField", kCustomerFiles, "CUSTOMER.DB",
     "UPDATE customer SET City = \"Aachen\" WHERE CustNo = 3",
     "SELECT CustNo, City FROM customer WHERE City = 'Aachen'", {"3|Aachen"}, 1, 1},
    {"InsertTakesTheNextAutoincAndAMemo", kCustomerFiles, "CUSTOMER.DB",
     "INSERT INTO \"customer.db\" (FirstName, LastName, City, Comments, DateEntered) VALUES "
     "('Ann', 'Smith', 'Z\xFCrich', 'A memo longer than the hundred bytes its leader holds, so "
     "that it goes to the blob file as a blob of its own, and more.', '12/31/1999')",
     "SELECT CustNo, City, DateEntered || '', length(Comments) FROM customer WHERE LastName = 'Smith'",
     {"45|Z\xFCrich|1999-12-31|119"}, 0, 1},
    {"KeyChangeMovesTheRecord", kCustomerFiles, "CUSTOMER.DB",
     "UPDATE customer SET CustNo = 100 WHERE CustNo = 1",
     "SELECT max(CustNo), count(*), min(CustNo) FROM customer", {"100|20|2"}, 1, 1},
    {"DeleteKeepsTheOtherMemos", kCustomerFiles, "CUSTOMER.DB",
     "DELETE FROM customer WHERE CustNo IN (2, 5)", "SELECT count(*), sum(length(Comments)) > 0 FROM customer",
     {"18|1"}, 2, 0},
    {"DeleteEverything", kCustomerFiles, "CUSTOMER.DB", "DELETE FROM customer",
     "SELECT count(*) FROM customer", {"0"}, 20, 0},
    // A composite index, and a sort order that is not byte order.
    {"CompositeIndexInsertAndUpdate", kAreaCodes, "AREACODES.DB",
     "INSERT INTO AREACODES VALUES ('999', 'ZZ', 'Nowhere'); "
     "UPDATE AREACODES SET State = 'AA' WHERE AC = '201'",
     "SELECT AC, State FROM AREACODES WHERE State IN ('AA', 'ZZ') ORDER BY AC", {"201|AA", "999|ZZ"}, 1, 2},
    // A key of two Alpha fields.
    {"CompositeKey", {"db/SERVER.DB", "db/SERVER.PX"}, "SERVER.DB",
     "INSERT INTO SERVER VALUES ('G', '/ABOUT.HTM', 'HERCULES', 'ABOUT'); DELETE FROM SERVER WHERE "
     "REQTYPE = 'P'",
     "SELECT REQTYPE || URI FROM SERVER", {"G/ABOUT.HTM", "G/MAILLIST.HTM", "G/SRCHLIST.HTM"}, 2, 1},
    // Unkeyed: new records at the end, the others in their places.
    {"Unkeyed", {"db/CONTACTS.DB"}, "CONTACTS.DB",
     "INSERT INTO contacts VALUES ('Zed', 'Zoe', 'Zeta', '555'); DELETE FROM contacts WHERE "
     "contacts.\"Last Name\" = 'Pan'",
     "SELECT count(*) FROM contacts", {"55"}, 1, 1},
    {"UnkeyedNumbers", {"db/DECIMAL.DB"}, "DECIMAL.DB",
     "UPDATE \"decimal.db\" SET DECIMAL = DECIMAL * 2 WHERE DECIMAL > 200",
     "SELECT max(DECIMAL), count(*) FROM \"decimal.db\"", {"400.72|9"}, 1, 1},
    // A Number key, money, dates; a DOS code page.
    {"NumberKeyAndMoney", {"db/ORDERS.DB", "db/ORDERS.PX"}, "ORDERS.DB",
     "UPDATE orders SET \"Amount Paid\" = 1.25, \"Ship Date\" = '1/2/1990' WHERE orders.\"Order No\" = 1003",
     "SELECT orders.\"Amount Paid\", orders.\"Ship Date\" || '' FROM orders WHERE orders.\"Order No\" = 1003",
     {"1.25|1990-01-02"}, 1, 1},
    // A large table with a primary index of two levels.
    {"LargeTableTwoLevelIndex", {"areas/ZIPCODES.DB", "areas/ZIPCODES.PX"}, "ZIPCODES.DB",
     "INSERT INTO zipcodes VALUES ('00000', 'XX', 'First'); UPDATE zipcodes SET City = 'Changed' "
     "WHERE Zip = '99950'",
     "SELECT count(*), (SELECT City FROM zipcodes WHERE Zip = '99950'), "
     "(SELECT City FROM zipcodes WHERE Zip = '00000') FROM zipcodes",
     {"43186|Changed|First"}, 1, 2},
    // Validity checks that are only Required flags are kept, the .VAL still belonging to the table.
    {"RequiredFieldGiven", {"joins/paradox-ascii.db", "joins/paradox-ascii.val"}, "paradox-ascii.db",
     "INSERT INTO \"paradox-ascii\" VALUES ('given')", "SELECT A FROM \"paradox-ascii\"", {"given"}, 0, 1},
    // Paradox 3.0 and 3.5 tables.
    {"Version30", {"areas/AREACODE.DB"}, "AREACODE.DB",
     "INSERT INTO AREACODE (AC, Country) VALUES ('999', 'Nowhere')",
     "SELECT count(*) FROM areacode WHERE AC = '999'", {"1"}, 0, 1},
    {"Version35", {"fields/date35.db"}, "date35.db", "UPDATE date35 SET DATE = '2000-02-29' WHERE DATE = '2018-02-01'",
     "SELECT group_concat(DATE, ' ') FROM date35", {"2018-01-01 2000-02-29 2018-01-02"}, 1, 1},
};

// The last argument names each instance after the case, so a failure names the table change; gtest
// requires these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, ParadoxWrite, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Every field type, written and read back through the reader.
struct TypeCase {
  const char* name;
  const char* table;
  const char* sql;
  // These are rows of the table after the change that do not appear in it before, in the reader's
  // order. An UPDATE therefore shows only the record's new form.
  std::vector<std::string> changed;  // the records new or changed, as the reader renders them
  // 0 for a case that only updates, so the row count must not change.
  size_t inserted;
};

class ParadoxWriteTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ParadoxWriteTypes, ValuesReadBackExactly) {
  const TypeCase& c = GetParam();
  // "fields" has no '.', so Session copies the whole folder and every table the cases name is
  // present.
  Session s({"fields"});
  const std::string table = s / c.table;
  const std::vector<std::string> before = ReadBack(table);
  ASSERT_EQ(s.Exec(c.sql), "");
  std::vector<std::string> after = ReadBack(table);
  std::vector<std::string> changed;
  // A linear find is used per row; the sample tables are small.
  for (const std::string& row : after)
    if (std::find(before.begin(), before.end(), row) == before.end()) changed.push_back(row);
  EXPECT_EQ(changed, c.changed);
  // This catches an update that leaves the old record beside the new one, which the `changed` list
  // alone would not show.
  EXPECT_EQ(after.size(), before.size() + c.inserted);
  EXPECT_EQ(CheckTable(table), std::vector<Text>{});
}

// The expected rows show rounding on write: '12.345' reads back as 12.35 and 2.5 as 3. In Memo,
// the \xE9 written reads back as UTF-8 \xC3\xA9. In Long, the new records take autoincrement
// values 4 and 5. The Graphic update must leave the blob's length and hash exactly as they were.
const TypeCase kTypes[] = {
    {"Bcd", "bcd.db",
     "INSERT INTO bcd VALUES ('12.345', 7, '-0.00000000000000000000000000000001'), (-0.5, '-42', 0), "
     "(12.345, 2.5, 1e-31)",
     {"12.35|7|-1e-32", "-0.5|-42|0", "12.35|3|1e-31"}, 3},
    // Numbers written with an exponent, as SQLite turns small and large reals into text.
    {"BcdExponent", "bcd.db",
     "INSERT INTO bcd VALUES ('1.5e2', '-2E1', '2.5e-3'), ('1.2345e1', '25e-1', '0e999'), "
     "('-1E-2', CAST(1e20 AS TEXT), CAST(0.00001 AS TEXT))",
     {"150|-20|0.0025", "12.35|3|0", "-0.01|1e+20|1e-05"}, 3},
    {"DateAndTime", "date7.db",
     "INSERT INTO date7 VALUES ('2/29/2000', '11:59:59 PM'), ('2024-01-31', '00:00:00.125')",
     {"2000-02-29|23:59:59", "2024-01-31|00:00:00.125"}, 2},
    {"Time", "time.db", "INSERT INTO time VALUES ('13:45')", {"13:45:00"}, 1},
    {"Timestamp", "timestamp.db",
     "INSERT INTO timestamp VALUES ('1999-12-31 23:59:59.999'), ('1/2/1999 10:30 PM'), ('2001-03-04')",
     {"1999-12-31 23:59:59.999", "1999-01-02 22:30:00", "2001-03-04 00:00:00"}, 3},
    {"LongAndAutoinc", "long.db", "INSERT INTO long (LONG) VALUES (-2147483647), (0)",
     {"4|-2147483647", "5|0"}, 2},
    {"Memo", "memo.db",
     "INSERT INTO memo (MEMO) VALUES ('short'), (printf('%.300c', 'x') || ' caf\xE9')",
     {"3|short", "4|" + std::string(300, 'x') + " caf\xC3\xA9"}, 2},
    {"FormattedMemo", "fmemo.db", "INSERT INTO fmemo (FMEMO) VALUES (x'7B5C727466317D')",
     {"3|" + pxwrite::BlobText("{\\rtf1}")}, 1},
    {"Ole", "ole.db", "INSERT INTO ole (OLE) VALUES (zeroblob(5000))",
     {"2|" + pxwrite::BlobText(std::string(5000, '\0'))}, 1},
    {"GraphicKeepsTheOthersExactly", "graphic.db", "UPDATE graphic SET Type = 'PNG' WHERE Id = 2",
     {"2|#9618:f82b22d037b8ea11|PNG"}, 0},
};

INSTANTIATE_TEST_SUITE_P(Fields, ParadoxWriteTypes, ::testing::ValuesIn(kTypes),
                         [](const auto& info) { return std::string(info.param.name); });

// Every value read through SQL and written back as it came gives the record the reader read: the
// encoding is the decoding's inverse, on the real values of every field type.
class ParadoxWriteRoundTrip : public ::testing::TestWithParam<const char*> {};

// Each column is set to its own value, and the file must read back row for row identical. Any
// value whose encoding does not invert its decoding shows up as a changed row.
TEST_P(ParadoxWriteRoundTrip, ValuesWrittenBackAsReadAreUnchanged) {
  const std::string file = GetParam();
  // The folder part of "db/CUSTOMER.DB" is "db". It has no '.', so the whole folder is copied,
  // with whatever blob and index files the table needs. The part after the '/' is the table name.
  Session s({file.substr(0, file.find('/'))});
  const std::string name = file.substr(file.find('/') + 1);
  const std::string table = s / name;
  const std::string quoted = "\"" + name + "\"";
  std::string assignments;
  for (const std::string& column : s.Query("SELECT name FROM pragma_table_info('" + name + "')")) {
    if (!assignments.empty()) assignments += ", ";
    // Unqualified, a double-quoted name on the right would be a string in this dialect.
    assignments += "\"" + column + "\" = " + quoted + ".\"" + column + "\"";
  }
  const std::vector<std::string> before = ReadBack(table);
  // The statement reads, for example, UPDATE "bcd.db" SET "A" = "bcd.db"."A", ..., and has no
  // WHERE, so every record is rewritten.
  ASSERT_EQ(s.Exec("UPDATE " + quoted + " SET " + assignments), "");
  EXPECT_EQ(ReadBack(table), before);
  EXPECT_EQ(CheckTable(table), std::vector<Text>{});
}

INSTANTIATE_TEST_SUITE_P(Samples, ParadoxWriteRoundTrip,
                         ::testing::Values("fields/bcd.db", "fields/bytes.db", "fields/date4.db",
                                           "fields/date5.db", "fields/date7.db", "fields/fmemo.db",
                                           "fields/graphic.db", "fields/memo.db", "fields/ole.db",
                                           "fields/time.db", "fields/timestamp.db", "fields/long.db",
                                           "db/CUSTOMER.DB", "db/ORDERS.DB", "db/DECIMAL.DB",
                                           "db/AREACODES.DB", "db/HERCULES.DB", "db/GENERAL.DB",
                                           "db/ROMAN8.db", "db/SERVER.DB", "geog/County.DB"),
                         [](const auto& info) {
                           // "fields/bcd.db" becomes "fields_bcd_db", because test names may hold
                           // only letters, digits and underscores.
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(ParadoxWriteTypes, BytesKeepTheirLengthAndZeros) {
  Session s({"fields/bytes.db"});
  // A three-byte value must fit the field.
  ASSERT_EQ(s.Exec("INSERT INTO bytes VALUES (x'00FF10')"), "");
  // 256 bytes is one more than the 255 the message gives as the field's size, so this insert is
  // refused with that exact text.
  EXPECT_EQ(s.Exec("INSERT INTO bytes VALUES (zeroblob(256))"),
            "Field \"BYTES\": the value has 256 bytes, the field holds 255");
  // A count of 2 means the refused insert added nothing. The first four bytes 00 FF 10 00 show the
  // inner zero byte kept and the stored value followed by a zero, not cut or changed.
  EXPECT_EQ(s.Query("SELECT count(*), sum(hex(substr(BYTES, 1, 4)) = '00FF1000') FROM bytes"),
            std::vector<std::string>{"2|1"});
}

// Statements that must not change anything: the message says why, every file stays as it was.
struct Refusal {
  const char* name;
  std::vector<std::string> files;
  const char* sql;
  const char* message;
  // Both pointers default to nullptr, so most cases leave them out of their initializers.
  const char* lockFile = nullptr;  // made empty beside the tables
  const char* readOnly = nullptr;  // a file made read-only
};

class ParadoxWriteRefusal : public ::testing::TestWithParam<Refusal> {};

// Each refusal must name its reason and leave every byte of every file in the scratch directory as
// it was, with no file added or removed.
TEST_P(ParadoxWriteRefusal, ChangesNothing) {
  const Refusal& c = GetParam();
  Session s(c.files);
  // The lock file is made before the snapshot, so it belongs to the state that must be kept.
  if (c.lockFile) WriteBytes(s / c.lockFile, "");
  if (c.readOnly) chmod((s / c.readOnly).c_str(), 0444);
  const auto before = Snapshot(s.Dir());
  const std::string message = s.Exec(c.sql);
  // Only a substring of the message is required, so longer wording around it still passes.
  EXPECT_NE(message.find(c.message), std::string::npos) << message;
  // The comparison covers every file's bytes, so a partial write, a journal left behind or a new
  // file would each fail here.
  EXPECT_EQ(Snapshot(s.Dir()), before);
}

// AlphaTooLong's new value has 24 characters against a field of 15. In FailsHalfwayThroughTheRows,
// the rows before CustNo 5 would take 'Short' and only CustNo 5 fails, yet none may change. In
// SecondStatementFails the first DELETE must be undone too, and in SecondTableFails the change to
// the other table must be undone as well.
const Refusal kRefusals[] = {
    {"DuplicateKey", kCustomerFiles, "INSERT INTO customer (CustNo, LastName) VALUES (3, 'Twice')",
     "Key violation in table "},
    {"KeyChangedOntoAnother", kCustomerFiles, "UPDATE customer SET CustNo = 4 WHERE CustNo = 3",
     "a record with CustNo = 4 exists already"},
    {"AlphaTooLong", kCustomerFiles,
     "UPDATE customer SET City = 'A city name far too long' WHERE CustNo = 3",
     "Field \"City\": the value has 24 characters, the field holds 15"},
    {"NotInTheCodePage", kCustomerFiles, "UPDATE customer SET City = char(937) || 'mega' WHERE CustNo = 3",
     "Field \"City\": the text '?mega' has characters that the table's code page does not have"},
    {"NotANumber", {"db/ORDERS.DB", "db/ORDERS.PX"}, "UPDATE orders SET \"Amount Paid\" = 'lots'",
     "Field \"Amount Paid\": 'lots' is not a number"},
    {"NotADate", kCustomerFiles, "UPDATE customer SET DateEntered = '31/31/1999'",
     "Field \"DateEntered\": '31/31/1999' is not a date"},
    {"ShortOutOfRange", {"geog/tblsttes.DB", "geog/tblsttes.PX"}, "UPDATE tblsttes SET Long = 40000",
     "Field \"Long\": the value is outside -32767..32767"},
    {"RequiredFieldBlank", {"joins/paradox-ascii.db", "joins/paradox-ascii.val"},
     "INSERT INTO \"paradox-ascii\" VALUES (NULL)", "Field \"A\" is required"},
    {"RequiredFieldEmptyText", {"joins/paradox-ascii.db", "joins/paradox-ascii.val"},
     "INSERT INTO \"paradox-ascii\" VALUES ('')", "Field \"A\" is required"},
    {"ChecksNotEnforced", {"db/AREACODE.DB", "db/AREACODE.PX", "db/AREACODE.VAL"},
     "DELETE FROM areacode", "has a validity check (AREACODE.VAL"},
    {"ReferentialIntegrity", {"joins/fk1.db", "joins/fk1.px", "joins/fk1.val", "joins/fk1.x02", "joins/fk1.y02"},
     "INSERT INTO fk1 (FK) VALUES (1)", "referential integrity"},
    {"KeyedWithoutPrimaryIndex", {"areas/STATES.DB"}, "DELETE FROM states",
     "its primary index (.PX) is missing"},
    {"LockFileOfTheOldEngine", {"db/CONTACTS.DB"}, "DELETE FROM contacts",
     "is in use by another program: its lock file ", "PDOXUSRS.LCK"},
    {"OlderLockFile", {"db/CONTACTS.DB"}, "DELETE FROM contacts", "paradox.lck exists", "paradox.lck"},
    {"TableLockFileOfTheOldEngine", {"db/CONTACTS.DB"}, "DELETE FROM contacts",
     "CONTACTS.LCK exists. Nothing was changed. If no other program is using these tables, the lock "
     "file was left behind by one that stopped and can be deleted.",
     "CONTACTS.LCK"},
    {"ReadOnlyFile", {"db/CONTACTS.DB"}, "DELETE FROM contacts", "its file is read-only", nullptr,
     "CONTACTS.DB"},
    {"AutoincMadeBlank", kCustomerFiles, "UPDATE customer SET CustNo = NULL WHERE CustNo = 3",
     "an autoincrement field cannot be made blank"},
    {"FailsHalfwayThroughTheRows", kCustomerFiles,
     "UPDATE customer SET City = CASE WHEN CustNo = 5 THEN 'A city far too long' ELSE 'Short' END",
     "Field \"City\""},
    {"SecondStatementFails", kCustomerFiles,
     "DELETE FROM customer WHERE CustNo = 1; INSERT INTO customer (CustNo) VALUES (2)",
     "Key violation"},
    {"SecondTableFails",
     {"db/CUSTOMER.DB", "db/CUSTOMER.MB", "db/CUSTOMER.PX", "db/CUSTOMER.X06", "db/CUSTOMER.Y06",
      "db/CONTACTS.DB"},
     "DELETE FROM contacts; UPDATE customer SET City = 'Far too long a name for it'",
     "Field \"City\""},
};

INSTANTIATE_TEST_SUITE_P(Statements, ParadoxWriteRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// An index file that is a FIFO is refused, not opened: the open would wait for a writer.
TEST(ParadoxWrite, AFifoInPlaceOfTheIndexIsRefusedWithoutWaiting) {
  // Only ORDERS.DB is copied, so the FIFO made below stands where its primary index would be.
  Session s({"db/ORDERS.DB"});
  const std::string table = ReadBytes(s / "ORDERS.DB");
  // mkfifo answers 0 when the FIFO was made.
  ASSERT_EQ(mkfifo((s / "ORDERS.PX").c_str(), 0600), 0);
  std::string message;
  // The statement runs inside NeededAWriterFor, which is expected to answer false here.
  EXPECT_FALSE(NeededAWriterFor(s / "ORDERS.PX", [&] { message = s.Exec("DELETE FROM orders"); }));
  // The message names the FIFO's path.
  EXPECT_NE(message.find(s / "ORDERS.PX" + " is not a file"), std::string::npos) << message;
  // The table file must not have been touched either.
  EXPECT_EQ(ReadBytes(s / "ORDERS.DB"), table);
}

TEST(ParadoxWriteIndexes, IndexesTheEngineDoesNotMaintainAreLeftForItToRebuild) {
  // case.x01 and indexed.xg0 are of the kinds the engine rebuilds when it finds them out of date
  // (the table's change count tells it), rather than keeping them up with every change.
  Session s({"joins/case.db", "joins/case.x01", "joins/case.y01", "joins/indexed.db",
             "joins/indexed.xg0", "joins/indexed.yg0"});
  const auto before = Snapshot(s.Dir());
  ASSERT_EQ(s.Exec("INSERT INTO \"case\" VALUES ('Upper'), ('lower'); INSERT INTO indexed VALUES (7)"), "");
  const auto after = Snapshot(s.Dir());
  // The index files must stay byte for byte as they were.
  for (const char* index : {"case.x01", "case.y01", "indexed.xg0", "indexed.yg0"})
    EXPECT_EQ(after.at(index), before.at(index)) << index;
  // The table file itself changed.
  EXPECT_NE(after.at("case.db"), before.at("case.db"));
  // In the table file, the byte at offset 0x2D must differ as well.
  EXPECT_NE(uint8_t(after.at("case.db")[0x2D]), uint8_t(before.at("case.db")[0x2D]));
  EXPECT_EQ(CheckTable(s / "case.db"), std::vector<Text>{});
  EXPECT_EQ(CheckTable(s / "indexed.db"), std::vector<Text>{});
}

TEST(ParadoxWriteIndexes, AnUnkeyedTableKeepsItsMaintainedIndexes) {
  Session s;
  WriterTableDef def;
  def.Fields = {{"Name", tcAlpha, 10}, {"Town", tcAlpha, 12}, {"Age", tcShort, 2}};
  // The table is built with two indexes declared, so the engine's later changes must keep both
  // consistent.
  def.Indexes = {{"", {1}, false, false, false}, {"ByAge", {2, 0}, true, false, false}};
  const std::vector<std::vector<FieldValue>> records = {
      {FieldValue::MakeBytes("Ann"), FieldValue::MakeBytes("York"), FieldValue::MakeInteger(30)},
      {FieldValue::MakeBytes("Bob"), FieldValue::MakeBytes("Bath"), FieldValue::MakeInteger(40)}};
  WriterVectorSource source(records);
  // The table and its index files are written beside PEOPLE.DB in the scratch directory.
  WriteTable(def, source, WriterTargetsBeside(s / "PEOPLE.DB", def));
  // The writer's own output must pass first, so a failure below comes from the engine's changes.
  ASSERT_EQ(CheckTable(s / "PEOPLE.DB"), std::vector<Text>{});
  ASSERT_EQ(s.Exec("INSERT INTO people VALUES ('Cy', 'Ayr', 35), ('Di', 'Bath', 20); "
                   "DELETE FROM people WHERE Name = 'Ann'; UPDATE people SET Town = 'Zug' WHERE Age = 40"),
            "");
  // The table is unkeyed: Ann's record goes, Bob's stays first with the new Town, and the two
  // inserted records follow in the order they were given.
  EXPECT_EQ(ReadBack(s / "PEOPLE.DB"), (std::vector<std::string>{"Bob|Zug|40", "Cy|Ayr|35", "Di|Bath|20"}));
  EXPECT_EQ(CheckTable(s / "PEOPLE.DB"), std::vector<Text>{});
  // And the indexes as written are in the order this program checks them in before a change.
  EXPECT_EQ(s.Exec("DELETE FROM people WHERE Age = 35"), "");
  EXPECT_EQ(CheckTable(s / "PEOPLE.DB"), std::vector<Text>{});
}

TEST(ParadoxWriteTransaction, LaterStatementsSeeEarlierChanges) {
  Session s(kCustomerFiles);
  ASSERT_EQ(s.Exec("DELETE FROM customer WHERE CustNo = 3; "
                   "INSERT INTO customer (CustNo, LastName, City) VALUES (3, 'Again', 'Here'); "
                   "UPDATE customer SET City = LastName || '!' WHERE CustNo = 3; "
                   "INSERT INTO customer (LastName) SELECT LastName || '2' FROM customer WHERE CustNo = 3"),
            "");
  // The UPDATE found the record that the earlier INSERT made, and the INSERT ... SELECT found that
  // update's 'Again' and took the next autoincrement number, 45.
  EXPECT_EQ(s.Query("SELECT CustNo, LastName, City FROM customer WHERE LastName LIKE 'Again%'"),
            (std::vector<std::string>{"3|Again|Again!", "45|Again2|NULL"}));
  EXPECT_EQ(CheckTable(s / "CUSTOMER.DB"), std::vector<Text>{});
}

TEST(ParadoxWriteTransaction, AutoincNumbersAreNotHandedOutTwice) {
  Session s(kCustomerFiles);
  // Traced through the expectations below: 'Gone' takes 45, and the header then holds 45. Deleting
  // it does not give the number back.
  ASSERT_EQ(s.Exec("INSERT INTO customer (LastName) VALUES ('Gone')"), "");
  ASSERT_EQ(s.Exec("DELETE FROM customer WHERE LastName = 'Gone'"), "");
  // The header is read straight from the file, not through the engine.
  EXPECT_EQ(PxTable::OpenFile(s / "CUSTOMER.DB", "", {})->Header().nextAutoInc, 45u);
  ASSERT_EQ(s.Exec("INSERT INTO customer (LastName) VALUES ('Next'); "
                   "INSERT INTO customer (LastName) VALUES (NULL)"),
            "");
  // 'Next' takes 46 and the NULL row takes 47; 'Gone' is gone, so only these two are above 20.
  EXPECT_EQ(s.Query("SELECT CustNo FROM customer WHERE CustNo > 20"), (std::vector<std::string>{"46", "47"}));
  EXPECT_EQ(PxTable::OpenFile(s / "CUSTOMER.DB", "", {})->Header().nextAutoInc, 47u);
  // A statement that fails hands out nothing.
  EXPECT_NE(s.Exec("INSERT INTO customer (LastName, City) VALUES ('X', 'A city far too long')"), "");
  // The failed insert above did not take 48, so 'Last' gets it.
  ASSERT_EQ(s.Exec("INSERT INTO customer (LastName) VALUES ('Last')"), "");
  EXPECT_EQ(s.Query("SELECT max(CustNo) FROM customer"), std::vector<std::string>{"48"});
}

TEST(ParadoxWriteTransaction, StatementsOverSeveralTablesCommitTogether) {
  Session s({"db/CUSTOMER.DB", "db/CUSTOMER.MB", "db/CUSTOMER.PX", "db/CUSTOMER.X06",
             "db/CUSTOMER.Y06", "db/CONTACTS.DB"});
  // The DELETE on contacts and the UPDATE on customer run in one Exec, and the query below must
  // see both changes together.
  ASSERT_EQ(s.Exec("DELETE FROM contacts; UPDATE customer SET City = 'Nowhere' WHERE CustNo < 3"), "");
  EXPECT_EQ(s.Query("SELECT (SELECT count(*) FROM contacts), count(*) FROM customer WHERE City = 'Nowhere'"),
            std::vector<std::string>{"0|2"});
}

TEST(ParadoxWriteTransaction, AnUpdateWithASubSelectRunsThroughOpen) {
  // The runner opens any text with "select" in it; the change is made all the same.
  Session s(kCustomerFiles);
  // An UPDATE yields no rows, so an empty result is the success case.
  EXPECT_EQ(s.Query("UPDATE customer SET City = (SELECT max(City) FROM customer) WHERE CustNo = 1"),
            std::vector<std::string>{});
  // 'Soquel' is the largest City before the change, so that is what CustNo 1 now holds.
  EXPECT_EQ(s.Query("SELECT City FROM customer WHERE CustNo = 1"), std::vector<std::string>{"Soquel"});
}

// Set by the test before it installs the hook, because the hook takes only the step's name.
std::string touchedTable;
void TouchTable(const char* step) {
  // Appending a zero byte changes the table file at that step, as another program writing it
  // meanwhile would.
  if (std::string(step) == "journal written")
    WriteBytes(touchedTable, ReadBytes(touchedTable) + std::string(1, '\0'));
}

TEST(ParadoxWriteTransaction, AStatementAfterAChangeThroughOpenReadsTheNewFiles) {
  Session s(kCustomerFiles);
  // One text both changes and reads. The SELECT must see the new files: 11 records remain after
  // the DELETE, and CustNo 12 has the new City and a 3000-byte memo.
  EXPECT_EQ(s.Query("DELETE FROM customer WHERE CustNo < 10; "
                    "UPDATE customer SET Comments = printf('%.3000c', 'n'), City = 'New' WHERE CustNo = 12; "
                    "SELECT CustNo, City, length(Comments), (SELECT count(*) FROM customer) FROM customer "
                    "WHERE CustNo BETWEEN 11 AND 13"),
            (std::vector<std::string>{"11|Scotts Valley|NULL|11", "12|New|3000|11", "13|Aptos|NULL|11"}));
}

TEST(ParadoxWriteTransaction, ChangesOfAnotherProgramMeanwhileAreNotOverwritten) {
  // A change another program made between the reading and the writing of a statement: the statement
  // fails rather than write the table from what it read before.
  Session s({"db/CONTACTS.DB"});
  // The table is read first, so the statement's earlier reading of it predates the hook's change.
  ASSERT_EQ(s.Query("SELECT count(*) FROM contacts"), std::vector<std::string>{"55"});
  touchedTable = s / "CONTACTS.DB";
  // gPxChangeStepHook is a global, so it is set only around the one Exec.
  gPxChangeStepHook = &TouchTable;
  const std::string message = s.Exec("DELETE FROM contacts");
  // It is cleared before the expectations, so no later statement or test runs with the hook.
  gPxChangeStepHook = nullptr;
  EXPECT_NE(message.find("was changed by another program"), std::string::npos) << message;
  // Even the failed statement must leave no file whose name contains "~queries-".
  for (const std::string& name : pxwrite::FileNames(Snapshot(s.Dir())))
    EXPECT_EQ(name.find("~queries-"), std::string::npos) << name;
}

}  // namespace
