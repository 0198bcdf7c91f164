#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "app/QueryLibrary.h"
#include "useful/Errors.h"
#include "FifoRescue.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<Text>;

Text ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Text(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const Text& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

Text CrLfFile(const Lines& entries) {
  Text file;
  for (const Text& e : entries) file += e + "\r\n";
  return file;
}

bool RunningAsRoot() { return ::geteuid() == 0; }

class LibraryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    Text pattern = (fs::temp_directory_path() / "querylib-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ / "queries.zv";
    library_.SetLibraryFilePath(path_.string());
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // A library loaded from these entries (written in this order, CR LF).
  void Load(const Lines& entries) {
    WriteBytes(path_, CrLfFile(entries));
    library_.LoadQueryLibrary();
  }
  Lines DirectoryListing() const {
    Lines names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }

  fs::path dir_, path_;
  QueryLibrary library_;
};

// ---- Reading the file ----------------------------------------------------------------------

struct LoadCase {
  const char* name;
  Text file;
  Lines entries;  // as loaded, in order
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadFile : public LibraryFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFile, LoadsSortedAndSavesCrLf) {
  WriteBytes(path_, GetParam().file);
  library_.AddQuery();  // changed; the load must clear it
  library_.SetCurrentQueryIndex(7);
  library_.LoadQueryLibrary();

  const bool empty = GetParam().entries.empty();
  EXPECT_EQ(library_.FullQueryList(), GetParam().entries);
  EXPECT_FALSE(library_.LibraryChanged());
  EXPECT_EQ(library_.CurrentQueryIndex(), empty ? 7 : 0);
  EXPECT_EQ(library_.SelectedIndex(), empty ? -1 : 0);
  ASSERT_EQ(library_.QueryNameList().size(), GetParam().entries.size());

  if (GetParam().file.find('\0') != Text::npos) {
    // The text after a NUL was not read: saving would lose it, so the file stays as it is.
    EXPECT_THROW(library_.SaveQueryLibrary(), EFCreateError);
    EXPECT_EQ(ReadBytes(path_), GetParam().file);
    return;
  }
  library_.SaveQueryLibrary();
  EXPECT_EQ(ReadBytes(path_), CrLfFile(GetParam().entries));
}

const Text LongEntry = "Long|" + Text(6000, 'x') + "|" + Text(3000, 'y');

INSTANTIATE_TEST_SUITE_P(
    QueryLibrary, LoadFile,
    ::testing::Values(
        LoadCase{"CrLf", "beta|X\r\nAlpha|Y\r\n", {"Alpha|Y", "beta|X"}},
        LoadCase{"LfOnly", "beta|X\nAlpha|Y\n", {"Alpha|Y", "beta|X"}},
        LoadCase{"CrOnlyLastLineOpen", "beta|X\rAlpha|Y", {"Alpha|Y", "beta|X"}},
        LoadCase{"BlankAndBlankOnlyLines",
                 "\r\nbeta|X\r\n\r\n \t \r\n\n\r\x01\x1f\r\nAlpha|Y\n \n",
                 {"Alpha|Y", "beta|X"}},
        LoadCase{"BlanksAtEndsKept", "  spaced |A \t\r\nb|\r\n", {"  spaced |A \t", "b|"}},
        LoadCase{"NulEndsTheText", Text("beta|X\r\nAl\0pha|Y\r\nzed|Z\r\n", 25), {"Al", "beta|X"}},
        LoadCase{"BytesAboveAscii",
                 "zulu|B\r\n\xC9t\xE9|A \xA3\xFF\r\nepsilon|C\r\n",
                 {"epsilon|C", "\xC9t\xE9|A \xA3\xFF", "zulu|B"}},
        LoadCase{"EntryLongerThan4095Kept",
                 "b|1\r\n" + LongEntry + "\r\na|2\r\n",
                 {"a|2", "b|1", LongEntry}},
        LoadCase{"EmptyFile", "", {}}),
    [](const auto& info) { return info.param.name; });

// A library as the Windows program writes it: each line at its place in Windows' order.
const Lines WindowsOrder = {
    "_temp|x",
    "1st|y",
    "\xC0 la carte|t",
    "alpha 2|w",
    "Alphabet|u",
    "Alpha-Beta|v",
    "b|",
    "coop|",
    "co-op|",
    "\xE9t\xE9|",
    "\xC9T\xC9S|",
    "Q",
    "Q|x",
    "QA|s",
    "Stra\xDF"
    "e|",
    "Zed|",
};

TEST_F(LibraryFile, WindowsOrderedFileSavesBackByteForByte) {
  WriteBytes(path_, CrLfFile(WindowsOrder));
  library_.LoadQueryLibrary();
  library_.SaveQueryLibrary();
  EXPECT_EQ(ReadBytes(path_), CrLfFile(WindowsOrder));

  Lines reversed(WindowsOrder.rbegin(), WindowsOrder.rend());
  Load(reversed);
  EXPECT_EQ(library_.FullQueryList(), WindowsOrder);
}

TEST(CompareQueryLines, OrdersAsWindowsDoes) {
  struct Pair {
    Text a, b;
    int sign;
  };
  const Pair pairs[] = {
      {"abc", "ABC", 0},
      {"\xE9t\xE9", "\xC9T\xC9", 0},  // accented capitals fold too
      {"\x8A"
       "a",
       "\x9A"
       "A",
       0},                             // Š š
      {"resume", "r\xE9sum\xE9", -1},  // accents only break ties
      {"r\xE9sum\xE9", "resumes", -1},
      {"\xC0 b", "ab", -1},
      {"coop", "co-op", -1},  // "-" weighs last
      {"co-op", "cop", -1},
      {"it's", "its", 1},
      {"Q|x", "QA|y", -1},  // "|" before letters: the names' order
      {"Q", "Q|", -1},
      {"a_b", "ab", -1},
      {"Z 9", "Z9", -1},
      {"Z9", "Za", -1},
      {"strasse",
       "stra\xDF"
       "e",
       -1},                     // ß as ss
      {"\xC6gir", "aegir", 1},  // Æ as ae
      {"\xC6gir", "afar", -1},
      {"zz", "\xFEorn", -1},  // þ after z
      {"a\x01"
       "b",
       "ab", 0},  // control characters weigh nothing
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(CompareQueryLines(p.a, p.b), p.sign) << p.a << " / " << p.b;
    EXPECT_EQ(CompareQueryLines(p.b, p.a), -p.sign) << p.b << " / " << p.a;
  }
}

TEST_F(LibraryFile, MissingFileChangesNothingButTheLists) {
  Load({"a|1", "b|2"});
  library_.AddQuery();
  library_.SetCurrentQueryIndex(2);
  library_.SetLibraryFilePath((dir_ / "none" / "queries.zv").string());
  library_.LoadQueryLibrary();
  EXPECT_TRUE(library_.FullQueryList().empty());
  EXPECT_TRUE(library_.QueryNameList().empty());
  EXPECT_EQ(library_.SelectedIndex(), -1);
  EXPECT_EQ(library_.CurrentQueryIndex(), 2);
  EXPECT_TRUE(library_.LibraryChanged());
}

TEST_F(LibraryFile, FileOfBlankLinesClearsTheFlagAndKeepsTheIndex) {
  library_.AddQuery();
  library_.SetCurrentQueryIndex(3);
  WriteBytes(path_, "\r\n  \r\n\t\n");
  library_.LoadQueryLibrary();
  EXPECT_TRUE(library_.FullQueryList().empty());
  EXPECT_FALSE(library_.LibraryChanged());
  EXPECT_EQ(library_.CurrentQueryIndex(), 3);
}

TEST_F(LibraryFile, FileThatCannotBeOpenedRaisesWithEmptyLists) {
  Load({"a|1"});
  fs::create_directory(dir_ / "sub");
  const Text unreadable = (dir_ / "sub").string();  // exists, but no file to read
  library_.SetLibraryFilePath(unreadable);
  try {
    library_.LoadQueryLibrary();
    FAIL() << "no error raised";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + unreadable);
  }
  EXPECT_TRUE(library_.FullQueryList().empty());
  EXPECT_TRUE(library_.QueryNameList().empty());

  // Queries added since never replace the library that could not be read, once it is back.
  fs::remove(dir_ / "sub");
  WriteBytes(dir_ / "sub", "Kept|1\r\n");
  library_.AddQuery();
  EXPECT_THROW(library_.SaveQueryLibrary(), EFCreateError);
  EXPECT_EQ(ReadBytes(dir_ / "sub"), "Kept|1\r\n");
  EXPECT_TRUE(library_.LibraryChanged());
}

