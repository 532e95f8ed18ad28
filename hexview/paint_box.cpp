/*
 * A drawing widget that passes paint and resize events to its owner's callbacks and shows screen
 * readers the rows it was last given as a read-only multi-line text. The first PaintBox built
 * installs a factory that wraps each box in PaintBoxAccessible, which reads its rows and its
 * current row back from the box on every query. SetRows stores new rows and, while accessibility
 * is active, sends a text update and a caret move to the start of the current row.
 */
#include "hexview/paint_box.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace kit::hexview {
namespace {

// The view as a screen reader meets it: a read-only text of the rows on screen.
class PaintBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit PaintBoxAccessible(PaintBox* box) : QAccessibleWidget(box, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Only the text interface is answered here; every other type goes to the widget's own
    // handling.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    // The value is the current row alone; the name, description and other texts come from the
    // widget.
    if (t == QAccessible::Value) return box()->CurrentRowText();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    return s;
  }

  // QAccessibleTextInterface: the rows, one a line; no selection.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  // The caret sits at the start of the current row and cannot be moved from outside, so
  // setCursorPosition does nothing.
  int cursorPosition() const override { return box()->CurrentRowStart(); }
  void setCursorPosition(int) override {}
  // Positions index the rows joined with '\n'. For rows "ab" and "cd", text(3, 5) is "cd".
  QString text(int start, int end) const override { return All().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(All().size()); }
  QRect characterRect(int) const override { return {}; }
  // No pixel geometry is exposed: every character has an empty rectangle and no point maps to an
  // offset.
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  const PaintBox* box() const { return static_cast<const PaintBox*>(widget()); }
  // Rebuilt on every call, so it always matches the rows of the latest SetRows.
  QString All() const { return box()->rows().join(QLatin1Char('\n')); }
};

QAccessibleInterface* PaintBoxFactory(const QString&, QObject* object) {
  // Any object that is not a PaintBox gets nullptr, which leaves it to Qt's other accessibility
  // interfaces.
  if (auto* box = dynamic_cast<PaintBox*>(object)) return new PaintBoxAccessible(box);
  return nullptr;
}

}  // namespace

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the background before painting, so on_paint has to fill the whole area.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A function-local static is initialized once per process, so the factory is installed once
  // however many boxes are built.
  static const bool installed = [] {
    QAccessible::installFactory(PaintBoxFactory);
    return true;
  }();
  (void)installed;
}

void PaintBox::SetRows(const QStringList& rows, int current) {
  // Unchanged rows and current row send no events.
  if (rows == rows_ && current == current_) return;
  // The old text is joined before rows_ is overwritten, because the update event needs both the
  // old text and the new.
  const QString old_text = rows_.join(QLatin1Char('\n'));
  rows_ = rows;
  current_ = current;
  // The rows are stored even with no assistive client listening; only the events are skipped.
  if (!QAccessible::isActive()) return;
  // Reports the whole text as replaced from position 0.
  QAccessibleTextUpdateEvent update(this, 0, old_text, rows_.join(QLatin1Char('\n')));
  QAccessible::updateAccessibility(&update);
  QAccessibleTextCursorEvent cursor(this, CurrentRowStart());
  QAccessible::updateAccessibility(&cursor);
}

int PaintBox::CurrentRowStart() const {
  int start = 0;
  // Adds each earlier row's length plus its '\n'. Rows "ab" and "cde" with current 2 give 3 + 4 =
  // 7. A current of -1 gives 0, and a current past the last row stops at the end.
  for (int row = 0; row < current_ && row < rows_.size(); ++row) start += static_cast<int>(rows_[row].size()) + 1;
  return start;
}

void PaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // With no callback set, nothing is drawn.
  if (on_paint) on_paint(painter);
}

void PaintBox::resizeEvent(QResizeEvent*) {
  if (on_resize) on_resize();
}

}  // namespace kit::hexview
