// The main window driven offscreen over a database directory of its own: start-up, the names
// list with mouse, keys and menu, the SQL editor's edits, and the close sequence.
#include <QAction>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "ModalScript.h"
#include "app/windows/Panels.h"
#include "app/windows/QueryNameListBox.h"
#include "app/windows/sqlpan.h"
#include "app/windows/sqlu.h"
#include "dialogs/QtUserDialogs.h"
#include "dialogs/alerts.h"
#include "dialogs/optionsbxdlg.h"

namespace {

QStringList Names(const TfSql& w) {
  QStringList names;
  for (int i = 0; i < w.QueryNameList->count(); ++i) names << w.QueryNameList->item(i)->text();
  return names;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QPoint ItemCentre(const TfSql& w, int row) {
  return w.QueryNameList->visualItemRect(w.QueryNameList->item(row)).center();
}

// Answers the choice box with its first or second button, keeping its message.
ModalScript& Choose(ModalScript& script, bool first, QString* message = nullptr) {
  return script.Box("foptionsbx", [first, message](QWidget*) {
    if (message) {
      QStringList lines = foptionsbx->Lines();
      *message = lines.join("|");
    }
    (first ? foptionsbx->buYes : foptionsbx->buNo)->click();
  });
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> data_;
  std::unique_ptr<QTemporaryDir> config_;
  QtUserDialogs dialogs_;
  std::unique_ptr<TfSql> w_;

  QString Library() const { return data_->filePath("queries.zv"); }

  // Copies a folder of sample tables into the database directory (the samples stay read-only).
  void CopySamples(const QString& folder) {
    const QDir samples(QString(QUERIES_SAMPLES_DIR) + "/" + folder);
    for (const QString& name : samples.entryList(QDir::Files))
      QVERIFY(QFile::copy(samples.filePath(name), data_->filePath(name)));
  }

  // A window over a fresh database directory holding `library` (none when null), the alias
  // pointing at `path` (the directory when empty).
  TfSql& Window(const QByteArray& library = {}, const QString& path = {},
               const QString& samples = {}) {
    data_ = std::make_unique<QTemporaryDir>();
    config_ = std::make_unique<QTemporaryDir>();
    if (!library.isNull()) WriteFile(Library(), library);
    if (!samples.isEmpty()) CopySamples(samples);
    const QString aliases = config_->filePath("aliases.ini");
    WriteFile(aliases, "[TESTDB]\nDRIVER=PARADOX\nPATH=" +
                           (path.isEmpty() ? data_->path() : path).toUtf8() + "\n");
    qputenv("QUERIES_ALIASES", aliases.toUtf8());
    w_ = std::make_unique<TfSql>(dialogs_);
    return *w_;
  }

  // Shows the window and runs the start-up sequence, the picker answered by `answer`.
  void Start(TfSql& w, std::function<void(TfPickAlias*)> answer = {}) {
    ModalScript script;
    // The picker is answered once it has listed the aliases.
    script.Then(
        [](QWidget* widget) {
          auto* picker = qobject_cast<TfPickAlias*>(widget);
          return picker && picker->LB->count() > 0 && !QApplication::overrideCursor();
        },
        [&](QWidget* widget) {
      auto* picker = static_cast<TfPickAlias*>(widget);
      if (answer) answer(picker);
      else picker->buok->click();
    });
    w.show();
    QTRY_VERIFY(w.Started());
    QVERIFY(script.Done());
    // The window system hands the activation back once the picker is gone.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }

  // Gives the activation back to the window after a box, as the window system does.
  static void Reactivate(TfSql& w) {
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }

  // Closes the window; true when it closed.
  bool Close(TfSql& w) {
    w.close();
    return !w.isVisible();
  }

 private slots:
  void initTestCase() {
    QApplication::setApplicationName("Queries");
    CreateAlertForms();
  }
  void cleanup() {
    if (w_) {
      w_->hide();
      w_.reset();
    }
  }

  void StartupGeometry_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("window");
    QTest::newRow("1024 x 768") << QRect(0, 0, 1024, 768) << QRect(0, 128, 1024, 512);
    QTest::newRow("1280 x 1024") << QRect(0, 0, 1280, 1024) << QRect(0, 171, 1280, 682);
    QTest::newRow("800 x 600") << QRect(0, 0, 800, 600) << QRect(0, 100, 800, 400);
  }
  void StartupGeometry() {
    QFETCH(QRect, screen);
    QFETCH(QRect, window);
    QCOMPARE(TfSql::StartupGeometry(screen), window);
  }

  void MakeUp() {
    TfSql& w = Window();
    QCOMPARE(w.windowTitle(), QString("SQL query and dump for live data (Ver 2.0)"));
    QCOMPARE(w.QueryText->toPlainText(), QString("QueryText"));
    QCOMPARE(w.QueryNameList->toolTip(), QString("List of queries"));
    QCOMPARE(w.QueryText->toolTip(), QString("SQL commands for this query"));
    QCOMPARE(w.TV->toolTip(), QString("Table definitions"));
    QCOMPARE(w.TV->indentation(), 19);
    QCOMPARE(w.buExecute->text(), QString("Execute query"));
    QCOMPARE(w.buExecute->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.busave->text(), QString("Save report..."));
    QCOMPARE(w.buhelp->text(), QString("Help"));
    QVERIFY(!w.buhelp->icon().isNull());
    QVERIFY(w.laquery->isHidden());
    QCOMPARE(w.lacount->text(), QString());
    QStringList menu;
    for (QAction* action : w.puQ->actions()) menu << (action->isSeparator() ? "-" : action->text());
    QCOMPARE(menu, QStringList({"&Add", "&Delete", "-", "&Properties"}));
    QCOMPARE(w.putv->actions().first()->text(), QString("Dump structure to file"));

    const QStringList report = w.MR->toPlainText().split('\n');
    QCOMPARE(report.size(), 20);
    QCOMPARE(report[0], QString("ZV"));
    QCOMPARE(report[4], QString("** Put dates inside curly braces  eg where TheDate={020299}"));
    QCOMPARE(report[12], QString("\t\u201C!\u201D in front of field name allows 3 character strings "
                                 "to be treated not as date"));
    QCOMPARE(report[19], QString("2.0\tNew tinydate format"));
  }

  // A database directory without a library: one new query, selected, its SQL in the editor,
  // which has the focus; closing offers to save it.
  void StartsWithANewQuery() {
    TfSql& w = Window();
    Start(w);
    QCOMPARE(Names(w), QStringList({"NewQuery"}));
    QCOMPARE(w.QueryNameList->SelectedRow(), 0);
    QCOMPARE(w.QueryText->toPlainText(), QString("SELECT ..."));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.QueryText));
    QVERIFY(w.ebQueryName->isHidden());
    QVERIFY(!w.Work().SqlChanged());
    QCOMPARE(QString::fromStdString(w.Work().TemporaryReportPath()), data_->filePath("zv.tmp"));

    // An edit that leaves the text as it was still counts, and is stored with its line break.
    QTest::keyClick(w.QueryText, Qt::Key_X);
    QTest::keyClick(w.QueryText, Qt::Key_Backspace);
    QVERIFY(w.Work().SqlChanged());

    WriteFile(data_->filePath("zv.tmp"), "report");
    QString question;
    ModalScript script;
    Choose(script, true, &question);
    QVERIFY(Close(w));
    QCOMPARE(question, QString("Do you want to save the changes to the query list?"));
    QCOMPARE(ReadFile(Library()), QByteArray("NewQuery|SELECT ...|\r\n"));
    QVERIFY(!QFile::exists(data_->filePath("zv.tmp")));
  }