TEST_F(LibraryFile, FifoInPlaceOfTheFileRaisesWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_FALSE(NeededAWriterFor(path_.string(), [&] {
    EXPECT_THROW(library_.LoadQueryLibrary(), EFOpenError);
  }));
}

// ---- Working on the library ----------------------------------------------------------------

TEST_F(LibraryFile, AddInsertsAtItsSortedPlaceAndSelectsIt) {
  Load({"Alpha|X", "Zed|Y"});
  library_.AddQuery();
  EXPECT_EQ(library_.FullQueryList(), (Lines{"Alpha|X", "NewQuery|SELECT ...", "Zed|Y"}));
  EXPECT_EQ(library_.QueryNameList(), (Lines{"Alpha", "NewQuery", "Zed"}));
  EXPECT_EQ(library_.CurrentQueryIndex(), 1);
  EXPECT_EQ(library_.SelectedIndex(), 1);
  EXPECT_TRUE(library_.LibraryChanged());
  EXPECT_EQ(library_.CurrentSqlLines(), (Lines{"SELECT ..."}));
}

TEST_F(LibraryFile, RenameKeepsThePositionUntilTheNextLoad) {
  Load({"Alpha|X", "Zed|Y"});
  library_.SetSelectedIndex(1);
  library_.SetCurrentQueryIndex(1);
  library_.AcceptQueryName("Able");
  library_.AcceptQueryName("Able");  // the window's second call on hiding the editor
  EXPECT_EQ(library_.FullQueryList(), (Lines{"Alpha|X", "Able|Y"}));
  EXPECT_EQ(library_.QueryNameList(), (Lines{"Alpha", "Able"}));
  EXPECT_EQ(library_.CurrentQueryIndex(), 1);
  EXPECT_TRUE(library_.LibraryChanged());

  library_.SaveQueryLibrary();
  EXPECT_EQ(ReadBytes(path_), "Alpha|X\r\nAble|Y\r\n");
  library_.LoadQueryLibrary();
  EXPECT_EQ(library_.FullQueryList(), (Lines{"Able|Y", "Alpha|X"}));
}

