// The main window's behaviour: start-up and close, the names list, the name editor and the SQL
// editor, the buttons and menus.
#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTimer>

#include "HelpWindow.h"
#include "MemoReportPane.h"
#include "app/ReportViewer.h"
#include "Panels.h"
#include "QueryNameListBox.h"
#include "dialogs/ErrorBox.h"
#include "dialogs/QtText.h"
#include "dialogs/QtUserDialogs.h"
#include "sqlpan.h"
#include "sqlu.h"

namespace {

const QColor Silver(192, 192, 192);

// Focus that comes and goes with the whole window (another window or a menu in front) is not
// the user moving between the window's controls.
bool MovesWithinWindow(QEvent* event) {
  const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

bool IsKey(QEvent* event) { return event->type() == QEvent::KeyPress; }

}  // namespace

TfPickAlias* TfSql::AliasPicker() {
  if (!picker_) picker_ = new TfPickAlias(work_.Session(), dialogs_, this);
  return picker_;
}

QRect TfSql::StartupGeometry(const QRect& screen) {
  const int height = screen.height() * 2 / 3;
  const int top = (screen.height() - height) / 2;
  return {screen.left(), screen.top() + top, screen.width(), height};
}

bool TfSql::event(QEvent* event) {
  // The start-up sequence runs once the window is on the screen and active, outside the event
  // that activated it, since it shows the alias picker modally. A window shown where nothing
  // activates it (a bare X server) starts all the same.
  const QEvent::Type type = event->type();
  if ((type == QEvent::WindowActivate || type == QEvent::Show) && !started_)
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  return QWidget::event(event);
}

bool TfSql::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (IsKey(event)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == QueryNameList) return QueryNameListKeyDown(key);
    if (watched == ebQueryName) return ebQueryNameKeyDown(key);
  }
  if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && MovesWithinWindow(event)) {
    auto* control = static_cast<QWidget*>(watched);
    if (type == QEvent::FocusIn) ControlEnter(control);
    else ControlExit(control);
  }
  return QWidget::eventFilter(watched, event);
}

void TfSql::ControlEnter(QWidget* control) {
  if (control == QueryNameList) QueryNameListEnter();
  else if (control == QueryText) QueryTextEnter();
}

void TfSql::ControlExit(QWidget* control) {
  if (control == ebQueryName) ebQueryNameExit();
  else if (control == QueryText) QueryTextExit();
}

void TfSql::MoveFocus(QWidget* control) {
  QWidget* from = focusWidget();
  if (isActiveWindow()) {
    // Qt reports the change at once, and the event filter runs the handlers.
    control->setFocus(Qt::OtherFocusReason);
    return;
  }
  // An inactive window (the start-up runs while the picker hands the focus back) gets its focus
  // events only when it is activated again; the handlers run now, in the order the user's own
  // moves give them.
  if (from == control) return;
  if (from) ControlExit(from);
  control->setFocus(Qt::OtherFocusReason);
  ControlEnter(control);
}

// ---- Start and close --------------------------------------------------------------------------

void TfSql::FormActivate() {
  if (started_) return;
  started_ = true;
  Guarded([this] {
    PlaceOnScreen();
    ChooseDatabase();
    if (terminating_) return;
    FillTableTree();
    if (QueryNameList->count() == 0) AddQuery();
    QueryNameListClick();
    work_.SetTemporaryReportPath();
  });
}

void TfSql::PlaceOnScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect outer = StartupGeometry(screen->geometry());
  // The size and place are those of the whole window, its frame included.
  const QRect frame = frameGeometry(), client = geometry();
  const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
  setGeometry(outer.marginsRemoved(margins));
}

void TfSql::ChooseDatabase() {
  OfferSaveQueryLibrary();
  TfPickAlias* picker = AliasPicker();
  picker->ChosenAliasName.clear();
  picker->exec();
  if (picker->ChosenAliasName.empty()) {
    // Nothing chosen: the program ends, and nothing is to run on an empty database.
    RequestTerminate();
    return;
  }
  work_.OpenDatabase(picker->ChosenAliasName);
  try {
    work_.UseDatabase(picker->ChosenAliasName, picker->ChosenAliasDirectory);
  } catch (...) {
    RefreshQueryNames();
    throw;
  }
  RefreshQueryNames();
}

