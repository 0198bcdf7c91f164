// The table list, the table definitions tree and the type words it shares with the structure
// dump: which files are tables and in what order, what a table that does not open costs, servers,
// and the tree of the real sample tables.
#include <gtest/gtest.h>

#include <filesystem>

#include "TableScanFixtures.h"
#include "app/StructureDump.h"
#include "app/TableTree.h"
#include "useful/Format.h"
#include "useful/TextHelpers.h"

using namespace table_scan;

namespace {

// The names mix the extension's case and also include a hidden file, other extensions, a bare
// ".db" and a directory named "folder.db". There are also links to a file, to nothing and to a
// directory, and the whole folder is reached through a directory link. Only regular files ending
// in ".db" in any case, links to such files included, are expected to be listed.
TEST(TablesList, ListsTheRegularDbFilesSortedWithoutRegardToCase) {
  ScratchDir dir;
  fs::create_directory(dir.Path() / "real");
  const fs::path real = dir.Path() / "real";
  for (const char* name : {"Orders.db", "Clients.DB", "ab.db", "a_b.db", "AB.db", "zeta.dB",
                           ".hidden.db", "notes.txt", "orders.dbf", "ORDERS.PX", ".db"})
    std::ofstream(real / name) << "x";
  fs::create_directory(real / "folder.db");
  fs::create_symlink(real / "Orders.db", real / "link.db");
  fs::create_symlink(real / "missing.db", real / "broken.db");
  fs::create_symlink(real / "folder.db", real / "dirlink.db");
  fs::create_directory_symlink(real, dir.Path() / "via-link");

  TTablesList list;
  const Text given = (dir.Path() / "via-link").string();
  list.SetDirectory(given);
  // The expected order compares names without case, with '_' ahead of letters ("a_b.db" before
  // "ab.db"). Names equal apart from case keep capitals first ("AB.db" before "ab.db").
  EXPECT_EQ(list.Items(), (std::vector<Text>{"a_b.db", "AB.db", "ab.db", "Clients.DB", "link.db",
                                             "Orders.db", "zeta.dB"}));
  EXPECT_FALSE(list.IsServer());
  // The directory shown is the real one; the tables are named under the directory as given.
  EXPECT_EQ(list.Directory(), fs::canonical(real).string());
  EXPECT_EQ(list.DatabaseDirectory(), given);
  EXPECT_EQ(list.TablePath("Orders.db"), given + "/Orders.db");
  // A trailing separator on the given directory must not double the '/' in a table's path.
  list.SetDirectory(given + "/");
  EXPECT_EQ(list.TablePath("Orders.db"), given + "/Orders.db");
}

TEST(TablesList, DirectoryThatCannotBeListedRaisesAndEmptiesTheList) {
  ScratchDir dir;
  dir.Touch("A.db");
  TTablesList list;
  list.SetDirectory(dir.Path().string());
  ASSERT_EQ(list.Items().size(), 1u);
  const Text missing = dir / "gone";
  // If SetDirectory returns normally instead of raising, the test records a failure and goes on to
  // the checks below.
  try {
    list.SetDirectory(missing);
    ADD_FAILURE() << "no error for a missing directory";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("Cannot list the directory " + missing), Text::npos) << e.Message();
  }
  // After the failed listing, the "A.db" found earlier is gone and no directory is kept.
  EXPECT_TRUE(list.Items().empty());
  EXPECT_TRUE(list.Directory().empty());
}

// Tree label and dump field line of every field type, from a field of size 7 that is optional.
struct TypeWordsCase {
  // The field type whose words are checked.
  TFieldType type;
  // Expected TreeTypeLabel for a field of size 7.
  const char* tree;
  // Expected type word in the dump line, before padding.
  const char* dump;
  // Whether the dump line shows the size 7 in its size column.
  bool sizeShown;
};

class FieldTypeWordsTest : public ::testing::TestWithParam<TypeWordsCase> {};

TEST_P(FieldTypeWordsTest, TreeLabelAndDumpColumns) {
  const TypeWordsCase& c = GetParam();
  // Size 7 and not required, so every case except ftAutoInc ends in "Optional".
  const TFieldDef field = Field("F", c.type, 7);
  EXPECT_EQ(TreeTypeLabel(field), c.tree);
  Text label = c.dump;
  // The type word is padded to 21 characters, so "Boolean" (7) gets 14 spaces; longer words are
  // left as they are.
  label.resize(std::max<size_t>(label.size(), 21), ' ');
  // An auto-increment field is reported as "Automatic" in place of "Optional".
  const Text last = c.type == ftAutoInc ? "Automatic" : "Optional";
  // The size column is seven characters wide either way: "     7 " when shown, seven spaces when
  // not.
  const Text size = c.sizeShown ? "     7 " : "       ";
  // Expected layout: four spaces, the name padded to its column, the padded type, the size column,
  // the last word, then two trailing spaces.
  EXPECT_EQ(DumpFieldLine(field), "    F                    " + label + size + last + "  ");
}