struct RenameCase {
  const char* name;
  Text entry, newName, expected, shownName;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class Rename : public LibraryFile, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(Rename, ReplacesTheNameOnly) {
  Load({GetParam().entry});
  library_.AcceptQueryName(GetParam().newName);
  EXPECT_EQ(library_.FullQueryList(), Lines{GetParam().expected});
  EXPECT_EQ(library_.QueryNameList(), Lines{GetParam().shownName});
}

INSTANTIATE_TEST_SUITE_P(
    QueryLibrary, Rename,
    ::testing::Values(RenameCase{"NameAlone", "Q", "R", "R|", "R"},
                      RenameCase{"BarStartsTheSql", "Q|A", "X|Y", "X|Y|A", "X"},
                      RenameCase{"EmptyName", "Q|A", "", "|A", ""},
                      RenameCase{"BlanksKept", "Q|A", " R ", " R |A", " R "},
                      RenameCase{"PastedLineBreak", "Q|A", "X\r\nY\nZ", "X|Y|Z|A", "X"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LibraryFile, RenameAndDeleteNeedASelection) {
  Load({"a|1", "b|2"});
  library_.SaveQueryLibrary();  // clears the changed flag
  library_.SetSelectedIndex(-1);
  library_.AcceptQueryName("x");
  library_.DeleteQuery();
  EXPECT_EQ(library_.FullQueryList(), (Lines{"a|1", "b|2"}));
  EXPECT_FALSE(library_.LibraryChanged());
}

TEST_F(LibraryFile, DeleteRemovesTheSelectedEntryFromBothLists) {
  Load({"a|1", "b|2", "c|3"});
  library_.SetSelectedIndex(1);
  library_.SetCurrentQueryIndex(1);
  library_.DeleteQuery();
  EXPECT_EQ(library_.FullQueryList(), (Lines{"a|1", "c|3"}));
  EXPECT_EQ(library_.QueryNameList(), (Lines{"a", "c"}));
  EXPECT_EQ(library_.SelectedIndex(), -1);
  EXPECT_EQ(library_.CurrentQueryIndex(), 1);
  EXPECT_TRUE(library_.LibraryChanged());
}

// After a deletion the editor's text belongs to no entry: it must reach neither the entry that
// moved into the deleted one's place nor a place past the end.
TEST_F(LibraryFile, TextTypedAfterADeletionIsNeverStored) {
  for (int32_t deleted : {1, 2}) {
    Load({"a|1", "b|2", "c|3"});
    library_.SetSelectedIndex(deleted);
    library_.SetCurrentQueryIndex(deleted);
    library_.DeleteQuery();
    Lines left = library_.FullQueryList();
    library_.StoreQueryText("typed\r\n");
    EXPECT_EQ(library_.FullQueryList(), left) << "deleted " << deleted;
  }
}

struct StoreCase {
  const char* name;
  Text editor, entry;
  Lines lines;  // what the editor shows again
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class Store : public LibraryFile, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(Store, EditorTextBecomesTheSql) {
  Load({"Q|old"});
  library_.StoreQueryText(GetParam().editor);
  EXPECT_EQ(library_.FullQueryList(), Lines{GetParam().entry});
  EXPECT_EQ(library_.CurrentSqlLines(), GetParam().lines);
  EXPECT_TRUE(library_.LibraryChanged());

  library_.SaveQueryLibrary();
  library_.LoadQueryLibrary();
  EXPECT_EQ(library_.FullQueryList(), Lines{GetParam().entry}) << "one line in the file";
}

INSTANTIATE_TEST_SUITE_P(
    QueryLibrary, Store,
    ::testing::Values(
        StoreCase{
            "TwoLines", "SELECT *\r\nFROM T\r\n", "Q|SELECT *|FROM T|", {"SELECT *", "FROM T"}},
        StoreCase{"EmptyEditor", "", "Q|", {}},
        StoreCase{"TypedBarsAreLineBreaks", "a || b\r\n", "Q|a || b|", {"a ", "", " b"}},
        StoreCase{"PastedLoneLf", "A\nB\n", "Q|A|B|", {"A", "B"}},
        StoreCase{"PastedLoneCr", "A\rB\r\n", "Q|A|B|", {"A", "B"}},
        StoreCase{"NulDropped", Text("A\0B\r\n", 5), "Q|AB|", {"AB"}},
        StoreCase{"LongerThan4095",
                  Text(5000, 's') + "\r\n",
                  "Q|" + Text(5000, 's') + "|",
                  {Text(5000, 's')}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LibraryFile, FinalBarClosesTheLastSqlLine) {
  struct Case {
    Text entry;
    Lines lines;
  };
  const Case cases[] = {
      {"Q|A||B", {"A", "", "B"}}, {"Q|A|", {"A"}}, {"Q||", {""}}, {"Q|", {}}, {"Q", {}},
  };
  for (const Case& c : cases) {
    Load({c.entry});
    EXPECT_EQ(library_.CurrentSqlLines(), c.lines) << c.entry;
    EXPECT_EQ(library_.CurrentName(), "Q");
  }
}

// ---- Saving --------------------------------------------------------------------------------

TEST_F(LibraryFile, EmptyLibrarySavesAnEmptyFile) {
  library_.SaveQueryLibrary();
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_EQ(fs::file_size(path_), 0u);
}

TEST_F(LibraryFile, SaveReplacesTheFileWholeKeepingItsPermissions) {
  WriteBytes(path_, "old|1\r\n");
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  library_.LoadQueryLibrary();
  library_.AddQuery();
  library_.SaveQueryLibrary();
  EXPECT_EQ(ReadBytes(path_), "NewQuery|SELECT ...\r\nold|1\r\n");
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(library_.LibraryChanged());
  EXPECT_EQ(DirectoryListing(), Lines{"queries.zv"});
}

enum class SaveFault { ReadOnlyDirectory, ReadOnlyFile, DiskFull, MissingDirectory };

class FailedSave : public LibraryFile, public ::testing::WithParamInterface<SaveFault> {};

// Whatever stops the save, the old file stays whole, nothing is left beside it, and the library
// still counts as changed.
TEST_P(FailedSave, KeepsTheOldFileAndTheChangedFlag) {
  const Text old = "old|1\r\n" + Text(100, 'o') + "\r\n";
  WriteBytes(path_, old);
  library_.LoadQueryLibrary();
  library_.AddQuery();
  Text target = path_.string();

  rlimit limit{};
  switch (GetParam()) {
    case SaveFault::ReadOnlyDirectory:
      if (RunningAsRoot()) GTEST_SKIP() << "permissions do not bind root";
      fs::permissions(dir_,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      break;
    case SaveFault::ReadOnlyFile:
      if (RunningAsRoot()) GTEST_SKIP() << "permissions do not bind root";
      fs::permissions(path_, fs::perms::owner_read);
      break;
    case SaveFault::DiskFull:
      break;
    case SaveFault::MissingDirectory:
      target = (dir_ / "gone" / "queries.zv").string();
      library_.SetLibraryFilePath(target);
      break;
  }

  Text message;
  if (GetParam() == SaveFault::DiskFull) {
    // A file-size limit makes writes fail the way a full disk does, even for root.
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
      library_.SaveQueryLibrary();
    } catch (const EFCreateError& e) {
      message = e.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
  } else {
    try {
      library_.SaveQueryLibrary();
    } catch (const EFCreateError& e) {
      message = e.Message();
    }
  }

  EXPECT_EQ(message, "Cannot create file " + target);
  EXPECT_TRUE(library_.LibraryChanged());
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(ReadBytes(path_), old);
  EXPECT_EQ(DirectoryListing(), Lines{"queries.zv"});
}

const char* const SaveFaultNames[] = {"ReadOnlyDirectory", "ReadOnlyFile", "DiskFull",
                                      "MissingDirectory"};
void PrintTo(SaveFault fault, std::ostream* os) { *os << SaveFaultNames[int(fault)]; }
std::string SaveFaultName(const ::testing::TestParamInfo<SaveFault>& info) {
  return SaveFaultNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(QueryLibrary, FailedSave,
                         ::testing::Values(SaveFault::ReadOnlyDirectory, SaveFault::ReadOnlyFile,
                                           SaveFault::DiskFull, SaveFault::MissingDirectory),
                         SaveFaultName);

}  // namespace