  void AnUnchangedLibraryClosesWithoutAQuestion() {
    TfSql& w = Window("A|1\r\nB|2\r\nC|3\r\n");
    Start(w);
    QCOMPARE(Names(w), QStringList({"A", "B", "C"}));
    QCOMPARE(w.QueryText->toPlainText(), QString("1"));
    QVERIFY(Close(w));
    QCOMPARE(ReadFile(Library()), QByteArray("A|1\r\nB|2\r\nC|3\r\n"));
  }

  // Insert adds "NewQuery" at its sorted place with the name editor over it; Down keeps the typed
  // name where "NewQuery" stood; Return opens the editor again.
  void InsertAddsAndDownRenames() {
    TfSql& w = Window("Alpha|X\r\nZed|Y\r\n");
    Start(w);
    w.QueryNameList->setFocus();
    QTest::keyClick(w.QueryNameList, Qt::Key_Insert);
    QCOMPARE(Names(w), QStringList({"Alpha", "NewQuery", "Zed"}));
    QCOMPARE(w.QueryNameList->SelectedRow(), 1);
    QVERIFY(w.ebQueryName->isVisible());
    QCOMPARE(w.ebQueryName->text(), QString("NewQuery"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.ebQueryName));
    const QRect item = w.QueryNameList->visualItemRect(w.QueryNameList->item(1));
    const QPoint at = w.QueryNameList->viewport()->mapTo(w.Panel1, item.topLeft());
    QCOMPARE(w.ebQueryName->geometry(), QRect(at, item.size() + QSize(1, 1)));
    QCOMPARE(w.ebQueryName->height(), 14);

    // The name comes up selected, so typing replaces it.
    QCOMPARE(w.ebQueryName->selectedText(), QString("NewQuery"));
    QTest::keyClicks(w.ebQueryName, "Zulu");
    QTest::keyClick(w.ebQueryName, Qt::Key_Down);
    QCOMPARE(Names(w), QStringList({"Alpha", "Zulu", "Zed"}));
    QVERIFY(w.ebQueryName->isHidden());
    QCOMPARE(w.Work().Library().FullQueryList()[1], Text("Zulu|SELECT ..."));
    QVERIFY(w.Work().Library().LibraryChanged());

    w.QueryNameList->setFocus();
    QTest::keyClick(w.QueryNameList, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(w.ebQueryName->isVisible());
    QCOMPARE(w.ebQueryName->text(), QString("Zulu"));
    QTest::keyClick(w.ebQueryName, Qt::Key_Up);
    QVERIFY(w.ebQueryName->isHidden());
    QCOMPARE(Names(w), QStringList({"Alpha", "Zulu", "Zed"}));

    ModalScript script;
    Choose(script, false);
    QVERIFY(Close(w));
  }

  void DoubleClickEditsAndLeavingAccepts() {
    TfSql& w = Window("Alpha|X\r\nZed|Y\r\n");
    Start(w);
    DoubleClick(w.QueryNameList->viewport(), ItemCentre(w, 1));
    QVERIFY(w.ebQueryName->isVisible());
    QCOMPARE(w.ebQueryName->text(), QString("Zed"));
    QTest::keyClicks(w.ebQueryName, "Yak");
    QTest::mouseClick(w.QueryText->viewport(), Qt::LeftButton);
    QVERIFY(w.ebQueryName->isHidden());
    QCOMPARE(Names(w), QStringList({"Alpha", "Yak"}));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.QueryText));
    ModalScript script;
    Choose(script, false);
    QVERIFY(Close(w));
  }

  // A name still being typed when the window closes is part of the library that is saved.
  void ClosingAcceptsTheNameBeingEdited() {
    TfSql& w = Window("Alpha|X\r\nZed|Y\r\n");
    Start(w);
    DoubleClick(w.QueryNameList->viewport(), ItemCentre(w, 1));
    w.ebQueryName->selectAll();
    QTest::keyClicks(w.ebQueryName, "Yak");
    ModalScript script;
    Choose(script, true);
    QVERIFY(Close(w));
    QVERIFY(script.Done());
    QCOMPARE(ReadFile(Library()), QByteArray("Alpha|X\r\nYak|Y\r\n"));
  }

  // A click below the last name selects nothing else: the query stays selected and editable.
  void AClickBelowTheNamesKeepsTheQuery() {
    TfSql& w = Window("Alpha|X\r\nZed|Y\r\n");
    Start(w);
    QTest::mouseClick(w.QueryNameList->viewport(), Qt::LeftButton, {}, ItemCentre(w, 1));
    const QPoint below = ItemCentre(w, 1) + QPoint(0, 5 * QueryNameListBox::ItemHeight);
    QTest::mouseClick(w.QueryNameList->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(w.QueryNameList->SelectedRow(), 1);
    QCOMPARE(w.Work().Library().CurrentQueryIndex(), 1);
    QVERIFY(w.QueryText->isEnabled());
    QCOMPARE(w.QueryText->toPlainText(), QString("Y"));
    QVERIFY(Close(w));
  }

  void DeleteAsksFirst() {
    TfSql& w = Window("Alpha|X\r\nZed|Y\r\n");
    Start(w);
    QTest::mouseClick(w.QueryNameList->viewport(), Qt::LeftButton, {}, ItemCentre(w, 1));
    QCOMPARE(w.QueryText->toPlainText(), QString("Y"));
    w.QueryNameList->setFocus();

    QString question;
    ModalScript no;
    Choose(no, false, &question);
    QTest::keyClick(w.QueryNameList, Qt::Key_Delete);
    QCOMPARE(question, QString("Sure query \"Zed\" is to be deleted"));
    QCOMPARE(Names(w), QStringList({"Alpha", "Zed"}));
    QVERIFY(!w.Work().Library().LibraryChanged());

    ModalScript yes;
    Choose(yes, true);
    w.Delete1->trigger();
    QCOMPARE(Names(w), QStringList({"Alpha"}));
    QCOMPARE(w.QueryText->toPlainText(), QString());
    QCOMPARE(w.QueryNameList->SelectedRow(), -1);
    QVERIFY(!w.Work().SqlChanged());

    // With nothing selected the SQL editor sends the focus back to the list.
    Reactivate(w);
    QTest::mouseClick(w.QueryText->viewport(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.QueryNameList));
    QCOMPARE(Names(w), QStringList({"Alpha"}));

    ModalScript save;
    Choose(save, true);
    QVERIFY(Close(w));
    QCOMPARE(ReadFile(Library()), QByteArray("Alpha|X\r\n"));
  }

  void AnEmptiedListAddsAQueryWhenItGetsTheFocus() {
    TfSql& w = Window("Only|X\r\n");
    Start(w);
    ModalScript yes;
    Choose(yes, true);
    w.Delete1->trigger();
    QCOMPARE(Names(w), QStringList());
    // The empty list adds a query when it receives the focus.
    Reactivate(w);
    QTest::mouseClick(w.QueryNameList->viewport(), Qt::LeftButton);
    QCOMPARE(Names(w), QStringList({"NewQuery"}));
    QVERIFY(w.ebQueryName->isVisible());
    ModalScript no;
    Choose(no, false);
    QVERIFY(Close(w));
  }

  // An edit is stored into its own query before another query is shown.
  void AnEditIsStoredBeforeTheNextQueryShows() {
    TfSql& w = Window("Alpha|X\r\nZed|Y\r\n");
    Start(w);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.QueryText));
    w.QueryText->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.QueryText, " more");
    QTest::keyClick(w.QueryText, Qt::Key_Return);
    QTest::keyClicks(w.QueryText, "line");
    QTest::mouseClick(w.QueryNameList->viewport(), Qt::LeftButton, {}, ItemCentre(w, 1));
    QCOMPARE(w.Work().Library().FullQueryList()[0], Text("Alpha|X more|line|"));
    QCOMPARE(w.QueryText->toPlainText(), QString("Y"));
    QVERIFY(!w.Work().SqlChanged());

    // Showing a query's lines counts as a change until the editor takes the focus.
    w.ShowQueryText();
    QVERIFY(w.Work().SqlChanged());
    w.QueryNameList->setFocus();
    w.QueryText->setFocus();
    QVERIFY(!w.Work().SqlChanged());

    ModalScript no;
    Choose(no, false);
    QVERIFY(Close(w));
  }

  void PropertiesShowsTheLibraryFile() {
    TfSql& w = Window("Alpha|X\r\n");
    Start(w);
    QString seen;
    ModalScript script;
    script.MessageBox(QMessageBox::Ok, &seen);
    w.Properties1->trigger();
    QCOMPARE(seen, "Queries: File name: " + Library());
    QVERIFY(Close(w));
  }

  // A library that cannot be written keeps the window open and asks again next time.
  void AFailedSaveKeepsTheWindowOpen() {
    TfSql& w = Window();
    Start(w);
    QVERIFY(QDir(data_->path()).mkdir("queries.zv"));
    QString error;
    ModalScript script;
    Choose(script, true);
    script.MessageBox(QMessageBox::Ok, &error);
    QVERIFY(!Close(w));
    QVERIFY(error.contains("Cannot create file"));
    QVERIFY(QDir(data_->path()).rmdir("queries.zv"));
    ModalScript again;
    Choose(again, false);
    QVERIFY(Close(w));
    QVERIFY(!QFile::exists(Library()));
  }

  // A query longer than the editor opens at its first line, where the caret is.
  void ALongQueryOpensAtItsFirstLine() {
    QByteArray entry = "Long|SELECT *";
    for (int i = 0; i < 30; ++i) entry += "|  , Field" + QByteArray::number(i);
    TfSql& w = Window(entry + "\r\n");
    Start(w);
    QCOMPARE(w.QueryText->toPlainText().count('\n'), 30);
    QVERIFY(w.QueryText->verticalScrollBar()->maximum() > 0);
    QCOMPARE(w.QueryText->verticalScrollBar()->value(), 0);
    QCOMPARE(w.QueryText->textCursor().position(), 0);
    QVERIFY(Close(w));
  }

  // "Execute query" runs the current query and shows its report; the temporary report goes when
  // the window closes.
  void ExecuteShowsTheReport() {
    TfSql& w = Window("Customers|SELECT * FROM CUSTOMER\r\n", {}, "db");
    Start(w);
    QVERIFY(!w.busave->isEnabled());
    QTest::mouseClick(w.buExecute, Qt::LeftButton);
    bool ok = false;
    QVERIFY(w.lacount->text().toInt(&ok) > 0 && ok);
    QVERIFY(w.MR->toPlainText().startsWith("SQL from TESTDB"));
    QVERIFY(w.MR->toPlainText().contains("QUERY TITLE :Customers"));
    QVERIFY(w.busave->isEnabled());
    QVERIFY(QFile::exists(data_->filePath("zv.tmp")));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.QueryText));
    QVERIFY(Close(w));
    QVERIFY(!QFile::exists(data_->filePath("zv.tmp")));
  }

  // The tree lists every table of the directory at start-up, its fields under it and each
  // field's type under the field; a three-character string reads as a day.
  void StartupFillsTheTableTree() {
    TfSql& w = Window("Q|SELECT 1\r\n", {}, "db");
    Start(w);
    QStringList tables;
    for (int i = 0; i < w.TV->topLevelItemCount(); ++i) tables << w.TV->topLevelItem(i)->text(0);
    QVERIFY(tables.contains("CUSTOMER.DB"));
    QVERIFY(tables.contains("AREACODE.DB"));
    QVERIFY(tables.indexOf("AREACODE.DB") < tables.indexOf("CUSTOMER.DB"));
    QTreeWidgetItem* areacode = w.TV->topLevelItem(int(tables.indexOf("AREACODE.DB")));
    QCOMPARE(areacode->child(0)->text(0), QString("Area Code"));
    QCOMPARE(areacode->child(0)->childCount(), 1);
    QCOMPARE(areacode->child(0)->child(0)->text(0), QString("Day[string(3)]"));
    QCOMPARE(areacode->child(1)->child(0)->text(0), QString("String(30)"));
    QVERIFY(Close(w));
  }

  // "Dump structure to file" proposes TableDefinitions.txt in the database directory and writes
  // the dump there.
  void DumpWritesTheChosenFile() {
    TfSql& w = Window("Q|SELECT 1\r\n", {}, "db");
    Start(w);
    ModalScript script;
    QString proposed;
    script.AcceptSaveDialog(proposed);
    w.putv->actions().first()->trigger();
    QVERIFY(script.Done());
    QCOMPARE(QFileInfo(proposed).fileName(), QString("TableDefinitions.txt"));
    const QByteArray dump = ReadFile(data_->filePath("TableDefinitions.txt"));
    QVERIFY(dump.startsWith("DATABASE STRUCTURE FOR PARADOX TABLES\r\n"));
    QVERIFY(dump.contains("TABLE: CUSTOMER         "));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(Close(w));
  }

  // "Save report..." suggests the query's name with ".txt" and copies the last report there; a
  // query that finds nothing shows "NONE!" and leaves the report as it was.
  void SaveReportCopiesTheLastReport() {
    TfSql& w = Window("Codes|SELECT * FROM AREACODE\r\nNothing|SELECT * FROM AREACODE WHERE 1 = 0\r\n",
                      {}, "db");
    Start(w);
    w.buExecute->click();
    QVERIFY(w.busave->isEnabled());
    ModalScript script;
    QString proposed;
    script.AcceptSaveDialog(proposed);
    w.busave->click();
    QVERIFY(script.Done());
    QCOMPARE(QFileInfo(proposed).fileName(), QString("Codes.txt"));
    QCOMPARE(ReadFile(data_->filePath("Codes.txt")), ReadFile(data_->filePath("zv.tmp")));

    const QString report = w.MR->toPlainText();
    QTest::mouseClick(w.QueryNameList->viewport(), Qt::LeftButton, {}, ItemCentre(w, 1));
    QCOMPARE(w.Work().Library().CurrentQueryIndex(), 1);
    w.buExecute->click();
    QCOMPARE(w.lacount->text(), QString("NONE!"));
    QCOMPARE(w.MR->toPlainText(), report);
    QVERIFY(Close(w));
  }

  // While a run waits for a prompt, "Execute query" is disabled and Stop offered; a cancelled
  // prompt runs nothing.
  void ARunInProgressCanOnlyBeStopped() {
    TfSql& w = Window("Ask|SELECT * FROM CUSTOMER WHERE Name = \"[Which name]\"\r\n", {}, "db");
    Start(w);
    ModalScript script;
    script.Box("InputQuery", [&](QWidget* box) {
      QCOMPARE(box->windowTitle(), QString("Variable required"));
      QVERIFY(!w.buExecute->isEnabled());
      QVERIFY(w.buStop->isVisible());
      static_cast<QDialog*>(box)->reject();
    });
    w.buExecute->click();
    QVERIFY(script.Done());
    QVERIFY(w.buExecute->isEnabled());
    QVERIFY(w.buStop->isHidden());
    QCOMPARE(w.lacount->text(), QString());
    QVERIFY(Close(w));
  }


  void CancellingThePickerEndsTheProgram() {
    TfSql& w = Window();
    QSignalSpy terminate(&w, &TfSql::terminateRequested);
    Start(w, [](TfPickAlias* picker) { picker->bucancel->click(); });
    QCOMPARE(terminate.count(), 1);
    QVERIFY(w.Terminating());
    QCOMPARE(Names(w), QStringList());
    QCOMPARE(w.QueryText->toPlainText(), QString("QueryText"));
    // No close sequence: nothing asked, nothing written.
    Reactivate(w);
    QVERIFY(Close(w));
    QVERIFY(!QFile::exists(Library()));
  }

  void AnUnopenableDatabaseLeavesTheWindowAsCreated() {
    TfSql& w = Window({}, "/nonexistent/queries-test-directory");
    ModalScript script;
    QString error;
    script.MessageBox(QMessageBox::Ok, &error);
    Start(w);
    QVERIFY(!error.isEmpty());
    QCOMPARE(Names(w), QStringList());
    QCOMPARE(w.QueryText->toPlainText(), QString("QueryText"));
    QCOMPARE(w.Work().DatabaseDirectory(), Text());
    QCOMPARE(w.Work().Library().LibraryFilePath(), Text());
    QCOMPARE(w.Work().TemporaryReportPath(), Text());
    QVERIFY(Close(w));
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