// Only strings differ between the two outputs ("String(7)" in the tree, "Character/string" in the
// dump). Every type after ftTypedBinary is expected to read "Unknown" in both.
INSTANTIATE_TEST_SUITE_P(
    EveryType, FieldTypeWordsTest,
    ::testing::Values(
        TypeWordsCase{ftUnknown, "Unknown", "Unknown", false},
        TypeWordsCase{ftString, "String(7)", "Character/string", true},
        TypeWordsCase{ftSmallint, "16-bit int", "16-bit int", false},
        TypeWordsCase{ftInteger, "32-bit int", "32-bit int", false},
        TypeWordsCase{ftWord, "16-bit unsigned", "16-bit unsigned", false},
        TypeWordsCase{ftBoolean, "Boolean", "Boolean", false},
        TypeWordsCase{ftFloat, "Floating-point", "Floating-point", false},
        TypeWordsCase{ftCurrency, "Money", "Money", false},
        TypeWordsCase{ftBCD, "BCD", "BCD", true},
        TypeWordsCase{ftDate, "Date", "Date", false},
        TypeWordsCase{ftTime, "Time", "Time", false},
        TypeWordsCase{ftDateTime, "Date and time", "Date and time", false},
        TypeWordsCase{ftBytes, "Fixed no of bytes", "Fixed no of bytes", true},
        TypeWordsCase{ftVarBytes, "Variable no. of bytes", "Variable no. of bytes", true},
        TypeWordsCase{ftAutoInc, "Auto-inc counter", "Auto-inc counter", false},
        TypeWordsCase{ftBlob, "Binary Large OBject", "Binary Large OBject", true},
        TypeWordsCase{ftMemo, "Text memo", "Text memo", true},
        TypeWordsCase{ftGraphic, "Bitmap", "Bitmap", true},
        TypeWordsCase{ftFmtMemo, "Formatted text memo", "Formatted text memo", false},
        TypeWordsCase{ftParadoxOle, "Paradox OLE", "Paradox OLE", false},
        TypeWordsCase{ftDBaseOle, "dBASE OLE", "dBASE OLE", false},
        TypeWordsCase{ftTypedBinary, "Typed binary", "Typed binary", false},
        TypeWordsCase{ftCursor, "Unknown", "Unknown", false},
        TypeWordsCase{ftFixedChar, "Unknown", "Unknown", false},
        TypeWordsCase{ftWideString, "Unknown", "Unknown", false},
        TypeWordsCase{ftLargeint, "Unknown", "Unknown", false},
        TypeWordsCase{ftADT, "Unknown", "Unknown", false},
        TypeWordsCase{ftArray, "Unknown", "Unknown", false},
        TypeWordsCase{ftReference, "Unknown", "Unknown", false},
        TypeWordsCase{ftDataSet, "Unknown", "Unknown", false}),
    [](const ::testing::TestParamInfo<TypeWordsCase>& info) {
      // Each case is named by FieldTypeName, so those names must be unique and valid as test
      // names.
      return Text(FieldTypeName(info.param.type));
    });

TEST(TreeTypeLabel, AThreeCharacterStringIsADay) {
  // Only a string of exactly 3 characters gets the Day label; sizes 20 and 1 below stay plain
  // strings.
  EXPECT_EQ(TreeTypeLabel(Field("Since", ftString, 3)), "Day[string(3)]");
  EXPECT_EQ(TreeTypeLabel(Field("Name", ftString, 20)), "String(20)");
  EXPECT_EQ(TreeTypeLabel(Field("Flag", ftString, 1)), "String(1)");
  // Only strings: a memo of 3 is a memo.
  EXPECT_EQ(TreeTypeLabel(Field("Note", ftMemo, 3)), "Text memo");
}

