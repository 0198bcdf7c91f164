// The main window's window-independent work: choosing the database's directory, storing edits,
// deleting with a question, offering to save, the temporary report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScriptedDialogs.h"
#include "app/Workspace.h"
#include "useful/Errors.h"

namespace fs = std::filesystem;

namespace {

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name joins the test's random seed and name. Anything left by an earlier run is
    // removed before it is created.
    dir_ = fs::temp_directory_path() /
           ("workspace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteLibrary(const std::string& bytes) {
    // Written in binary so the CR LF line ends reach the file as given.
    std::ofstream(dir_ / "queries.zv", std::ios::binary) << bytes;
  }
  std::string ReadLibrary() const {
    std::ifstream in(dir_ / "queries.zv", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The workspace on the test directory, its library loaded.
  Workspace& Use() {
    // "TEST" becomes the query's database name, and the library file is looked for in the test
    // directory.
    work_.UseDatabase("TEST", dir_.string());
    return work_;
  }

  fs::path dir_;
  ScriptedDialogs dialogs_;
  // Members are built in declaration order, so dialogs_ exists before work_ takes it. The alias
  // file and demo paths do not exist.
  Workspace work_{dialogs_, "/nonexistent/aliases.ini", "/nonexistent/demo"};
};

TEST_F(WorkspaceTest, UseDatabaseSetsThePathsAndLoadsTheLibrary) {
  WriteLibrary("beta|X\r\nAlpha|Y\r\n");
  Workspace& work = Use();
  EXPECT_EQ(work.DatabaseDirectory(), dir_.string());
  EXPECT_EQ(work.Library().LibraryFilePath(), dir_.string() + "/queries.zv");
  EXPECT_EQ(work.Q().DatabaseName(), "TEST");
  // Lines are "name|text"; names come back sorted without case, so "Alpha" precedes "beta".
  EXPECT_EQ(work.Library().QueryNameList(), (std::vector<Text>{"Alpha", "beta"}));
  EXPECT_EQ(work.Library().SelectedIndex(), 0);
  // No report path until SetTemporaryReportPath names zv.tmp in the directory.
  EXPECT_EQ(work.TemporaryReportPath(), "");
  work.SetTemporaryReportPath();
  EXPECT_EQ(work.TemporaryReportPath(), dir_.string() + "/zv.tmp");
  EXPECT_EQ(work.LibraryFileMessage(), "File name: " + dir_.string() + "/queries.zv");
}

TEST_F(WorkspaceTest, StoresTheEditorTextOnlyWhenItChanged) {
  WriteLibrary("Q|OLD\r\n");
  Workspace& work = Use();
  // Ignored: the editor has not been marked as changed.
  work.StoreQueryText("IGNORED\r\n");
  EXPECT_EQ(work.Library().FullQueryList()[0], "Q|OLD");
  EXPECT_FALSE(work.Library().LibraryChanged());

  work.SetSqlChanged(true);
  work.StoreQueryText("SELECT *\r\nFROM T\r\n");
  // Editor lines are joined with '|'. The final CR LF leaves a trailing '|', so "SELECT *\r\nFROM
  // T\r\n" becomes "Q|SELECT *|FROM T|".
  EXPECT_EQ(work.Library().FullQueryList()[0], "Q|SELECT *|FROM T|");
  EXPECT_FALSE(work.SqlChanged());
  EXPECT_TRUE(work.Library().LibraryChanged());
}

TEST_F(WorkspaceTest, DeleteAsksWithTheQuotedName) {
  WriteLibrary("Alpha|X\r\nZed|Y\r\n");
  Workspace& work = Use();
  work.SelectQuery(1);
  // Answers are used in turn: No for the first question, Yes for the second.
  dialogs_.AnswerYesNo(false).AnswerYesNo(true);

  // On No nothing is removed and the library is not marked changed.
  EXPECT_FALSE(work.DeleteQuery());
  EXPECT_EQ(work.Library().FullQueryList().size(), 2u);
  EXPECT_FALSE(work.Library().LibraryChanged());

  EXPECT_TRUE(work.DeleteQuery());
  EXPECT_EQ(work.Library().FullQueryList(), (std::vector<Text>{"Alpha|X"}));
  // Deleting leaves no query selected.
  EXPECT_EQ(work.Library().SelectedIndex(), -1);
  EXPECT_EQ(dialogs_.Texts("YesNoBox"), (std::vector<Text>{"Sure query \"Zed\" is to be deleted",
                                                           "Sure query \"Zed\" is to be deleted"}));
  EXPECT_EQ(dialogs_.Log()[0].more, (std::vector<Text>{"Yes", "No"}));

  // With nothing selected there is nothing to ask.
  EXPECT_FALSE(work.DeleteQuery());
  // Still only the two earlier questions: with nothing selected, no question is asked.
  EXPECT_EQ(dialogs_.Log().size(), 2u);
}

TEST_F(WorkspaceTest, SelectingNothingMakesNoQueryCurrent) {
  WriteLibrary("Alpha|X\r\n");
  Workspace& work = Use();
  // -1 clears the current query; 0 makes the first one current again.
  work.SelectQuery(-1);
  EXPECT_EQ(work.Library().CurrentQueryIndex(), -1);
  work.SelectQuery(0);
  EXPECT_EQ(work.Library().CurrentQueryIndex(), 0);
}

TEST_F(WorkspaceTest, AnUnchangedLibraryIsNotOffered) {
  WriteLibrary("A|1\r\nB|2\r\nC|3\r\n");
  // Three queries loaded and none edited: no question is asked.
  Use().OfferSaveQueryLibrary();
  EXPECT_TRUE(dialogs_.Log().empty());
}

TEST_F(WorkspaceTest, ANewLibraryIsSavedOnYesOnly) {
  Workspace& work = Use();
  work.Library().AddQuery();
  dialogs_.AnswerYesNo(false);
  work.OfferSaveQueryLibrary();
  // On No the library file is not created.
  EXPECT_FALSE(fs::exists(dir_ / "queries.zv"));
  EXPECT_EQ(dialogs_.Texts("YesNoBox"),
            (std::vector<Text>{"Do you want to save the changes to the query list?"}));

  dialogs_.AnswerYesNo(true);
  work.OfferSaveQueryLibrary();
  // On Yes the new query is written as one CR LF line and the changed flag is cleared.
  EXPECT_EQ(ReadLibrary(), "NewQuery|SELECT ...\r\n");
  EXPECT_FALSE(work.Library().LibraryChanged());
}

TEST_F(WorkspaceTest, AFailedSaveRaisesAndStaysChanged) {
  Workspace& work = Use();
  work.Library().AddQuery();
  // A directory at the library's path makes creating the file fail.
  fs::create_directory(dir_ / "queries.zv");  // no file can be made there
  dialogs_.AnswerYesNo(true);
  EXPECT_THROW(work.OfferSaveQueryLibrary(), EFCreateError);
  // The failed save leaves the library marked as changed.
  EXPECT_TRUE(work.Library().LibraryChanged());
}

TEST_F(WorkspaceTest, RemovesTheTemporaryReport) {
  Workspace& work = Use();
  // Removal does nothing without a path and also when the file is already gone.
  work.RemoveTemporaryReport();  // no path yet: nothing happens
  work.SetTemporaryReportPath();
  std::ofstream(work.TemporaryReportPath()) << "report";
  work.RemoveTemporaryReport();
  EXPECT_FALSE(fs::exists(work.TemporaryReportPath()));
  work.RemoveTemporaryReport();  // already gone
}

TEST_F(WorkspaceTest, AnUnopenableDatabaseLeavesTheWorkspaceAsItWas) {
  // The alias file does not exist, so no alias can open. The workspace keeps no connection,
  // directory or library path.
  EXPECT_THROW(work_.OpenDatabase("NO_SUCH_ALIAS"), EDatabaseError);
  EXPECT_FALSE(work_.DB().Connected());
  EXPECT_EQ(work_.DatabaseDirectory(), "");
  EXPECT_EQ(work_.Library().LibraryFilePath(), "");
}

// A server alias's folder is the user's own, whatever the alias is called; never a shared one.
TEST(ServerAliasFolder, IsAPlainFolderInTheUsersDataFolder) {
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string saved = data ? data : "";
  setenv("XDG_DATA_HOME", "/home/u/data", 1);
  // Each '/' in the alias becomes '_' while the dots stay, so "../WH/1" cannot climb out of
  // queries/servers.
  EXPECT_EQ(Workspace::ServerAliasFolder("../WH/1"), "/home/u/data/queries/servers/_.._WH_1");
  unsetenv("XDG_DATA_HOME");
  // Without XDG_DATA_HOME the folder must not lie under /tmp/.
  EXPECT_NE(Workspace::ServerAliasFolder("WH").rfind("/tmp/", 0), 0u);
  // The variable is restored only if it was set; otherwise the unset above leaves it as it was
  // found.
  if (data) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
