#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ReportViewer.h"
#include "app/ScriptedDialogs.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<Text>;

class ReportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("queries-viewer-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  Text Path(const Text& name) const { return (dir_ / name).string(); }
  static void WriteFile(const Text& path, const Text& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static Text ReadFile(const Text& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // A report of `count` lines of `width` characters.
  Text Report(int count, int width) {
    Text bytes;
    for (int i = 0; i < count; ++i) bytes += Text(width, 'a' + i % 26) + "\r\n";
    const Text path = Path("zv.tmp");
    WriteFile(path, bytes);
    return path;
  }

  fs::path dir_;
};

const Lines Banner{"********* WARNING **********",
                   "*** RESULTS TOO LARGE    ***    Save results then look at that file",
                   "*** TO FIT ON SCREEN     ***    if you need to examine the lot.",
                   "***                      ***",
                   "*** ONLY FIRST PART      ***",
                   "*** SHOWN HERE           ***",
                   "****************************"};
const Lines Notice{"********* IMPORTANT ****************************",
                   "********* MORE RESULTS NOT SHOWN ***************"};

struct CutCase {
  const char* name;
  int lines;
  int width;
  size_t shown;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutDownView : public ReportFiles, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutDownView, ShowsTheFirstPartBetweenBannerAndNotice) {
  const CutCase& c = GetParam();
  const Text path = Report(c.lines, c.width);
  MemoryReportPane pane;
  pane.AddLine("old report");
  ScriptedDialogs dialogs;
  ShowReport(pane, path, dialogs);

  ASSERT_EQ(pane.Lines.size(), Banner.size() + c.shown + Notice.size());
  EXPECT_EQ(Lines(pane.Lines.begin(), pane.Lines.begin() + 7), Banner);
  for (size_t i = 0; i < c.shown; ++i) ASSERT_EQ(pane.Lines[7 + i], Text(c.width, 'a' + i % 26));
  EXPECT_EQ(Lines(pane.Lines.end() - 2, pane.Lines.end()), Notice);
  EXPECT_TRUE(dialogs.Log().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ReportViewer, CutDownView,
    ::testing::Values(CutCase{"AllOfASmallReport", 2000, 3, 2000},  // notice all the same
                      CutCase{"AtMost3000Lines", 5000, 3, 3000},
                      // After 153 lines the count is 15,906: the 154th is still added.
                      CutCase{"StopsPast16000Characters", 1000, 100, 154},
                      CutCase{"EmptyReport", 0, 3, 0}));

TEST_F(ReportFiles, CutDownViewOfAMissingFileSaysSo) {
  MemoryReportPane pane;
  ScriptedDialogs dialogs;
  ShowReport(pane, Path("zv.tmp"), dialogs);
  EXPECT_EQ(pane.Lines, Banner);
  EXPECT_EQ(dialogs.Texts("NoteBox"), Lines{"Cannot find " + Path("zv.tmp")});
}

TEST_F(ReportFiles, CutDownViewOfAnUnreadableFileSaysSo) {
  // Opening a folder succeeds; it is reading it that fails.
  fs::create_directory(Path("zv.tmp"));
  MemoryReportPane pane;
  ScriptedDialogs dialogs;
  ShowReport(pane, Path("zv.tmp"), dialogs);
  EXPECT_EQ(pane.Lines, Banner);
  EXPECT_EQ(dialogs.Texts("NoteBox"), Lines{"Cannot find " + Path("zv.tmp")});
}

TEST_F(ReportFiles, PaneTakesLinesEndingAnyWay) {
  WriteFile(Path("r"), "a\r\nb\rc\n\r\nd");
  MemoryReportPane pane;
  pane.LoadFromFile(Path("r"));
  EXPECT_EQ(pane.Lines, (Lines{"a", "b", "c", "", "d"}));
}

TEST_F(ReportFiles, PaneRefusesMissingAndOversizedFiles) {
  MemoryReportPane pane;
  pane.AddLine("kept");
  EXPECT_ANY_THROW(pane.LoadFromFile(Path("missing")));
  const Text big = Path("big");
  WriteFile(big, "x");
  fs::resize_file(big, ReportPane::MaxFileSize + 1);
  EXPECT_ANY_THROW(pane.LoadFromFile(big));
  EXPECT_EQ(pane.Lines, Lines{"kept"});
}

TEST_F(ReportFiles, SaveCopiesUnderTheChosenNameReplacingAnyFile) {
  const Text report = Path("zv.tmp");
  WriteFile(report, "REPORT\r\n");
  WriteFile(Path("Sales.txt"), "an older, longer file\r\n");
  ScriptedDialogs dialogs;
  dialogs.AnswerSave(Path("Sales.txt"));
  SaveReport(report, dir_.string(), "  Sales by region ", dialogs);

  ASSERT_EQ(dialogs.Log().size(), 1u);
  EXPECT_EQ(dialogs.Log()[0].text, "Sales by region.txt");
  EXPECT_EQ(dialogs.Log()[0].more, Lines{dir_.string() + "/"});
  EXPECT_EQ(ReadFile(Path("Sales.txt")), "REPORT\r\n");
  EXPECT_EQ(ReadFile(report), "REPORT\r\n");
}

TEST_F(ReportFiles, SaveKeepsTheNameAsTyped) {
  WriteFile(Path("zv.tmp"), "R");
  ScriptedDialogs dialogs;
  dialogs.AnswerSave(Path("plain"));
  // After a deletion the current index can lie outside the names list: the name is empty then.
  SaveReport(Path("zv.tmp"), dir_.string(), "", dialogs);
  EXPECT_EQ(dialogs.Log()[0].text, ".txt");
  EXPECT_EQ(ReadFile(Path("plain")), "R");
  EXPECT_FALSE(fs::exists(Path("plain.txt")));
}

TEST_F(ReportFiles, SaveWithoutReportBeepsAndStops) {
  ScriptedDialogs dialogs;
  SaveReport(Path("zv.tmp"), dir_.string(), "Q", dialogs);
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_EQ(dialogs.Boxes(), Lines{"ShowMessage"});
  EXPECT_EQ(dialogs.Texts("ShowMessage"), Lines{"ERROR:Temporary file missing!"});
}

TEST_F(ReportFiles, CancelledSaveWritesNothing) {
  WriteFile(Path("zv.tmp"), "R");
  ScriptedDialogs dialogs;
  dialogs.CancelSave();
  SaveReport(Path("zv.tmp"), dir_.string(), "Q", dialogs);
  EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "zv.tmp");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ReportFiles, FailedSaveIsReportedNotSilent) {
  WriteFile(Path("zv.tmp"), "R");
  ScriptedDialogs dialogs;
  const Text target = Path("no such folder/Q.txt");
  dialogs.AnswerSave(target);
  SaveReport(Path("zv.tmp"), dir_.string(), "Q", dialogs);
  ASSERT_EQ(dialogs.Texts("NoteBox").size(), 1u);
  EXPECT_EQ(dialogs.Texts("NoteBox")[0].rfind("Unable to save the report as " + target + "|(", 0),
            0u);
}

TEST_F(ReportFiles, SavingOntoAFolderKeepsTheFolder) {
  WriteFile(Path("zv.tmp"), "R");
  fs::create_directory(Path("Archive"));
  ScriptedDialogs dialogs;
  dialogs.AnswerSave(Path("Archive"));
  SaveReport(Path("zv.tmp"), dir_.string(), "Q", dialogs);
  EXPECT_TRUE(fs::is_directory(Path("Archive")));
  EXPECT_EQ(dialogs.Texts("NoteBox").size(), 1u);
}

TEST_F(ReportFiles, SavingOntoTheReportItselfKeepsIt) {
  WriteFile(Path("zv.tmp"), "REPORT");
  ScriptedDialogs dialogs;
  dialogs.AnswerSave(Path("zv.tmp"));
  SaveReport(Path("zv.tmp"), dir_.string(), "Q", dialogs);
  EXPECT_EQ(ReadFile(Path("zv.tmp")), "REPORT");
  EXPECT_TRUE(dialogs.Texts("NoteBox").empty());
}

}  // namespace