void TfSql::RequestTerminate() {
  terminating_ = true;
  emit terminateRequested();
}

void TfSql::closeEvent(QCloseEvent* event) {
  if (terminating_) {
    event->accept();
    return;
  }
  if (running_) {
    // The run stops at its next check; the window closes once it has.
    dialogs_.RequestStop();
    closeAfterRun_ = true;
    event->ignore();
    return;
  }
  bool saved = false;
  Guarded([&] {
    OfferSaveQueryLibrary();
    saved = true;
  });
  if (!saved) {
    event->ignore();
    return;
  }
  work_.RemoveTemporaryReport();
  event->accept();
}

void TfSql::OfferSaveQueryLibrary() {
  // A name still being typed belongs to the library as much as an SQL edit.
  AcceptQueryName();
  StoreQueryText();
  work_.OfferSaveQueryLibrary();
}

// ---- The names list ---------------------------------------------------------------------------

void TfSql::RefreshQueryNames() {
  const QSignalBlocker blocker(QueryNameList);
  const std::vector<Text>& names = work_.Library().QueryNameList();
  QStringList shown;
  for (const Text& name : names) shown << ToQString(name);
  bool same = QueryNameList->count() == shown.size();
  for (int i = 0; same && i < shown.size(); ++i) same = QueryNameList->item(i)->text() == shown[i];
  if (!same) {
    QueryNameList->clear();
    QueryNameList->addItems(shown);
  }
  const int selected = work_.Library().SelectedIndex();
  if (selected >= 0) {
    QueryNameList->setCurrentRow(selected, QItemSelectionModel::ClearAndSelect);
  } else {
    QueryNameList->clearSelection();
    QueryNameList->setCurrentRow(-1);
  }
}

void TfSql::QueryNameListClick() {
  busave->setEnabled(false);
  work_.SelectQuery(QueryNameList->SelectedRow());
  ShowQueryText();
  MoveFocus(QueryText);
}

void TfSql::QueryNameListDblClick() { EditQueryName(); }

void TfSql::QueryNameListEnter() {
  if (QueryNameList->count() == 0) AddQuery();
}

bool TfSql::QueryNameListKeyDown(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: EditQueryName(); return true;
    case Qt::Key_Insert: Guarded([this] { AddQuery(); }); return true;
    case Qt::Key_Delete: Guarded([this] { DeleteQuery(); }); return true;
    default: return false;
  }
}

void TfSql::Add1Click() {
  Guarded([this] { AddQuery(); });
}

void TfSql::Delete1Click() {
  Guarded([this] { DeleteQuery(); });
}

void TfSql::Properties1Click() { dialogs_.ShowMessage(work_.LibraryFileMessage()); }

void TfSql::AddQuery() {
  work_.Library().AddQuery();
  dialogs_.ProcessMessages();
  work_.Library().FillQueryNames();
  RefreshQueryNames();
  ShowQueryText();
  EditQueryName();
}

void TfSql::DeleteQuery() {
  if (!work_.DeleteQuery()) return;
  RefreshQueryNames();
  const QSignalBlocker blocker(QueryText);
  QueryText->clear();
}

// ---- The name editor --------------------------------------------------------------------------

void TfSql::EditQueryName() {
  const int p = QueryNameList->SelectedRow();
  if (p < 0) return;
  QListWidgetItem* item = QueryNameList->item(p);
  QueryNameList->scrollToItem(item);
  const QRect itemRect = QueryNameList->visualItemRect(item);
  const QPoint origin = QueryNameList->viewport()->mapTo(Panel1, QPoint(0, 0));
  // One pixel larger than the item each way, over it.
  ebQueryName->setGeometry(origin.x() + itemRect.left(), origin.y() + itemRect.top(),
                           itemRect.width() + 1, itemRect.height() + 1);
  ebQueryName->setText(item->text());
  // The whole name comes up selected, so the first key typed replaces it; the focus given below
  // is not one by Tab, which is all that makes a line edit select its text by itself.
  ebQueryName->selectAll();
  ebQueryName->show();
  ebQueryName->raise();
  MoveFocus(ebQueryName);
}

