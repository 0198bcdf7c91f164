// CREATE TABLE and DROP TABLE on a directory of Paradox tables: a created table filled by INSERT
// reads back exactly and passes the consistency checks; DROP TABLE removes the table's files and
// nothing else; every other definition statement is refused, naming what it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ParadoxWriteTestKit.h"
#include "db/paradox/ParadoxCatalog.h"
#include "db/paradox/Writer.h"
#include "db/sqlite/LocalSql.h"
#include "FifoRescue.h"

namespace {

using pxwrite::ReadBack;
using pxwrite::Session;
using pxwrite::Snapshot;

// One column of each type the creator accepts, keyed on the first two columns; BLOB(20, 1) is a
// memo and BLOB(0, 5) a graphic, as the field types checked below show.
const char* kCreateParts =
    "CREATE TABLE \"parts.db\" (PartNo INTEGER, Line SMALLINT, Name CHAR(30), Price MONEY, "
    "Weight FLOAT, Added DATE, At TIME, Stamp TIMESTAMP, Ok BOOLEAN, Notes BLOB(20, 1), "
    "Picture BLOB(0, 5), Serial AUTOINC, Amount DECIMAL(20, 2), Raw BYTES(4), "
    "PRIMARY KEY (PartNo, Line))";

TEST(ParadoxWriteDdl, ACreatedTableFilledByInsertReadsBackExactly) {
  Session s;
  // The statements are separated by ";" and CRLF. Values are given as text in several forms
  // (3/4/2001, a 12-hour time, "T"/"F", hex blobs) and are converted to each column's type.
  ASSERT_EQ(s.Exec(std::string(kCreateParts) +
                   ";\r\nINSERT INTO parts (PartNo, Line, Name, Price, Weight, Added, At, Stamp, Ok, "
                   "Notes, Picture, Amount, Raw) VALUES (2, 1, \"Widget\", 12.5, -0.25, \"3/4/2001\", "
                   "\"10:30:00 PM\", \"2001-03-04 22:30:00.250\", \"T\", \"Notes longer than the "
                   "twenty bytes of the leader\", x'89504E47', '12345678901234.56', x'01020304');\r\n"
                   "INSERT INTO \"parts.db\" (PartNo, Line, Name, Ok) VALUES (1, 7, 'Bolt', 'F');\r\n"
                   "INSERT INTO parts (PartNo, Line) VALUES (1, 2)"),
            "");
  // Records come back in key order, (1,2), (1,7), (2,1), not in the order they were inserted;
  // Serial shows that the AUTOINC values were handed out in insertion order.
  EXPECT_EQ(ReadBack(s / "parts.db"),
            (std::vector<std::string>{
                "1|2|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|3|NULL|NULL",
                "1|7|Bolt|NULL|NULL|NULL|NULL|NULL|0|NULL|NULL|2|NULL|NULL",
                "2|1|Widget|12.5|-0.25|2001-03-04|22:30:00|2001-03-04 22:30:00.250|1|Notes longer than "
                "the twenty bytes of the leader|" +
                    pxwrite::BlobText("\x89PNG") + "|1|12345678901234.6|" + pxwrite::BlobText("\1\2\3\4"),
            }));
  EXPECT_EQ(CheckTable(s / "parts.db"), std::vector<Text>{});
  // Only the data, memo and primary index files are made, named in lower case as the statement
  // wrote them; no secondary index files appear.
  EXPECT_EQ(pxwrite::FileNames(Snapshot(s.Dir())), (std::vector<std::string>{"parts.db", "parts.mb", "parts.px"}));

  auto table = PxTable::OpenFile(s / "parts.db", "", {});
  const PxHeader& h = table->Header();
  EXPECT_EQ(h.version, 12);
  EXPECT_EQ(h.codePage, 1252);
  EXPECT_EQ(h.sortOrderId, "ascii");
  EXPECT_EQ(h.keyFields, 2);
  EXPECT_EQ(h.nextAutoInc, 3u);
  // Reading the definition back from the file gives the field types, and the sizes below: 30 for
  // CHAR(30), 20 for the memo and 2 for DECIMAL(20, 2).
  const TableDefinition definition = DescribeParadoxTable(s / "parts.db");
  std::vector<int> types;
  for (const TFieldDef& field : definition.Fields) types.push_back(field.DataType);
  EXPECT_EQ(types, (std::vector<int>{ftInteger, ftSmallint, ftString, ftCurrency, ftFloat, ftDate, ftTime,
                                     ftDateTime, ftBoolean, ftMemo, ftGraphic, ftAutoInc, ftBCD, ftBytes}));
  EXPECT_EQ(definition.Fields[2].Size, 30);
  EXPECT_EQ(definition.Fields[9].Size, 20);
  EXPECT_EQ(definition.Fields[12].Size, 2);
  // A key that is searched as well as kept.
  EXPECT_EQ(s.Query("SELECT Name FROM parts WHERE PartNo = 1 AND Line = 7"), std::vector<std::string>{"Bolt"});
}

TEST(ParadoxWriteDdl, ACreatedTableGoesAgainWhenALaterStatementFails) {
  Session s({"db/CONTACTS.DB"});
  const auto before = Snapshot(s.Dir());
  // Fresh is created and gets Id 1, every contact is deleted, and then a second Id 1 breaks
  // fresh's key. The whole text is undone: contacts keeps its records and fresh is gone, so the
  // snapshot matches the one taken before.
  const std::string message = s.Exec(
      "CREATE TABLE fresh (Id INTEGER, PRIMARY KEY (Id)); INSERT INTO fresh VALUES (1); "
      "DELETE FROM contacts; INSERT INTO fresh VALUES (1)");
  EXPECT_NE(message.find("Key violation"), std::string::npos) << message;
  EXPECT_EQ(Snapshot(s.Dir()), before);
  EXPECT_NE(s.Query("SELECT * FROM fresh").front().find("no such table"), std::string::npos);
}

// One refused statement: name becomes the test's name, and message only needs to appear somewhere
// in the engine's answer.
struct Refusal {
  const char* name;
  const char* sql;
  const char* message;
};

class ParadoxWriteDdlRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ParadoxWriteDdlRefusal, ChangesNothing) {
  Session s({"db/AREACODE.DB", "db/AREACODE.PX", "db/AREACODE.VAL", "db/CONTACTS.DB"});
  // A .PX with no .DB beside it is what the StrayFiles and DropNotATable cases are refused over,
  // and it must survive every case.
  WriteBytes(s / "STRAY.PX", "left behind");
  const auto before = Snapshot(s.Dir());
  const std::string message = s.Exec(GetParam().sql);
  EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
  EXPECT_EQ(Snapshot(s.Dir()), before);
}

