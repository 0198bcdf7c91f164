// The window and queries-cli write the same report for a stored query of the demo database, line
// for line apart from the time in the first line.
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ModalScript.h"
#include "app/DemoDatabase.h"
#include "app/windows/QueryNameListBox.h"
#include "app/windows/sqlpan.h"
#include "app/windows/sqlu.h"
#include "dialogs/QtUserDialogs.h"
#include "dialogs/alerts.h"
#include "useful/CodePage.h"

namespace {

QList<QByteArray> ReportLines(const QByteArray& report) {
  QList<QByteArray> lines = report.split('\n');
  if (!lines.isEmpty()) lines.removeFirst();  // "SQL from ALIAS    date time"
  return lines;
}

}  // namespace

class DemoReportTest : public QObject {
  Q_OBJECT

  QTemporaryDir data_, config_;
  QtUserDialogs dialogs_;

 private slots:
  void initTestCase() {
    QApplication::setApplicationName("Queries");
    CreateAlertForms();
    CreateDemoDatabase(FromUtf8(data_.path().toStdString()));
    QFile aliases(config_.filePath("aliases.ini"));
    QVERIFY(aliases.open(QIODevice::WriteOnly));
    aliases.write("[DEMOCOPY]\nDRIVER=PARADOX\nPATH=" + data_.path().toUtf8() + "\n");
    aliases.close();
    qputenv("QUERIES_ALIASES", aliases.fileName().toUtf8());
  }

  void WindowAndCommandLineAgree_data() {
    QTest::addColumn<QString>("query");
    QTest::newRow("plain columns") << "Customer list";
    QTest::newRow("date codes in braces") << "Orders in 2024";
    QTest::newRow("memos") << "Order comments";
  }
  void WindowAndCommandLineAgree() {
    QFETCH(QString, query);
    TfSql w(dialogs_);
    ModalScript script;
    script.Then([](QWidget* widget) {
      auto* picker = qobject_cast<TfPickAlias*>(widget);
      return picker && picker->LB->count() > 0 && !QApplication::overrideCursor();
    }, [](QWidget* widget) { static_cast<TfPickAlias*>(widget)->buok->click(); });
    w.show();
    QTRY_VERIFY(w.Started());
    QVERIFY(script.Done());

    const auto items = w.QueryNameList->findItems(query, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    w.QueryNameList->scrollToItem(items.first());
    QTest::mouseClick(w.QueryNameList->viewport(), Qt::LeftButton, {},
                      w.QueryNameList->visualItemRect(items.first()).center());
    QCOMPARE(w.Work().Library().CurrentName(), FromUtf8(query.toStdString()));
    w.buExecute->click();
    QTRY_VERIFY(w.busave->isEnabled());
    QFile shown(data_.filePath("zv.tmp"));
    QVERIFY(shown.open(QIODevice::ReadOnly));
    const QByteArray windowReport = shown.readAll();

    QProcess cli;
    const QString output = config_.filePath("cli.txt");
    cli.start(QUERIES_CLI_PATH, {"-a", "DEMOCOPY", "run", query, "-o", output});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QFile written(output);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray cliReport = written.readAll();

    QVERIFY(windowReport.startsWith("SQL from DEMOCOPY"));
    QVERIFY(cliReport.startsWith("SQL from DEMOCOPY"));
    QVERIFY(windowReport.count('\n') > 10);
    QCOMPARE(ReportLines(cliReport), ReportLines(windowReport));
    w.hide();
  }
};

QTEST_MAIN(DemoReportTest)
#include "DemoReportTest.moc"
