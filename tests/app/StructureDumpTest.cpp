// The structure dump: its exact layout, the field and index lines, the dump of the real sample
// tables, and how it ends when the user cancels, a table does not open or the file cannot be
// written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "TableScanFixtures.h"
#include "app/StructureDump.h"
#include "app/TableTree.h"
#include "useful/Calendar.h"
#include "useful/Format.h"
#include "useful/TextHelpers.h"

using namespace table_scan;

namespace {

// 9 March 1999, 14:05:09, under the default (English) settings.
class StructureDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLocale(LocaleSettings{});
    SetClockForTesting([] { return EncodeDate(1999, 3, 9) + EncodeTime(14, 5, 9, 0); });
  }
  void TearDown() override { SetClockForTesting({}); }

  static std::vector<Text> Header(const Text& directory) {
    return {"DATABASE STRUCTURE FOR PARADOX TABLES", Text(66, '-'), "DIRECTORY : " + directory,
            "DATE      : 9 Mar 99    14:05:09", Text(66, '-')};
  }
  static Text Joined(const std::vector<Text>& lines) {
    Text bytes;
    for (const Text& line : lines) bytes += line + "\r\n";
    return bytes;
  }
  // The lines of one table's block, from its "TABLE: " line to the line before the next empty
  // line or the end.
  static std::vector<Text> Block(const std::vector<Text>& lines, const Text& shortName) {
    auto from = std::find_if(lines.begin(), lines.end(), [&](const Text& line) {
      return line.rfind("TABLE: " + shortName + " ", 0) == 0;
    });
    auto to = std::find(from, lines.end(), Text());
    return {from, to};
  }
  static size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"),
                                             fs::directory_iterator()));
  }
};

TEST_F(StructureDumpTest, CustomerTableAsTheUserSeesIt) {
  DescribedDatabase d;
  d.AddTable("Customer.db", {{Field("CustNo", ftFloat, 0, true), Field("Name", ftString, 30),
                              Field("Since", ftString, 3), Field("Notes", ftMemo, 10),
                              Field("Counter", ftAutoInc, 0, true)},
                             {{"", "CustNo", ixPrimary | ixUnique},
                              {"ByName", "Name;Since", ixCaseInsensitive}}});
  d.TablesList.SetDirectory(d.Directory(), d.DB);
  const Text chosen = d.dir / "chosen.txt";
  d.dir.Touch("chosen.txt", std::string(5000, 'x'));  // replaced without a question
  d.dialogs.AnswerSave(chosen);

  EXPECT_TRUE(Dumpstructuretofile(d.TablesList, d.DB, d.T, d.dialogs));

  std::vector<Text> expected = Header(fs::canonical(d.dir.Path()).string());
  for (const Text& line : std::vector<Text>{
           "",
           "TABLE: CUSTOMER         " + d.dir / "Customer.db",
           "-------------------------------------------------------------",
           "FIELDS",
           "    CustNo               Floating-point              Required  ",
           "    Name                 Character/string         30 Optional  ",
           "    Since                Character/string          3 Optional  ",
           "    Notes                Text memo                10 Optional  ",
           "    Counter              Auto-inc counter            Automatic  ",
           "INDEXES",
           "    <unnamed>            CustNo(Pri.,Unq.)",
           "    ByName               Name,Since(No case)"})
    expected.push_back(line);
  EXPECT_EQ(ReadFile(chosen), Joined(expected));

  ASSERT_EQ(d.dialogs.Log().size(), 1u);
  EXPECT_EQ(d.dialogs.Log()[0].text, "TableDefinitions.txt");
  EXPECT_EQ(d.dialogs.Log()[0].more, std::vector<Text>{d.Directory()});
  EXPECT_EQ(d.dialogs.busySwitches, (std::vector<bool>{true, false}));
  EXPECT_EQ(d.dialogs.processMessages, 2);  // after the table opened and after its fields
  EXPECT_EQ(d.T.TableName(), d.dir / "Customer.db");
  EXPECT_TRUE(d.T.Active());
}

struct FieldLineCase {
  const char* name;
  TFieldDef field;
  const char* line;
};

class DumpFieldLineTest : public ::testing::TestWithParam<FieldLineCase> {};

