// The main window over a PostgreSQL alias: the picker opens it, the login box asks for the
// password the environment does not give, the table tree lists the server's tables, and
// "Execute query" shows the report. The test starts a throw-away server (tests/pg/start-server.sh)
// and stops it at the end; where none can be started, every test is skipped saying why.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "ModalScript.h"
#include "app/windows/QueryNameListBox.h"
#include "app/windows/sqlpan.h"
#include "app/windows/sqlu.h"
#include "dialogs/LoginDlg.h"
#include "dialogs/QtUserDialogs.h"
#include "dialogs/alerts.h"

namespace {

QString Script(const char* name) { return QString(QUERIES_SOURCE_DIR) + "/tests/pg/" + name; }

void WriteFile(const QString& path, const QByteArray& bytes) {
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QStringList TopLevelItems(const QTreeWidget* tree) {
  QStringList items;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) items << tree->topLevelItem(i)->text(0);
  return items;
}

}  // namespace

class PgWindowTest : public QObject {
  Q_OBJECT

 private:
  QMap<QString, QString> server_;  // the server's settings, as start-server.sh prints them
  QtUserDialogs dialogs_;
  std::unique_ptr<QTemporaryDir> data_;
  std::unique_ptr<QTemporaryDir> config_;
  std::unique_ptr<TfSql> w_;

  QString Setting(const char* name) const { return server_.value(name); }

  // Runs SQL as the server's superuser.
  void Psql(const QString& sql) {
    QProcess psql;
    psql.start(Setting("PGTEST_BINDIR") + "/psql",
               {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", Setting("PGTEST_SOCKET"), "-p", Setting("PGTEST_PORT"),
                "-U", Setting("PGTEST_USER"), "-d", Setting("PGTEST_DATABASE"), "-c", sql});
    QVERIFY(psql.waitForFinished(60000));
    QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
  }

  // The folder where the window keeps the library and report of the alias PG.
  QString ServerFolder() const { return data_->filePath("queries/servers/PG"); }

  // A window whose only alias, PG, is the test database as the role that needs a password,
  // with `library` in the alias's folder. The login box is wired as the program wires it.
  TfSql& Window(const QByteArray& library) {
    data_ = std::make_unique<QTemporaryDir>();
    config_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", data_->path().toUtf8());
    qputenv("PGPASSFILE", data_->filePath("no-pgpass").toUtf8());
    qunsetenv("PGPASSWORD");
    WriteFile(ServerFolder() + "/queries.zv", library);
    const QString aliases = config_->filePath("aliases.ini");
    WriteFile(aliases, "[PG]\nDRIVER=POSTGRESQL\nHOST=" + Setting("PGTEST_HOST").toUtf8() +
                           "\nPORT=" + Setting("PGTEST_PORT").toUtf8() +
                           "\nDATABASE=" + Setting("PGTEST_DATABASE").toUtf8() +
                           "\nUSER=" + Setting("PGTEST_PASSWORD_USER").toUtf8() +
                           "\nSCHEMA=win\nAPPLICATION_NAME=pg-window-test\n");
    qputenv("QUERIES_ALIASES", aliases.toUtf8());
    w_ = std::make_unique<TfSql>(dialogs_);
    w_->Work().Session().SetLoginPrompt(AskLogin);
    return *w_;
  }

  // Shows the window, takes the alias from the picker and answers the login box with
  // `password`, keeping what the box showed.
  void Start(TfSql& w, const QString& password, QString* shown = nullptr) {
    ModalScript script;
    script.Then(
        [](QWidget* widget) {
          auto* picker = qobject_cast<TfPickAlias*>(widget);
          return picker && picker->LB->count() > 0 && !QApplication::overrideCursor();
        },
        [](QWidget* widget) { static_cast<TfPickAlias*>(widget)->buok->click(); });
    script.Box("Login", [&](QWidget* widget) {
      auto* login = static_cast<TLoginDlg*>(widget);
      if (shown) *shown = login->Database->text() + " " + login->UserName->text();
      login->Password->setText(password);
      login->accept();
    });
    w.show();
    QTRY_VERIFY(w.Started());
    QVERIFY(script.Done());
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }

 private slots:
  void initTestCase() {
    QApplication::setApplicationName("Queries");
    CreateAlertForms();
    QProcess start;
    start.start("bash", {Script("start-server.sh"), "--owner-pid", QString::number(QCoreApplication::applicationPid())});
    QVERIFY(start.waitForFinished(180000));
    const QString errors = QString::fromUtf8(start.readAllStandardError());
    if (start.exitCode() == 77) QSKIP(qPrintable("no PostgreSQL server can be started here: " + errors));
    QVERIFY2(start.exitCode() == 0, qPrintable("The PostgreSQL test server did not start:\n" + errors));
    for (const QString& line : QString::fromUtf8(start.readAllStandardOutput()).split('\n')) {
      const qsizetype equals = line.indexOf('=');
      if (equals > 0) server_[line.left(equals)] = line.mid(equals + 1);
    }
    QVERIFY(!Setting("PGTEST_PORT").isEmpty());
    Psql("DROP SCHEMA IF EXISTS win CASCADE; CREATE SCHEMA win;"
         "CREATE TABLE win.customers (id serial PRIMARY KEY, name varchar(20) NOT NULL, city varchar(20),"
         " since char(3));"
         "INSERT INTO win.customers (name, city, since) VALUES"
         " ('Ann', 'Paris', 'eYB'), ('Bob', 'Rome', 'eYa'), ('Cy', 'Paris', 'en_');"
         "CREATE TABLE win.areas (code char(3), area varchar(40));"
         "GRANT USAGE ON SCHEMA win TO " + Setting("PGTEST_PASSWORD_USER") + ";"
         "GRANT SELECT ON ALL TABLES IN SCHEMA win TO " + Setting("PGTEST_PASSWORD_USER"));
  }

  void cleanup() {
    if (w_) {
      w_->hide();
      w_.reset();
    }
  }

  void cleanupTestCase() {
    if (Setting("PGTEST_DIR").isEmpty()) return;
    QProcess::execute("bash", {Script("stop-server.sh"), Setting("PGTEST_DIR")});
  }

  // The picker opens the alias, the login box asks for its password, the tree shows the
  // server's tables, and the report of a query with a date shows the date codes as dates.
  void OpensAServerAliasAndRunsAQuery() {
    TfSql& w = Window("Paris since|SELECT name, since|FROM customers|WHERE city = 'Paris' AND since >= {1 Jan 1999}"
                      "|ORDER BY name|\r\n");
    QString shown;
    Start(w, Setting("PGTEST_PASSWORD"), &shown);
    QCOMPARE(shown, "PG " + Setting("PGTEST_PASSWORD_USER"));
    QCOMPARE(TopLevelItems(w.TV), QStringList({"AREAS", "CUSTOMERS"}));
    QTreeWidgetItem* customers = w.TV->topLevelItem(1);
    QCOMPARE(customers->child(0)->child(0)->text(0), QString("Auto-inc counter"));
    QCOMPARE(customers->child(3)->text(0), QString("since"));
    QCOMPARE(customers->child(3)->child(0)->text(0), QString("Day[string(3)]"));
    QCOMPARE(w.QueryNameList->count(), 1);
    QCOMPARE(w.QueryText->toPlainText(), QString("SELECT name, since\nFROM customers\n"
                                                 "WHERE city = 'Paris' AND since >= {1 Jan 1999}\nORDER BY name"));

    QTest::mouseClick(w.buExecute, Qt::LeftButton);
    QCOMPARE(w.lacount->text(), QString("2"));
    const QStringList report = w.MR->toPlainText().split('\n');
    QVERIFY2(report.value(0).startsWith("SQL from PG    "), qPrintable(report.value(0)));
    QVERIFY(report.contains("name                |since   |"));
    QVERIFY(report.contains("Ann                 |02 02 99|"));
    QVERIFY(report.contains("Cy                  |31 12 01|"));
    const QString temporary = ServerFolder() + "/zv.tmp";
    QCOMPARE(QString::fromStdString(w.Work().TemporaryReportPath()), temporary);
    QVERIFY(QFile::exists(temporary));
    QVERIFY(w.busave->isEnabled());

    // The structure dump is proposed beside the library, since a server has no directory.
    ModalScript script;
    QString proposed;
    script.AcceptSaveDialog(proposed);
    w.putv->actions().first()->trigger();
    QVERIFY(script.Done());
    QCOMPARE(proposed, ServerFolder() + "/TableDefinitions.txt");
    QFile dump(proposed);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    QVERIFY(dump.readAll().contains("TABLE: CUSTOMERS         customers\r\n"));

    w.close();
    QVERIFY(!w.isVisible());
    QVERIFY(!QFile::exists(temporary));
  }

