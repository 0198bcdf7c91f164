// The Help button opens the program's own help page in a help window, at its contents, and a
// second press shows the same window again.
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "app/windows/HelpWindow.h"
#include "app/windows/sqlu.h"
#include "dialogs/QtUserDialogs.h"
#include "dialogs/alerts.h"

class HelpWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setApplicationName("Queries");
    CreateAlertForms();
  }

  void HelpButtonShowsTheHelpPage() {
    QtUserDialogs dialogs;
    TfSql w(dialogs);
    w.buhelp->click();
    auto* help = w.findChild<THelpWindow*>("HelpWindow");
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), QString("Queries Help"));
    const QString page = help->Browser->toPlainText();
    for (const char* heading : {"Contents", "Prompts and questions", "Dates", "The report", "Keys"})
      QVERIFY2(page.contains(heading), heading);

    help->hide();
    w.buhelp->click();
    QCOMPARE(w.findChildren<THelpWindow*>().size(), 1);
    QVERIFY(help->isVisible());
  }
};

QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
