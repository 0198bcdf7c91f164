#include "QueryNameListBox.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

class FixedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(QueryNameListBox::ItemHeight);
    return size;
  }
};

}  // namespace

QueryNameListBox::QueryNameListBox(QWidget* parent) : QListWidget(parent) {
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  setItemDelegate(new FixedRowDelegate(this));
  connect(this, &QListWidget::itemSelectionChanged, this, &QueryNameListBox::Selected);
}

int QueryNameListBox::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void QueryNameListBox::mousePressEvent(QMouseEvent* event) {
  // A right-click, or a click where there is no name, leaves the selection as it is.
  if (event->button() == Qt::RightButton || !indexAt(event->position().toPoint()).isValid()) {
    event->accept();
    return;
  }
  const int before = SelectedRow();
  QListWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && before >= 0 && SelectedRow() == before &&
      indexAt(event->position().toPoint()).row() == before)
    emit Selected();
}

void QueryNameListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}
