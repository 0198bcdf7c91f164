// The alias picker: what it lists, what it gives back, and how it ends without aliases.
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ModalScript.h"
#include "app/windows/sqlpan.h"
#include "db/Session.h"
#include "dialogs/QtUserDialogs.h"

class AliasPickerTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QtUserDialogs dialogs_;

  // A session over an alias file of the given text.
  std::unique_ptr<TSession> Session(const QByteArray& aliases) {
    const QString path = dir_.filePath("aliases.ini");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(aliases);
    file.close();
    return std::make_unique<TSession>(path.toStdString(), dir_.filePath("demo").toStdString());
  }

  // Shows the picker with the caller's empty name and runs `act` once its list is filled.
  static int Pick(TfPickAlias& picker, std::function<void()> act) {
    picker.ChosenAliasName.clear();
    ModalScript script;
    // Answered once the list is filled and the busy cursor gone.
    script.Then(
        [&](QWidget* w) {
          return w == &picker && picker.LB->count() > 0 && !QApplication::overrideCursor();
        },
        [&](QWidget*) { act(); });
    return picker.exec();
  }

 private slots:
  void initTestCase() {
    QApplication::setApplicationName("Queries");
    QVERIFY(dir_.isValid());
  }

  void MakeUp() {
    auto session = Session("[ONE]\nDRIVER=PARADOX\nPATH=/data/one\n");
    TfPickAlias picker(*session, dialogs_);
    QCOMPARE(picker.windowTitle(), QString("Select database alias"));
    QCOMPARE(picker.size(), QSize(177, 236));
    QCOMPARE(picker.LB->size(), QSize(159, 173));
    QCOMPARE(picker.buok->text(), QString("OK"));
    QCOMPARE(picker.bucancel->text(), QString("Cancel"));
    QVERIFY(!picker.buok->icon().isNull());
    QVERIFY(picker.buok->isDefault());
  }

  // Enter presses the button that has the focus, and OK from the list.
  void EnterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("alias");
    QTest::newRow("in the list") << "LB" << int(QDialog::Accepted) << "ONE";
    QTest::newRow("on Cancel") << "bucancel" << int(QDialog::Rejected) << "";
  }
  void EnterPressesTheFocusedButton() {
    QFETCH(QString, focus);
    QFETCH(int, result);
    QFETCH(QString, alias);
    auto session = Session("[ONE]\nDRIVER=PARADOX\nPATH=/data/one\n");
    TfPickAlias picker(*session, dialogs_);
    picker.ChosenAliasDirectory = "/earlier";
    const int answer = Pick(picker, [&] {
      QCOMPARE(picker.LB->currentRow(), 0);
      auto* control = picker.findChild<QWidget*>(focus);
      control->setFocus();
      QTest::keyClick(control, Qt::Key_Return);
    });
    QCOMPARE(answer, result);
    QCOMPARE(QString::fromStdString(picker.ChosenAliasName), alias);
    QCOMPARE(picker.ChosenAliasDirectory, Text(alias.isEmpty() ? "/earlier" : "/data/one"));
  }

  void PathIsFoundInAnyCase_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("Path") << QByteArray("Path=/x/y");
    QTest::newRow("path") << QByteArray("path=/x/y");
  }
  void PathIsFoundInAnyCase() {
    QFETCH(QByteArray, line);
    auto session = Session("[A]\nDRIVER=PARADOX\n" + line + "\n");
    TfPickAlias picker(*session, dialogs_);
    Pick(picker, [&] { picker.buok->click(); });
    QCOMPARE(picker.ChosenAliasDirectory, Text("/x/y"));
  }

  void DoubleClickChoosesThatAlias() {
    auto session = Session(
        "[FIRST]\nDRIVER=PARADOX\nPATH=/one\n[SECOND]\nDRIVER=PARADOX\nPATH=/two\n");
    TfPickAlias picker(*session, dialogs_);
    const int result = Pick(picker, [&] {
      const QRect second = picker.LB->visualItemRect(picker.LB->item(1));
      DoubleClick(picker.LB->viewport(), second.center());
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(picker.ChosenAliasName), QString("SECOND"));
    QCOMPARE(picker.ChosenAliasDirectory, Text("/two"));
  }

  void CancelKeepsTheEarlierDirectory() {
    auto session = Session("[ONE]\nDRIVER=PARADOX\nPATH=/data/one\n");
    TfPickAlias picker(*session, dialogs_);
    Pick(picker, [&] { picker.buok->click(); });
    const int result = Pick(picker, [&] { QTest::keyClick(picker.LB, Qt::Key_Escape); });
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(picker.ChosenAliasName, Text());
    QCOMPARE(picker.ChosenAliasDirectory, Text("/data/one"));
  }

  void TheListIsReadAtEveryShowing() {
    auto session = Session("[ONE]\nDRIVER=PARADOX\nPATH=/data/one\n");
    TfPickAlias picker(*session, dialogs_);
    Pick(picker, [&] { picker.buok->click(); });
    Pick(picker, [&] {
      QCOMPARE(picker.LB->count(), 1);
      picker.bucancel->click();
    });
  }

  void NoAliasesEndsTheProgram() {
    auto session = Session("");
    TfPickAlias picker(*session, dialogs_);
    QSignalSpy terminate(&picker, &TfPickAlias::terminateRequested);
    QString seen;
    ModalScript script;
    script.MessageBox(QMessageBox::Ok, &seen);
    picker.ChosenAliasName.clear();
    QCOMPARE(picker.exec(), int(QDialog::Rejected));
    QCOMPARE(seen, QString("Queries: There are no database aliases"));
    QCOMPARE(terminate.count(), 1);
    QCOMPARE(picker.ChosenAliasName, Text());
  }
};

QTEST_MAIN(AliasPickerTest)
#include "AliasPickerTest.moc"
