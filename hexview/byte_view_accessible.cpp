/*
 * Registers a Qt accessibility factory that gives each ByteView an accessible object in the
 * StaticText role, read-only and multi-line. Its text interface reads the view's rows joined by
 * newlines, its Value is the current row, and its cursor sits at the start of that row. Selection,
 * setting the caret, scrolling and character geometry are all inert, because the text only mirrors
 * what the view paints. ByteView calls InstallByteViewAccessible from its constructor, and the
 * function-local static there makes the registration happen once.
 */
#include "hexview/byte_view_accessible.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

#include "hexview/byte_view.hpp"

namespace kit::hexview {
namespace {

// The view as a screen reader meets it: a read-only text of the rows on screen.
class ByteViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ByteViewAccessible(ByteView* box) : QAccessibleWidget(box, QAccessible::StaticText) {}

  // Without handing out the text interface here, screen readers would see only the widget's name
  // and never the rows; every other interface type falls back to QAccessibleWidget.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // Only Value is overridden, so name and description still come from the widget's accessible name
  // and description.
  QString text(QAccessible::Text t) const override {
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
  int cursorPosition() const override { return box()->CurrentRowStart(); }
  void setCursorPosition(int) override {}
  // Slices the joined text, so rows "ab" and "cd" give "ab\ncd", and text(3, 5) returns "cd".
  QString text(int start, int end) const override { return All().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(All().size()); }
  // No character geometry is reported: an empty rect here and -1 from offsetAtPoint.
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  // widget() is the ByteView passed to the constructor, which is why the static_cast holds.
  const ByteView* box() const { return static_cast<const ByteView*>(widget()); }
  // Rebuilt on each call from the view's current rows, so it always matches the latest SetRows.
  QString All() const { return box()->rows().join(QLatin1Char('\n')); }
};

// Returns nullptr for any object that is not a ByteView, which leaves it to Qt's other factories
// or its default handling.
QAccessibleInterface* ByteViewFactory(const QString&, QObject* object) {
  if (auto* box = qobject_cast<ByteView*>(object)) return new ByteViewAccessible(box);
  return nullptr;
}

}  // namespace

void InstallByteViewAccessible() {
  // The initializer of a function-local static runs once per process, so repeated calls never
  // install the factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(ByteViewFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace kit::hexview