  // The connection dropped while a report's rows stream in: the window says so, keeps the last
  // report as it was, and the next run connects again.
  void ADroppedConnectionKeepsTheLastReport() {
    TfSql& w = Window("Quick|SELECT name FROM customers ORDER BY name|\r\n"
                      "Slow|SELECT g FROM generate_series(1, 100000) g|WHERE g <= 2000 OR pg_sleep(0.01) IS NOT NULL|\r\n");
    Start(w, Setting("PGTEST_PASSWORD"));
    QCOMPARE(w.Work().Library().CurrentName(), Text("Quick"));
    w.buExecute->click();
    QCOMPARE(w.lacount->text(), QString("3"));
    const QString report = w.MR->toPlainText();
    QFile temporary(ServerFolder() + "/zv.tmp");
    QVERIFY(temporary.open(QIODevice::ReadOnly));
    const QByteArray reportFile = temporary.readAll();
    temporary.close();

    QTest::mouseClick(w.QueryNameList->viewport(), Qt::LeftButton, {},
                      w.QueryNameList->visualItemRect(w.QueryNameList->item(1)).center());
    QCOMPARE(w.Work().Library().CurrentName(), Text("Slow"));
    // The window goes on painting while the rows come: the timer cuts the connection meanwhile.
    QTimer::singleShot(700, this, [this] {
      Psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'pg-window-test'");
    });
    ModalScript script;
    QString note;
    script.MessageBox(QMessageBox::Ok, &note);
    w.buExecute->click();
    QVERIFY(script.Done());
    QVERIFY2(note.contains("SQL CODE FAILED"), qPrintable(note));
    QVERIFY2(note.contains("The connection to the database server was lost while the rows were read"), qPrintable(note));
    QCOMPARE(w.lacount->text(), QString("NONE!"));
    QCOMPARE(w.MR->toPlainText(), report);
    QVERIFY(temporary.open(QIODevice::ReadOnly));
    QCOMPARE(temporary.readAll(), reportFile);
    temporary.close();

    QTest::mouseClick(w.QueryNameList->viewport(), Qt::LeftButton, {},
                      w.QueryNameList->visualItemRect(w.QueryNameList->item(0)).center());
    w.buExecute->click();
    QCOMPARE(w.lacount->text(), QString("3"));
    w.close();
  }

  // A refused login is an error box, and the window stays as it was made, nothing loaded.
  void ARefusedLoginSaysWhy() {
    TfSql& w = Window("Q|SELECT 1|\r\n");
    ModalScript script;
    QString error;
    script.MessageBox(QMessageBox::Ok, &error);
    Start(w, "not-the-password");
    QVERIFY(script.Done());
    QVERIFY2(error.contains("Cannot connect to the database of the alias PG"), qPrintable(error));
    QVERIFY2(error.contains("password authentication failed for user \"" + Setting("PGTEST_PASSWORD_USER") + "\""),
             qPrintable(error));
    QVERIFY(!error.contains("not-the-password"));
    QCOMPARE(w.QueryNameList->count(), 0);
    QCOMPARE(w.TV->topLevelItemCount(), 0);
    QCOMPARE(w.Work().TemporaryReportPath(), Text());
    w.close();
  }
};

QTEST_MAIN(PgWindowTest)
#include "PgWindowTest.moc"
