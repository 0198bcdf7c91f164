#pragma once
// Answers the modal boxes a test provokes, one step per box in the order they appear: each step
// waits until a modal widget that it recognises is up, then acts on it (reads it, clicks a button).
// Steps left unanswered when the script goes fail the test.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

// A double-click as the window system delivers it: press, release, then the double-click event.
// (Qt Test's own double-click pairs its first press with the click before it.)
inline void DoubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  const QPointF local(at), global(widget->mapToGlobal(at));
  QMouseEvent event(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

class ModalScript : public QObject {
 public:
  using Match = std::function<bool(QWidget*)>;
  using Action = std::function<void(QWidget*)>;

  ModalScript() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
  }
  ~ModalScript() override {
    if (!steps_.empty()) qWarning("ModalScript: %d box(es) never appeared", int(steps_.size()));
  }

  ModalScript& Then(Match match, Action action) {
    steps_.push_back({std::move(match), std::move(action)});
    return *this;
  }
  // A message box: its text is kept in `seen` (when given), then `button` is clicked.
  ModalScript& MessageBox(QMessageBox::StandardButton button, QString* seen = nullptr) {
    return Then([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                [button, seen](QWidget* w) {
                  auto* box = static_cast<QMessageBox*>(w);
                  if (seen) *seen = box->windowTitle() + ": " + box->text();
                  box->button(button)->click();
                });
  }
  // A box of the given class (its object name), handed to `action`.
  ModalScript& Box(const char* objectName, Action action) {
    return Then([objectName](QWidget* w) { return w->objectName() == objectName; },
                std::move(action));
  }

  // The save dialog, accepted with the file it proposes; that file's path is kept in `proposed`.
  ModalScript& AcceptSaveDialog(QString& proposed) {
    return Box("SaveDialog", [&proposed](QWidget* box) {
      proposed = static_cast<QFileDialog*>(box)->selectedFiles().value(0);
      static_cast<QDialog*>(box)->accept();
    });
  }

  bool Done() const { return steps_.empty(); }
  int Answered() const { return answered_; }

 private:
  void Poll() {
    if (steps_.empty() || busy_) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !steps_.front().match(modal)) return;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    ++answered_;
    busy_ = true;
    step.action(modal);
    busy_ = false;
  }

  struct Step {
    Match match;
    Action action;
  };
  std::deque<Step> steps_;
  QTimer timer_;
  int answered_ = 0;
  bool busy_ = false;
};