// The cases cover naming (an existing table, stray files, a path outside the directory, another
// alias, a non-.db extension), column definitions, unsupported statements and DROP TABLE rules,
// such as DROP having to be the only statement of its text.
const Refusal kRefusals[] = {
    {"Exists", "CREATE TABLE \"contacts.DB\" (A CHAR(1))", "Cannot create table contacts.DB: a table of that name exists"},
    {"StrayFiles", "CREATE TABLE stray (A CHAR(1))", "the directory holds files of a table of that name (STRAY.PX)"},
    {"OutsideTheDirectory", "CREATE TABLE \"/tmp/x.db\" (A CHAR(1))", "is outside the open database directory"},
    {"OtherAlias", "CREATE TABLE \":OTHER:x.db\" (A CHAR(1))", "The alias OTHER is not the open database"},
    {"NotParadox", "CREATE TABLE \"x.dbf\" (A CHAR(1))", "Only Paradox tables (.db) can be created"},
    {"KeyNotLeading", "CREATE TABLE x (A CHAR(1), B INTEGER, PRIMARY KEY (B))",
     "the key's columns must be the first columns"},
    {"UnknownType", "CREATE TABLE x (A VARBINARY(3))", "column A has the type VARBINARY"},
    {"AlphaTooLong", "CREATE TABLE x (A CHAR(300))", "needs a length from 1 to 255"},
    {"NoLength", "CREATE TABLE x (A CHAR)", "needs a length from 1 to 255"},
    {"BlobSubtype", "CREATE TABLE x (A BLOB(10, 9))", "takes the subtypes 1 Memo"},
    {"BlobKey", "CREATE TABLE x (A BLOB(10, 1) PRIMARY KEY)", "cannot be part of the key"},
    {"TwoColumnsOneName", "CREATE TABLE x (A INTEGER, a CHAR(2))", "two columns are named a"},
    {"LongFieldName", "CREATE TABLE x (\"A name longer than the limit\" INTEGER)", "is not a field name"},
    {"NotNull", "CREATE TABLE x (A INTEGER NOT NULL)", "NOT is not supported in CREATE TABLE"},
    {"AsSelect", "CREATE TABLE x AS SELECT * FROM contacts", "CREATE TABLE ... AS SELECT is not supported"},
    {"CreateIndex", "CREATE INDEX ix ON contacts (Company)", "CREATE INDEX statements are not supported"},
    {"AlterTable", "ALTER TABLE contacts ADD Fax CHAR(15)", "ALTER TABLE statements are not supported"},
    {"DropIndex", "DROP INDEX contacts.ix", "DROP INDEX statements are not supported"},
    {"DropMissing", "DROP TABLE nosuch", "Cannot drop table nosuch.db: there is no such table"},
    {"DropWithOthers", "DELETE FROM contacts; DROP TABLE areacode", "it must be the only statement of its text"},
    {"DropNotATable", "DROP TABLE \"stray.px\"", "there is no such table"},
};