TEST_P(DumpFieldLineTest, Columns) { EXPECT_EQ(DumpFieldLine(GetParam().field), GetParam().line); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpFieldLineTest,
    ::testing::Values(
        FieldLineCase{"LongNameMovesTheRest",
                      Field("ABCDEFGHIJKLMNOPQRSTUVWXY", ftInteger, 0, true),
                      "    ABCDEFGHIJKLMNOPQRSTUVWXY 32-bit int                  Required  "},
        FieldLineCase{"UnknownTypeHasNoSize", Field("Big", ftLargeint, 8),
                      "    Big                  Unknown                     Optional  "},
        FieldLineCase{"AutoIncIsAutomaticEvenWhenRequired", Field("Id", ftAutoInc, 4, true),
                      "    Id                   Auto-inc counter            Automatic  "},
        FieldLineCase{"WideSizeWrittenWhole", Field("Huge", ftBlob, 1234567),
                      "    Huge                 Binary Large OBject   1234567 Optional  "},
        FieldLineCase{"NameOfExactlyTwenty", Field("ABCDEFGHIJKLMNOPQRST", ftBoolean, 0, true),
                      "    ABCDEFGHIJKLMNOPQRST Boolean                     Required  "},
        FieldLineCase{"BytesOfTheCodePageKept", Field("Caf\xE9", ftString, 2),
                      "    Caf\xE9                 Character/string          2 Optional  "}),
    [](const ::testing::TestParamInfo<FieldLineCase>& info) { return Text(info.param.name); });

struct IndexLineCase {
  const char* name;
  TIndexDef index;
  const char* line;
};

class DumpIndexLineTest : public ::testing::TestWithParam<IndexLineCase> {};

TEST_P(DumpIndexLineTest, NameFieldsAndOptions) {
  EXPECT_EQ(DumpIndexLine(GetParam().index), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpIndexLineTest,
    ::testing::Values(
        IndexLineCase{"UnnamedPrimary", {"", "CustNo", ixPrimary | ixUnique},
                      "    <unnamed>            CustNo(Pri.,Unq.)"},
        IndexLineCase{"BlanksAndControlsAloneAreNoName", {" \t\x01 ", "A", 0},
                      "    <unnamed>            A()"},
        IndexLineCase{"NameTrimmedFieldsJoinedByCommas", {"  ByName\t", "A;B;C", ixCaseInsensitive},
                      "    ByName               A,B,C(No case)"},
        IndexLineCase{"AllOptionsInOrderExpressionAndUpkeepUnshown",
                      {"All", "X", 0x3F},
                      "    All                  X(Pri.,Unq.,Desc.,No case)"},
        IndexLineCase{"DescendingAlone", {"Descending", "Indexed", ixDescending},
                      "    Descending           Indexed(Desc.)"},
        IndexLineCase{"LongNameWrittenWhole", {"AVeryLongIndexNameIndeed", "A", ixUnique},
                      "    AVeryLongIndexNameIndeed A(Unq.)"},
        IndexLineCase{"InnerBlanksKept", {" By Name ", "First Name", 0},
                      "    By Name              First Name()"}),
    [](const ::testing::TestParamInfo<IndexLineCase>& info) { return Text(info.param.name); });

TEST_F(StructureDumpTest, NoTablesGiveTheHeaderAlone) {
  DescribedDatabase d;
  d.dir.Touch("notes.txt");
  d.TablesList.SetDirectory(d.Directory(), d.DB);
  WriteStructureDump(d.dir / "out.txt", d.TablesList, d.DB, d.T, d.dialogs);
  EXPECT_EQ(ReadFile(d.dir / "out.txt"), Joined(Header(fs::canonical(d.dir.Path()).string())));
  EXPECT_TRUE(d.dialogs.Log().empty());
}

TEST_F(StructureDumpTest, ShortNameEndsAtTheFirstDotAndATableWithoutIndexesEndsWithItsFields) {
  DescribedDatabase d;
  d.AddTable("a.b.db", {{Field("X", ftSmallint)}, {}});
  d.TablesList.SetDirectory(d.Directory(), d.DB);
  WriteStructureDump(d.dir / "out.txt", d.TablesList, d.DB, d.T, d.dialogs);
  const std::vector<Text> lines = CrLfLines(ReadFile(d.dir / "out.txt"));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[6], "TABLE: A         " + d.dir / "a.b.db");
  EXPECT_EQ(lines[9], "    X                    16-bit int                  Optional  ");
}

TEST_F(StructureDumpTest, ServerTablesByTheirNames) {
  DescribedDatabase d;
  d.engine->listed = {"orders"};
  d.engine->tables["orders"] = {{Field("no", ftInteger, 0, true)}, {{"orders_pkey", "no", 3}}};
  d.TablesList.SetDirectory("", d.DB);
  d.dialogs.AnswerSave(d.dir / "out.txt");
  EXPECT_TRUE(Dumpstructuretofile(d.TablesList, d.DB, d.T, d.dialogs));
  std::vector<Text> expected = Header("FAKE");
  for (const char* line :
       {"", "TABLE: ORDERS         orders",
        "-------------------------------------------------------------", "FIELDS",
        "    no                   32-bit int                  Required  ", "INDEXES",
        "    orders_pkey          no(Pri.,Unq.)"})
    expected.push_back(line);
  EXPECT_EQ(ReadFile(d.dir / "out.txt"), Joined(expected));
  EXPECT_EQ(d.dialogs.Log()[0].more, std::vector<Text>{""});
}