TEST(TableTree, TablesInListOrderAndOneThatDoesNotOpenIsReportedAndLeftOut) {
  DescribedDatabase d;
  // A required floating-point number and a 3-character string, the latter labelled
  // "Day[string(3)]".
  d.AddTable("Orders.db", {{Field("OrderNo", ftFloat, 0, true), Field("Day", ftString, 3)}, {}});
  d.AddTable("Clients.db", {{Field("Id", ftAutoInc), Field("Name", ftString, 30)}, {}});
  // The engine has no definition for this path, so DescribeTable throws "Corrupt table".
  d.dir.Touch("Broken.db");  // the engine cannot read it

  // The callback is given each table node as it is added, so this records which tables made it and
  // in what order.
  std::vector<Text> added;
  const TableTree tree =
      FillTableTree(d.TablesList, d.Directory(), d.DB, d.T, d.dialogs,
                    [&](const TableTreeNode& table) { added.push_back(table.Label); });

  // Table labels are upper-cased, field names are indented two spaces and type labels four.
  // Broken.db is missing and Clients comes before Orders.
  EXPECT_EQ(TableTreeLines(tree), (std::vector<Text>{"CLIENTS.DB", "  Id", "    Auto-inc counter",
                                                      "  Name", "    String(30)", "ORDERS.DB",
                                                      "  OrderNo", "    Floating-point", "  Day",
                                                      "    Day[string(3)]"}));
  EXPECT_EQ(added, (std::vector<Text>{"CLIENTS.DB", "ORDERS.DB"}));
  // One beep and one message for the one table that failed.
  EXPECT_EQ(d.dialogs.beeps, 1);
  EXPECT_EQ(d.dialogs.Boxes(), std::vector<Text>{"ShowMessage"});
  EXPECT_EQ(d.dialogs.Texts("ShowMessage"),
            std::vector<Text>{"Unable to open table " + (d.dir / "Broken.db")});
  // Two, the number of tables that opened out of the three listed.
  EXPECT_EQ(d.dialogs.processMessages, 2);
  // A table that fails to open stays in the list; it is only left out of the tree.
  EXPECT_EQ(d.TablesList.Items(), (std::vector<Text>{"Broken.db", "Clients.db", "Orders.db"}));
  // T stays open on the last table that opened.
  EXPECT_TRUE(d.T.Active());
  EXPECT_EQ(d.T.TableName(), d.dir / "Orders.db");
  EXPECT_EQ(d.T.DatabaseName(), "FAKE");
}

TEST(TableTree, EmptyDirectoryGivesAnEmptyTreeWithoutAWord) {
  DescribedDatabase d;
  d.dir.Touch("readme.txt");
  // "readme.txt" is not a table, so nothing is listed, nothing is shown and T is never opened.
  EXPECT_TRUE(FillTableTree(d.TablesList, d.Directory(), d.DB, d.T, d.dialogs).empty());
  EXPECT_TRUE(d.dialogs.Log().empty());
  EXPECT_EQ(d.dialogs.beeps, 0);
  EXPECT_FALSE(d.T.Active());
}

TEST(TableTree, DirectoryThatCannotBeListedIsReportedOnce) {
  DescribedDatabase d;
  const Text missing = d.dir / "gone";
  // The listing error does not escape FillTableTree: the tree comes back empty and the error is
  // shown once as a NoteBox naming the path.
  EXPECT_TRUE(FillTableTree(d.TablesList, missing, d.DB, d.T, d.dialogs).empty());
  ASSERT_EQ(d.dialogs.Texts("NoteBox").size(), 1u);
  EXPECT_NE(d.dialogs.Texts("NoteBox")[0].find(missing), Text::npos);
  EXPECT_TRUE(d.TablesList.Items().empty());
}

TEST(TableTree, ServerTablesAreNamedAsTheServerListsThem) {
  DescribedDatabase d;
  // "odd/name" keeps its slash, since server names are not file paths.
  d.engine->listed = {"orders", "Clients", "odd/name"};
  d.engine->tables["orders"] = {{Field("no", ftInteger)}, {}};
  d.engine->tables["Clients"] = {{Field("name", ftString, 3)}, {}};
  d.engine->tables["odd/name"] = {{}, {}};

  // An empty directory makes the list come from the engine's ListTables instead of a folder.
  const TableTree tree = FillTableTree(d.TablesList, "", d.DB, d.T, d.dialogs);
  // Sorted without case and upper-cased. ODD/NAME has no fields and so no children, and Clients'
  // 3-character string is a Day.
  EXPECT_EQ(TableTreeLines(tree), (std::vector<Text>{"CLIENTS", "  name", "    Day[string(3)]",
                                                      "ODD/NAME", "ORDERS", "  no",
                                                      "    32-bit int"}));
  EXPECT_TRUE(d.TablesList.IsServer());
  // For a server, Directory reports the database name.
  EXPECT_EQ(d.TablesList.Directory(), "FAKE");
  // The last table in order, named bare as the server lists it.
  EXPECT_EQ(d.T.TableName(), "orders");
  EXPECT_EQ(d.dialogs.beeps, 0);
}

