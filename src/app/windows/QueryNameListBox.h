#pragma once
// The names list: a flat list of fixed 13-pixel rows that reports a click on the name already
// selected as a selection too, and leaves the selection alone on a right-click (that opens the
// list's menu for the name selected) and on a click below the names.
#include <QListWidget>

class QueryNameListBox : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int ItemHeight = 13;

  explicit QueryNameListBox(QWidget* parent = nullptr);
  // The selected row, -1 for none.
  int SelectedRow() const;

 signals:
  // The user selected a name with the mouse or the keys, or clicked the name already selected.
  void Selected();
  void DoubleClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