TEST_F(StructureDumpTest, CancelWritesNothingAndRestoresTheCursor) {
  DescribedDatabase d;
  d.AddTable("A.db", {{Field("X", ftSmallint)}, {}});
  d.TablesList.SetDirectory(d.Directory(), d.DB);
  d.dialogs.CancelSave();
  EXPECT_FALSE(Dumpstructuretofile(d.TablesList, d.DB, d.T, d.dialogs));
  EXPECT_EQ(d.dialogs.busySwitches, (std::vector<bool>{true, false}));
  EXPECT_FALSE(d.T.Active());
  EXPECT_EQ(std::distance(fs::directory_iterator(d.dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(StructureDumpTest, FileThatCannotBeWrittenIsClosedAndReportedByName) {
  DescribedDatabase d;
  d.AddTable("A.db", {{Field("X", ftSmallint)}, {}});
  d.TablesList.SetDirectory(d.Directory(), d.DB);
  const size_t descriptors = OpenDescriptors();

  struct Case {
    Text path;
    Text message;
  };
  for (const Case& c : {Case{d.dir / "missing/out.txt", "Cannot create file "},
                        Case{"/dev/full", "Cannot write file "}}) {
    SCOPED_TRACE(c.path);
    d.dialogs.busySwitches.clear();
    d.dialogs.AnswerSave(c.path);
    try {
      Dumpstructuretofile(d.TablesList, d.DB, d.T, d.dialogs);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message().rfind(c.message + c.path + ": ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(d.dialogs.busySwitches, (std::vector<bool>{true, false}));
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
  EXPECT_FALSE(fs::exists(d.dir.Path() / "missing"));
}

TEST_F(StructureDumpTest, FileSizeLimitStopsTheDumpWithWhatFitKept) {
  SampleDatabase s("db");
  s.TablesList.SetDirectory(s.directory, *s.DB);
  const Text out = s.scratch / "out.txt";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 1000) GTEST_SKIP();
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  Text message;
  try {
    WriteStructureDump(out, s.TablesList, *s.DB, *s.T, s.dialogs);
  } catch (const EInOutError& e) {
    message = e.Message();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(message.rfind("Cannot write file " + out + ": ", 0), 0u) << message;
  const std::string written = ReadFile(out);
  EXPECT_EQ(written.size(), 1000u);
  EXPECT_EQ(written.rfind("DATABASE STRUCTURE FOR PARADOX TABLES\r\n", 0), 0u);
}

TEST_F(StructureDumpTest, TablesGoneOrDamagedSinceTheListWasMadeAreReportedAndSkipped) {
  SampleDatabase s("joins");
  s.TablesList.SetDirectory(s.directory, *s.DB);
  fs::remove(s.directory + "/A.db");
  fs::resize_file(s.directory + "/two.db", 100);
  WriteStructureDump(s.scratch / "out.txt", s.TablesList, *s.DB, *s.T, s.dialogs);

  EXPECT_EQ(s.dialogs.beeps, 2);
  EXPECT_EQ(s.dialogs.Texts("ShowMessage"),
            (std::vector<Text>{"Unable to open table " + s.directory + "/A.db",
                               "Unable to open table " + s.directory + "/two.db"}));
  const std::vector<Text> lines = CrLfLines(ReadFile(s.scratch / "out.txt"));
  EXPECT_TRUE(Block(lines, "A").empty());
  EXPECT_TRUE(Block(lines, "TWO").empty());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const Text& line) { return line.rfind("TABLE: ", 0) == 0; }),
            static_cast<long>(s.TablesList.Items().size()) - 2);
  EXPECT_EQ(lines.back(), "    FK                   FK()");
}

// The dump of each folder of sample tables names every table of the tree, in its order, with
// the tree's fields.
class SampleDumpTest : public StructureDumpTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleDumpTest, AgreesWithTheTree) {
  SampleDatabase s(GetParam());
  const TableTree tree = FillTableTree(s.TablesList, s.directory, *s.DB, *s.T, s.dialogs);
  WriteStructureDump(s.scratch / "out.txt", s.TablesList, *s.DB, *s.T, s.dialogs);
  const std::vector<Text> lines = CrLfLines(ReadFile(s.scratch / "out.txt"));
  const std::vector<Text> header = Header(fs::canonical(s.directory).string());
  ASSERT_GE(lines.size(), header.size());
  EXPECT_EQ(std::vector<Text>(lines.begin(), lines.begin() + 5), header);

  size_t at = 5;
  for (const TableTreeNode& table : tree) {
    ASSERT_LT(at + 4, lines.size());
    EXPECT_EQ(lines[at], "");
    Text name = table.Label, shortName;
    SplitOff(name, ".", shortName);
    EXPECT_EQ(lines[at + 1].rfind("TABLE: " + shortName + "         " + s.directory + "/", 0), 0u)
        << lines[at + 1];
    EXPECT_EQ(lines[at + 3], "FIELDS");
    at += 4;
    for (const TableTreeNode& field : table.Children) {
      ASSERT_LT(at, lines.size());
      EXPECT_EQ(lines[at].rfind("    " + field.Label + " ", 0), 0u) << lines[at];
      ++at;
    }
    if (at < lines.size() && lines[at] == "INDEXES") {
      for (++at; at < lines.size() && !lines[at].empty(); ++at) {
        EXPECT_EQ(lines[at].back(), ')') << lines[at];
      }
    }
  }
  EXPECT_EQ(at, lines.size());
}

INSTANTIATE_TEST_SUITE_P(Folders, SampleDumpTest, SampleFolders(), SampleFolderName);

TEST_F(StructureDumpTest, SampleTablesWithTheirIndexes) {
  SampleDatabase db("db");
  db.TablesList.SetDirectory(db.directory, *db.DB);
  WriteStructureDump(db.scratch / "out.txt", db.TablesList, *db.DB, *db.T, db.dialogs);
  const std::vector<Text> dbLines = CrLfLines(ReadFile(db.scratch / "out.txt"));
  const Text rule(61, '-');
  // A primary key and a single-field secondary index (CUSTOMER.X06 on the sixth field).
  EXPECT_EQ(Block(dbLines, "CUSTOMER"),
            (std::vector<Text>{
                "TABLE: CUSTOMER         " + db.directory + "/CUSTOMER.DB", rule, "FIELDS",
                "    CustNo               Auto-inc counter            Automatic  ",
                "    FirstName            Character/string         51 Optional  ",
                "    LastName             Character/string         50 Optional  ",
                "    EMail                Character/string        100 Optional  ",
                "    Street               Character/string         30 Optional  ",
                "    City                 Character/string         15 Optional  ",
                "    State/Prov           Character/string         20 Optional  ",
                "    Zip/Postal Code      Character/string         10 Optional  ",
                "    Comments             Text memo               100 Optional  ",
                "    DateEntered          Date                        Optional  ", "INDEXES",
                "    <unnamed>            CustNo(Pri.,Unq.)", "    City                 City()"}));
  // A two-field primary key; a table without indexes; a named composite index.
  EXPECT_EQ(Block(dbLines, "SERVER").back(), "    <unnamed>            REQTYPE,URI(Pri.,Unq.)");
  EXPECT_EQ(Block(dbLines, "CONTACTS").back(),
            "    Phone                Character/string         15 Optional  ");
  EXPECT_EQ(Block(dbLines, "AREACODES").back(), "    ste                  State()");

  SampleDatabase joins("joins");
  joins.TablesList.SetDirectory(joins.directory, *joins.DB);
  WriteStructureDump(joins.scratch / "out.txt", joins.TablesList, *joins.DB, *joins.T,
                     joins.dialogs);
  const std::vector<Text> joinLines = CrLfLines(ReadFile(joins.scratch / "out.txt"));
  // Required fields (from the validity file) and two single-field indexes.
  EXPECT_EQ(Block(joinLines, "C"),
            (std::vector<Text>{"TABLE: C         " + joins.directory + "/C.DB", rule, "FIELDS",
                               "    C                    32-bit int                  Required  ",
                               "    A                    32-bit int                  Required  ",
                               "    B                    32-bit int                  Optional  ",
                               "INDEXES", "    <unnamed>            C(Pri.,Unq.)",
                               "    A                    A()", "    B                    B()"}));
  EXPECT_EQ(Block(joinLines, "INDEXED"),
            (std::vector<Text>{"TABLE: INDEXED         " + joins.directory + "/indexed.db", rule,
                               "FIELDS",
                               "    Indexed              32-bit int                  Optional  ",
                               "INDEXES", "    Descending           Indexed(Desc.)"}));
  EXPECT_EQ(Block(joinLines, "FK4").back(), "    reference            FK1,FK()");
}

}  // namespace
