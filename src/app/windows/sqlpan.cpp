#include "sqlpan.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "app/UserDialogs.h"
#include "db/Session.h"
#include "dialogs/ErrorBox.h"
#include "dialogs/Fonts.h"
#include "dialogs/QtText.h"

TfPickAlias::TfPickAlias(TSession& session, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      session_(session),
      dialogs_(dialogs) {
  setObjectName("fPickAlias");
  setWindowTitle("Select database alias");
  setFont(PointFont("MS Sans Serif", 8));
  setFixedSize(ClientWidth, ClientHeight);

  LB = new QListWidget(this);
  LB->setObjectName("LB");
  LB->setGeometry(9, 9, 159, 173);
  LB->setSelectionMode(QAbstractItemView::SingleSelection);

  buok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  buok->setObjectName("buok");
  buok->setGeometry(9, 199, 75, 25);
  buok->setDefault(true);

  bucancel =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  bucancel->setObjectName("bucancel");
  bucancel->setGeometry(93, 199, 75, 25);

  setTabOrder(LB, buok);
  setTabOrder(buok, bucancel);

  connect(buok, &QPushButton::clicked, this, [this] {
    buokClick();
    accept();
  });
  connect(bucancel, &QPushButton::clicked, this, [this] {
    bucancelClick();
    reject();
  });
  connect(LB, &QListWidget::itemDoubleClicked, this, [this] { LBDblClick(); });
}

void TfPickAlias::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  LB->setFocus();
  // The list is read once the dialog is up, so a message about it stands in front of it.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) FormActivate();
  });
}

void TfPickAlias::FormActivate() {
  dialogs_.BusyCursor(true);
  bool listed = false;
  Guarded([&] {
    if (!session_.Active()) session_.Open();
    names_.clear();
    LB->clear();
    session_.GetAliasNames(names_);
    for (const Text& name : names_) LB->addItem(ToQString(name));
    listed = true;
  });
  // After an error of the alias configuration the dialog stays open with what the list holds.
  if (!listed) {
    dialogs_.BusyCursor(false);
    return;
  }
  if (LB->count() == 0) {
    dialogs_.BusyCursor(false);
    dialogs_.ShowMessage("There are no database aliases");
    emit terminateRequested();
    reject();
    return;
  }
  LB->setCurrentRow(0);
  dialogs_.BusyCursor(false);
}

void TfPickAlias::buokClick() {
  const int row = LB->currentRow();
  ChosenAliasName = row >= 0 && row < static_cast<int>(names_.size()) ? names_[row] : Text();
  if (ChosenAliasName.empty()) return;
  Guarded([this] {
    std::vector<Text> params;
    session_.GetAliasParams(ChosenAliasName, params);
    ChosenAliasDirectory = ParamValue(params, "PATH");
  });
}

void TfPickAlias::bucancelClick() { ChosenAliasName.clear(); }

void TfPickAlias::LBDblClick() { buok->click(); }

// Esc presses Cancel; the window frame's close box closes the dialog without either action.
void TfPickAlias::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    bucancel->click();
    return;
  }
  QDialog::keyPressEvent(event);
}