void TfSql::ebQueryNameExit() { AcceptQueryName(); }

bool TfSql::ebQueryNameKeyDown(int key) {
  if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
  // The focus leaves for the names list, which accepts the name; the editor is then hidden
  // without taking the focus anywhere else.
  MoveFocus(QueryNameList);
  AcceptQueryName();
  return true;
}

void TfSql::AcceptQueryName() {
  // Runs once per editing, whichever of the key and the loss of focus comes first.
  if (accepting_ || ebQueryName->isHidden()) return;
  accepting_ = true;
  const bool selected = QueryNameList->SelectedRow() >= 0;
  if (selected) work_.Library().AcceptQueryName(FromQString(ebQueryName->text()));
  ebQueryName->hide();
  if (selected) {
    work_.Library().FillQueryNames();
    RefreshQueryNames();
  }
  accepting_ = false;
}

// ---- The SQL editor ---------------------------------------------------------------------------

void TfSql::ShowQueryText() {
  {
    const QSignalBlocker blocker(QueryText);
    QueryText->clear();
  }
  QPalette pal = QueryText->palette();
  if (work_.Library().CurrentQueryIndex() < 0) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      pal.setColor(group, QPalette::Base, Silver);
    QueryText->setPalette(pal);
    QueryText->setEnabled(false);
    return;
  }
  QueryText->setPalette(QPalette());
  QueryText->setEnabled(true);
  for (const Text& line : work_.Library().CurrentSqlLines())
    QueryText->appendPlainText(ToQString(line));
  // Appending follows the text down; the query is read from its first line, where the caret is.
  QueryText->moveCursor(QTextCursor::Start);
  QueryText->ensureCursorVisible();
}

void TfSql::QueryTextChange() { work_.SetSqlChanged(true); }

void TfSql::QueryTextEnter() {
  if (QueryNameList->SelectedRow() < 0) MoveFocus(QueryNameList);
  work_.SetSqlChanged(false);
}

void TfSql::QueryTextExit() {
  Guarded([this] { StoreQueryText(); });
}

// The lines as the memo counts them: an empty last line (the text ends in a line break) is none.
std::vector<Text> TfSql::QueryTextLineList() const {
  QString text = QueryText->toPlainText();
  text.replace(QChar::LineSeparator, '\n');
  std::vector<Text> lines;
  if (text.isEmpty()) return lines;
  QStringList parts = text.split('\n');
  if (parts.last().isEmpty()) parts.removeLast();
  for (const QString& part : parts) lines.push_back(FromQString(part));
  return lines;
}

Text TfSql::QueryTextLines() const {
  Text result;
  for (const Text& line : QueryTextLineList()) result += line + "\r\n";
  return result;
}

void TfSql::StoreQueryText() { work_.StoreQueryText(QueryTextLines()); }

// ---- Buttons ----------------------------------------------------------------------------------

void TfSql::buExecuteClick() {
  if (running_) return;
  Guarded([this] { StoreQueryText(); });
  BeginRun();
  Guarded([this] {
    if (RunQueryText()) WriteReport();
  });
  EndRun();
  laquery->setText(ToQString(work_.laquery));
  lacount->setText(ToQString(work_.lacount));
  busave->setEnabled(SaveReportEnabled(*reportPane_));
}

void TfSql::buStopClick() {
  if (running_) dialogs_.RequestStop();
}

void TfSql::BeginRun() {
  running_ = true;
  dialogs_.ClearStopRequest();
  buExecute->setEnabled(false);
  busave->setEnabled(false);  // the report file is being rewritten
  lacount->clear();
  buStop->show();
  buStop->setEnabled(true);
  stopKey_->setEnabled(true);
}

void TfSql::EndRun() {
  running_ = false;
  buExecute->setEnabled(true);
  buStop->hide();
  stopKey_->setEnabled(false);
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void TfSql::buhelpClick() {
  if (!help_) help_ = new THelpWindow(this);
  help_->ShowContents();
}