// Each instance is named by its name field, so a failure reports the case, such as BlobKey.
INSTANTIATE_TEST_SUITE_P(Statements, ParadoxWriteDdlRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParadoxWriteDdl, DropRemovesTheTableAndItsCompanionsOnly) {
  // The two tables' names share a prefix, so the drop must match whole base names and not every
  // file that starts with AREACODE.
  Session s({"db/AREACODE.DB", "db/AREACODE.PX", "db/AREACODE.VAL", "db/AREACODES.DB",
             "db/AREACODES.PX", "db/AREACODES.XG0", "db/AREACODES.YG0"});
  // The drop removes AREACODE's .DB, .PX, .VAL and .TV files but keeps its .TXT file, as the file
  // list after it shows.
  WriteBytes(s / "AREACODE.TV", "view settings");
  WriteBytes(s / "AREACODE.TXT", "a note of the user's");
  EXPECT_EQ(s.Exec("DROP TABLE \"areacode.db\""), "");
  EXPECT_EQ(pxwrite::FileNames(Snapshot(s.Dir())),
            (std::vector<std::string>{"AREACODE.TXT", "AREACODES.DB", "AREACODES.PX", "AREACODES.XG0",
                                      "AREACODES.YG0"}));
  EXPECT_NE(s.Query("SELECT * FROM areacode").front().find("no such table"), std::string::npos);
  EXPECT_EQ(s.Query("SELECT count(*) FROM areacodes"), std::vector<std::string>{"370"});
  // An alias prefix with an upper-case name and no extension also names the table.
  EXPECT_EQ(s.Exec("DROP TABLE :WORK:AREACODES"), "");
  EXPECT_EQ(pxwrite::FileNames(Snapshot(s.Dir())), std::vector<std::string>{"AREACODE.TXT"});
}