// Every folder of sample tables: the tree holds the tables that open, in order, each with the
// fields TTable reads and their labels.
class SampleTreeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleTreeTest, AgreesWithTheTableDefinitions) {
  SampleDatabase s(GetParam());
  const TableTree tree = FillTableTree(s.TablesList, s.directory, *s.DB, *s.T, s.dialogs);
  // No beep: every sample table in the folder is expected to open.
  EXPECT_EQ(s.dialogs.beeps, 0);
  ASSERT_EQ(tree.size(), s.TablesList.Items().size());

  // A second table on the same session reopens each table, so the tree can be compared with its
  // field definitions.
  TTable check(*s.session);
  check.SetDatabaseName("SAMPLES");
  for (size_t i = 0; i < tree.size(); ++i) {
    const Text& item = s.TablesList.Items()[i];
    EXPECT_EQ(tree[i].Label, UpperCase(item));
    check.SetTableName(s.directory + "/" + item);
    check.Open();
    ASSERT_EQ(tree[i].Children.size(), check.FieldDefs().size()) << item;
    for (size_t f = 0; f < tree[i].Children.size(); ++f) {
      const TableTreeNode& field = tree[i].Children[f];
      EXPECT_EQ(field.Label, check.FieldDefs()[f].Name);
      // Each field node holds exactly one child, its type label, which has no children of its own.
      ASSERT_EQ(field.Children.size(), 1u);
      EXPECT_EQ(field.Children[0].Label, TreeTypeLabel(check.FieldDefs()[f]));
      EXPECT_TRUE(field.Children[0].Children.empty());
    }
  }
}

// Each test is named after its folder.
INSTANTIATE_TEST_SUITE_P(Folders, SampleTreeTest, SampleFolders(), SampleFolderName);

TEST(SampleTree, CustomerTable) {
  SampleDatabase s("db");
  const TableTree tree = FillTableTree(s.TablesList, s.directory, *s.DB, *s.T, s.dialogs);
  const auto customer = std::find_if(tree.begin(), tree.end(), [](const TableTreeNode& table) {
    return table.Label == "CUSTOMER.DB";
  });
  ASSERT_NE(customer, tree.end());
  EXPECT_EQ(TableTreeLines({*customer}),
            (std::vector<Text>{"CUSTOMER.DB",       "  CustNo",          "    Auto-inc counter",
                               "  FirstName",       "    String(51)",    "  LastName",
                               "    String(50)",    "  EMail",           "    String(100)",
                               "  Street",          "    String(30)",    "  City",
                               "    String(15)",    "  State/Prov",      "    String(20)",
                               "  Zip/Postal Code", "    String(10)",    "  Comments",
                               "    Text memo",     "  DateEntered",     "    Date"}));
  std::vector<Text> tables;
  for (const TableTreeNode& table : tree) tables.push_back(table.Label);
  // "AREACODE.DB" precedes "AREACODES.DB": a name that is a prefix of another sorts first.
  EXPECT_EQ(tables, (std::vector<Text>{"AREACODE.DB", "AREACODES.DB", "CONTACTS.DB", "CUSTOMER.DB",
                                       "DECIMAL.DB", "GENERAL.DB", "HERCULES.DB", "ORDERS.DB",
                                       "ROMAN8.DB", "SERVER.DB"}));
}

TEST(SampleTree, DamagedAndLockedTablesAreReportedAndTheRestListed) {
  SampleDatabase s("joins");
  // Cut to 100 bytes so the table can no longer be opened.
  fs::resize_file(s.directory + "/two.db", 100);
  const TableTree tree = FillTableTree(s.TablesList, s.directory, *s.DB, *s.T, s.dialogs);
  EXPECT_EQ(s.dialogs.beeps, 1);
  EXPECT_EQ(s.dialogs.Texts("ShowMessage"),
            std::vector<Text>{"Unable to open table " + s.directory + "/two.db"});
  // Every table but the damaged one is in the tree.
  ASSERT_EQ(tree.size(), s.TablesList.Items().size() - 1);
  EXPECT_EQ(tree.back().Label, "TO_MULTIPLE.DB");
  // The damaged table is the last of the list: T is left closed on it.
  EXPECT_EQ(s.T->TableName(), s.directory + "/two.db");
  EXPECT_FALSE(s.T->Active());

  // Password-protected tables cannot be read: each is reported, none is listed.
  SampleDatabase locked("encrypt");
  // Opening these tables fails; three reports are expected and the tree stays empty.
  EXPECT_TRUE(FillTableTree(locked.TablesList, locked.directory, *locked.DB, *locked.T,
                            locked.dialogs)
                  .empty());
  EXPECT_EQ(locked.dialogs.beeps, 3);
  EXPECT_EQ(locked.dialogs.Texts("ShowMessage").size(), 3u);
}

}  // namespace
