#include <gtest/gtest.h>

#include "app/FakeEngine.h"
#include "app/QueryRunner.h"
#include "app/ScriptedDialogs.h"
#include "useful/TinyDate.h"

namespace {

using Lines = std::vector<Text>;

TEST(QueryRunner, CleaningTrimsCutsCommentsAndDropsEmptyLines) {
  EXPECT_EQ(CleanQueryText({"  SELECT *\t", "", "   // only a comment", "FROM T // why",
                            "WHERE Name = 'http://x'", " \r"}),
            "SELECT *\r\nFROM T\r\nWHERE Name = 'http:\r\n");
  EXPECT_EQ(CleanQueryText({" ", "//", "\t// x"}), "");
}

TEST(QueryRunner, SelectTestFindsTheWordAnywhereUnlessTheTextChangesData) {
  EXPECT_TRUE(IsSelectText("SeLeCt 1"));
  EXPECT_TRUE(IsSelectText("SELECT Preselected FROM T"));
  EXPECT_TRUE(IsSelectText("SELECT Updated, \"delete\" FROM T WHERE Note = 'insert into'"));
  EXPECT_FALSE(IsSelectText("DELETE FROM T"));
  EXPECT_FALSE(IsSelectText("UPDATE T SET Preselected = 1"));
  EXPECT_FALSE(IsSelectText("DELETE FROM T WHERE A IN (SELECT A FROM U)"));
  EXPECT_FALSE(IsSelectText("SELECT * INTO Copy FROM T"));

  // Words that change data only as a statement's first word name fields and tables elsewhere.
  EXPECT_TRUE(IsSelectText("SELECT Name, Grant, Merge FROM Grant.db WHERE Truncate > Revoke"));
  EXPECT_FALSE(IsSelectText("GRANT SELECT ON T TO clerk"));
  EXPECT_FALSE(IsSelectText("select 1; revoke select on T from clerk"));
  EXPECT_FALSE(IsSelectText("/* note */ COPY (SELECT * FROM T) TO '/tmp/t'"));
  // Quotes inside comments open no text: the change behind them is still seen.
  EXPECT_FALSE(IsSelectText("-- don't worry\r\nDELETE FROM T WHERE A IN (SELECT A FROM U)"));
  EXPECT_FALSE(IsSelectText("/* it's */ UPDATE T SET A = (SELECT 1)"));
  EXPECT_FALSE(IsSelectText("-- it's\r\nGRANT SELECT ON T TO clerk"));
  // A quote that is never closed hides nothing behind it.
  EXPECT_FALSE(IsSelectText("SELECT 'x FROM T; DELETE FROM T"));
  EXPECT_TRUE(IsSelectText("SELECT A -- grant, it's\r\nFROM T"));
  // Words in comments change nothing.
  EXPECT_TRUE(IsSelectText("-- update of 3 May: insert the new codes\r\nSELECT A FROM T /* drop later */"));
}

// One run: the editor's lines, what the database does, the answers given, and what is expected.
struct RunCase {
  const char* name;
  Lines editor;
  size_t rows = 0;           // rows every SELECT returns
  Text failure;              // the engine's message, when it fails
  std::vector<int> answers;  // 1/0 for ConfirmBox Yes/No, in order
  RunOutcome outcome;
  Text lacount;
  Lines opened;    // statements given to the engine as SELECTs
  Lines executed;  // and as other statements
  Lines boxes;     // "Box: text" for every box shown
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const Text Warning = "ConfirmBox: WARNING THIS SORT OF SQL COULD MAKE PERMANENT CHANGES|";

class Run : public ::testing::TestWithParam<RunCase> {};

TEST_P(Run, ShowsTheOutcome) {
  const RunCase& c = GetParam();
  FakeDatabase fake;
  fake.engine->columns = {{"Code", ftInteger, 0}};
  for (size_t i = 0; i < c.rows; ++i) fake.engine->rows.push_back({Int(int64_t(i))});
  fake.engine->failure = c.failure;
  ScriptedDialogs dialogs;
  for (int a : c.answers) dialogs.AnswerConfirm(a == 1);

  Text laquery = "previous", lacount = "previous";
  EXPECT_EQ(RunQuery(c.editor, fake.Q, dialogs, laquery, lacount), c.outcome);
  EXPECT_EQ(lacount, c.lacount);
  EXPECT_EQ(fake.engine->opened, c.opened);
  EXPECT_EQ(fake.engine->executed, c.executed);
  Lines boxes;
  for (const auto& shown : dialogs.Log()) boxes.push_back(shown.box + ": " + shown.text);
  EXPECT_EQ(boxes, c.boxes);
  EXPECT_FALSE(dialogs.busy);
  // An opened SELECT stays open, also without records; a failed one is closed.
  EXPECT_EQ(fake.Q.Active(),
            c.outcome == RunOutcome::Records || c.outcome == RunOutcome::NoRecords);
  if (c.outcome == RunOutcome::Records) {
    EXPECT_EQ(fake.Q.RecordCount(), int32_t(c.rows));
  }
}

INSTANTIATE_TEST_SUITE_P(
    QueryRunner, Run,
    ::testing::Values(
        RunCase{
            "NothingToRun", {"", "  // note"}, 0, "", {}, RunOutcome::Abandoned, "", {}, {}, {}},
        RunCase{"SelectWithRecords",
                {"select !Code", "from T // all"},
                12345,
                "",
                {},
                RunOutcome::Records,
                "12345",
                {"select Code\r\nfrom T\r\n"},
                {},
                {}},
        RunCase{"SelectWithoutRecords",
                {"SELECT Code FROM T"},
                0,
                "",
                {},
                RunOutcome::NoRecords,
                "NONE!",
                {"SELECT Code FROM T\r\n"},
                {},
                {}},
        RunCase{"SelectFails",
                {"SELECT !Cod FROM T"},
                0,
                "no such column: Cod",
                {},
                RunOutcome::Failed,
                "NONE!",
                {"SELECT Cod FROM T\r\n"},
                {},
                {"NoteBox: SQL CODE FAILED|(no such column: Cod)|SELECT Cod FROM T\r\n"}},
        RunCase{"FloatingPointFailureNotShown",
                {"SELECT 1/0"},
                0,
                "Invalid floating point operation",
                {},
                RunOutcome::Failed,
                "NONE!",
                {"SELECT 1/0\r\n"},
                {},
                {}},
        RunCase{"WarningAnsweredNo",
                {"DELETE FROM T"},
                0,
                "",
                {0},
                RunOutcome::Abandoned,
                "",
                {},
                {},
                {Warning + "DELETE FROM T\r\nContinue?"}},
        RunCase{"WarningAnsweredYes",
                {"UPDATE T SET A = 'x!'"},
                0,
                "",
                {1},
                RunOutcome::Executed,
                "OK",
                {},
                {"UPDATE T SET A = 'x'\r\n"},
                {Warning + "UPDATE T SET A = 'x'\r\nContinue?"}},
        // The failure shows the text as prepared, "!" markers and all.
        RunCase{"StatementFails",
                {"DELETE FROM !T"},
                0,
                "no such table: T",
                {1},
                RunOutcome::Failed,
                "ERROR",
                {},
                {"DELETE FROM T\r\n"},
                {Warning + "DELETE FROM T\r\nContinue?",
                 "NoteBox: SQL CODE FAILED|(no such table: T)|DELETE FROM !T\r\n"}},
        RunCase{"StatementFailsSilently",
                {"DELETE FROM T"},
                0,
                "Invalid floating point operation",
                {1},
                RunOutcome::Failed,
                "ERROR",
                {},
                {"DELETE FROM T\r\n"},
                {Warning + "DELETE FROM T\r\nContinue?"}},
        // A sub-select does not spare a change its warning.
        RunCase{"UpdateWithSubSelect",
                {"UPDATE T SET A = (SELECT 1)"},
                0,
                "",
                {1},
                RunOutcome::Executed,
                "OK",
                {},
                {"UPDATE T SET A = (SELECT 1)\r\n"},
                {Warning + "UPDATE T SET A = (SELECT 1)\r\nContinue?"}}));

TEST(QueryRunner, PromptsAndDatesAreResolvedBeforeRunning) {
  FakeDatabase fake;
  fake.engine->columns = {{"Code", ftInteger, 0}};
  fake.engine->rows = {{Int(1)}};
  ScriptedDialogs dialogs;
  dialogs.AnswerInput("Sm!th").AnswerYesNo(true);
  Text laquery, lacount;
  EXPECT_TRUE(RunQueryText({"SELECT * FROM T WHERE Name = \"[Customer]\"",
                            "AND Closed = '[Closed?]' AND Since > {1 feb 1999}"},
                           fake.Q, dialogs, laquery, lacount));
  const Text code = EncodeTinyDate(1999, 2, 1);
  EXPECT_EQ(laquery, "SELECT * FROM T WHERE Name = \"Sm!th\"\r\nAND Closed = 'Y' AND Since >  \"" +
                         code + "\" \r\n");
  // "!" goes also from the answers.
  EXPECT_EQ(fake.engine->opened,
            Lines{"SELECT * FROM T WHERE Name = \"Smth\"\r\nAND Closed = 'Y' AND Since >  \"" +
                  code + "\" \r\n"});
  EXPECT_EQ(lacount, "1");
}

TEST(QueryRunner, CancelledPromptRunsNothingAndKeepsTheLastPreparedText) {
  FakeDatabase fake;
  ScriptedDialogs dialogs;
  dialogs.CancelInput();
  Text laquery = "SELECT 1\r\n", lacount = "7";
  EXPECT_FALSE(
      RunQueryText({"SELECT * FROM T WHERE A = [Value]"}, fake.Q, dialogs, laquery, lacount));
  EXPECT_EQ(laquery, "SELECT 1\r\n");
  EXPECT_EQ(lacount, "");
  EXPECT_TRUE(fake.engine->opened.empty());
}

TEST(QueryRunner, StoppedRunsShowStoppedWithoutABox) {
  for (const Text& statement : {Text("SELECT Code FROM T"), Text("DELETE FROM T")}) {
    SCOPED_TRACE(statement);
    FakeDatabase fake;
    fake.engine->columns = {{"Code", ftInteger, 0}};
    fake.engine->rows = {{Int(1)}};
    fake.engine->pulses = 5;
    ScriptedDialogs dialogs;
    if (!IsSelectText(statement)) dialogs.AnswerConfirm(true);
    dialogs.StopAtCheck(2);
    Text laquery, lacount;
    EXPECT_EQ(RunQuery({statement}, fake.Q, dialogs, laquery, lacount), RunOutcome::Stopped);
    EXPECT_EQ(lacount, "STOPPED");
    EXPECT_TRUE(dialogs.Texts("NoteBox").empty());
    EXPECT_EQ(dialogs.stopChecks, 2);
    EXPECT_GE(dialogs.processMessages, 2);
    EXPECT_EQ(dialogs.busySwitches, (std::vector<bool>{true, false}));
    EXPECT_FALSE(fake.Q.Active());
  }
}

TEST(QueryRunner, RunSelectClosesTheOldResultAndRerunsWithEmptySql) {
  FakeDatabase fake;
  fake.engine->columns = {{"Code", ftInteger, 0}};
  fake.engine->rows = {{Int(1)}, {Int(2)}};
  ScriptedDialogs dialogs;
  EXPECT_EQ(RunSelect(fake.Q, "SELECT Code FROM T", dialogs), 2);
  fake.engine->rows.pop_back();
  bool failed = true;
  EXPECT_EQ(RunSelect(fake.Q, "", dialogs, &failed), 1);
  EXPECT_FALSE(failed);
  EXPECT_EQ(fake.engine->opened, (Lines{"SELECT Code FROM T", "SELECT Code FROM T"}));
  EXPECT_EQ(dialogs.busySwitches, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