TEST(ParadoxWriteDdl, DropIsRefusedWhileTheTableIsInUse) {
  Session s({"db/CONTACTS.DB"});
  const auto before = Snapshot(s.Dir());
  // A PDOXUSRS.LCK in the directory is enough on its own to refuse the drop.
  WriteBytes(s / "PDOXUSRS.LCK", "");
  EXPECT_NE(s.Exec("DROP TABLE contacts").find("PDOXUSRS.LCK exists"), std::string::npos);
  unlink((s / "PDOXUSRS.LCK").c_str());
  // An exclusive flock on the .DB file is read as another copy changing the table, and the drop is
  // refused.
  const int fd = open((s / "CONTACTS.DB").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_NE(s.Exec("DROP TABLE contacts").find("being changed by another copy"), std::string::npos);
  close(fd);
  // A text with "select" in it runs without the warning, so it may not drop a table.
  EXPECT_NE(s.Query("DROP TABLE contacts; SELECT 1").front().find("DROP TABLE deletes files"),
            std::string::npos);
  // None of the three refusals touched a file.
  EXPECT_EQ(Snapshot(s.Dir()), before);
}

// A FIFO or a folder under a table's name is no table: refused, left in place, and never opened,
// as opening a FIFO waits for a writer.
TEST(ParadoxWriteDdl, DropRefusesWhatIsNoFile) {
  Session s({"db/CONTACTS.DB"});
  ASSERT_EQ(mkfifo((s / "PIPE.DB").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((s / "FOLDER.DB").c_str(), 0700), 0);
  std::string pipe;
  // The drop runs inside NeededAWriterFor on the FIFO's path, which must answer false, in line
  // with the rule that the FIFO is never opened.
  EXPECT_FALSE(NeededAWriterFor(s / "PIPE.DB", [&] { pipe = s.Exec("DROP TABLE pipe"); }));
  EXPECT_NE(pipe.find("Cannot drop table pipe.db: " + (s / "PIPE.DB") + " is not a file"), std::string::npos)
      << pipe;
  const std::string folder = s.Exec("DROP TABLE folder");
  EXPECT_NE(folder.find("Cannot drop table folder.db: " + (s / "FOLDER.DB") + " is not a file"),
            std::string::npos)
      << folder;
  struct stat info;
  // lstat looks at the directory entry itself, so the FIFO and the folder are confirmed to be
  // still in place and of the same kind.
  EXPECT_TRUE(lstat((s / "PIPE.DB").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  EXPECT_TRUE(lstat((s / "FOLDER.DB").c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

TEST(ParadoxWriteDdl, FixedSizeFieldsGetTheirSizeWhateverTheDefinitionSays) {
  ScratchDirectory dir;
  WriterTableDef def;
  // Every size is given as 0; the writer still stores 4, 8, 4 and 1 bytes for the long, currency,
  // date and logical fields.
  def.Fields = {{"Id", tcLong, 0}, {"Price", tcCurrency, 0}, {"When", tcDate, 0}, {"Ok", tcLogical, 0}};
  def.KeyFields = 1;
  const std::vector<std::vector<FieldValue>> records = {
      {FieldValue::MakeInteger(1), FieldValue::MakeFloat(2.5), FieldValue::MakeInteger(1), FieldValue::MakeInteger(1)}};
  WriterVectorSource source(records);
  WriteTable(def, source, WriterTargetsBeside(dir / "SIZES.DB", def));
  // The date stored as the integer 1 reads back as 1899-12-31.
  EXPECT_EQ(ReadBack(dir / "SIZES.DB"), std::vector<std::string>{"1|2.5|1899-12-31|1"});
  const auto table = PxTable::OpenFile(dir / "SIZES.DB", "", {});
  std::vector<int> sizes;
  for (const PxField& f : table->Header().fields) sizes.push_back(f.sizeByte);
  EXPECT_EQ(sizes, (std::vector<int>{4, 8, 4, 1}));
}

// How the statements of a text are told apart and read.
TEST(ParadoxWriteDdl, DefinitionStatementsAreRead) {
  // A ";" inside quotes does not split. A comment after a ";" goes with the next statement, the
  // spaces around a statement are kept, and empty statements between semicolons are dropped.
  EXPECT_EQ(SplitLocalSql("SELECT ';' FROM t; -- a; comment\r\nDELETE FROM \"a;b\" ; ;"),
            (std::vector<Text>{"SELECT ';' FROM t", " -- a; comment\r\nDELETE FROM \"a;b\" "}));
  LocalSqlContext context;
  context.directory = "/data";
  context.aliases = {"WORK"};
  // Five spellings name one table: quoted, lower-case keywords, unquoted with an extension, the
  // alias in lower case, and a path whose ".." resolves inside /data. Each one gives the file name
  // Parts.db.
  for (const char* sql : {"CREATE TABLE \"Parts.db\" (A CHAR(2))", "create table Parts (A CHAR(2))",
                          "CREATE TABLE Parts.db (A CHAR(2))", "CREATE TABLE :work:Parts (A CHAR(2))",
                          "CREATE TABLE '/data/sub/../Parts.db' (A CHAR(2))"}) {
    const LocalSqlDdl ddl = ParseLocalSqlDdl(sql, context);
    EXPECT_EQ(ddl.kind, LocalSqlDdl::CreateTable) << sql;
    EXPECT_EQ(ddl.table.fileName, "Parts.db") << sql;
  }
  // A two-word type is kept whole, NUMERIC keeps both of its sizes, and a column-level PRIMARY KEY
  // becomes the table's key.
  const LocalSqlDdl create = ParseLocalSqlDdl(
      "CREATE TABLE x (\"Part No\" INTEGER PRIMARY KEY, Name CHARACTER VARYING(20), Amount NUMERIC(10, 2))",
      context);
  ASSERT_EQ(create.table.columns.size(), 3u);
  EXPECT_EQ(create.table.columns[0].name, "Part No");
  EXPECT_EQ(create.table.columns[1].type, "CHARACTER VARYING");
  EXPECT_EQ(create.table.columns[2].sizes, (std::vector<int>{10, 2}));
  EXPECT_EQ(create.table.key, std::vector<Text>{"Part No"});
  EXPECT_EQ(ParseLocalSqlDdl("DROP TABLE \"x.DB\"", context).kind, LocalSqlDdl::DropTable);
  // A statement that defines nothing gives the kind None.
  EXPECT_EQ(ParseLocalSqlDdl("DELETE FROM x", context).kind, LocalSqlDdl::None);
  try {
    // Columns count from 1: "extra" starts at the 28th character of the text.
    ParseLocalSqlDdl("CREATE TABLE x (A INTEGER) extra", context);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Unexpected text after the CREATE TABLE statement (line 1, column 28)");
  }
}

}  // namespace
