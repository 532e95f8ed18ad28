/*
 * Checks, for both finder windows, what the accessibility interface reports and how commands are
 * reached from the keyboard. Every test slot has a _data twin that calls Kinds, so each test runs
 * once per data row: a folder finder and a byte finder. init reads the current row, builds a
 * TForm1 for that kind, shows it and waits until it is exposed. cleanup destroys the window before
 * the next row builds another. The test slots look up interfaces through QAccessible for roles and
 * names, walk the focusable child widgets, compare menu item names and send key and context-menu
 * events.
 */
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "bytetwin/file_kind.hpp"
#include "bytetwin/file_window.hpp"
#include "dupfinder/ui/finder_window.hpp"
#include "foldertwin/folder_kind.hpp"
#include "foldertwin/folder_window.hpp"

using kit::dup::TForm1;

namespace {

// Returns an empty string when the object has no accessibility interface, so a widget without one
// fails the focus-name check below instead of crashing it.
QString Name(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  return face ? face->text(QAccessible::Name) : QString();
}

// The names a screen reader reads out for the items of a menu or menu bar.
QStringList ItemNames(QWidget* menu) {
  QStringList names;
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
  // The null check sits in the loop condition, so a menu without an interface yields an empty
  // list. Separators are left out, so the expected lists hold commands only.
  for (int i = 0; face && i < face->childCount(); ++i) {
    QAccessibleInterface* item = face->child(i);
    if (item->role() != QAccessible::Separator) names << item->text(QAccessible::Name);
  }
  return names;
}

}  // namespace

// What a screen reader learns about each finder window through the accessibility
// interface, and how its commands are reached without a mouse.
class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // The "folders" column comes from Kinds. QFETCH works in init only because every test slot's
    // _data function declares that column.
    QFETCH(bool, folders);
    if (folders) {
      form_ = std::make_unique<TForm1>(folder_kind_, kit::foldertwin::kFolderWindow);
    } else {
      form_ = std::make_unique<TForm1>(file_kind_, kit::bytetwin::kFileWindow);
    }
    form_->show();
    // Waiting for exposure means focus and key events in later slots reach a mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void mainWindowIsAnnouncedAsAWindowWithItsTitle() {
    QFETCH(QString, title);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), title);
    // Both the accessible name and the window title itself must equal the row's title, so a name
    // set apart from the title would fail.
    QCOMPARE(form_->windowTitle(), title);
  }
  void mainWindowIsAnnouncedAsAWindowWithItsTitle_data() { Kinds(); }

  void everyControlThatTakesFocusHasAName() {
    int focusable = 0;
    for (QWidget* widget : form_->findChildren<QWidget*>()) {
      // Only widgets that are visible inside the form and accept Tab focus are counted. The check
      // that focusable is positive keeps an empty loop from passing.
      if (!widget->isVisibleTo(form_.get()) || !(widget->focusPolicy() & Qt::TabFocus)) continue;
      ++focusable;
      QVERIFY2(!Name(widget).isEmpty(), qPrintable(widget->objectName() + " has no accessible name"));
    }
    QVERIFY(focusable > 0);
    // The results list carries the same fixed name in both kinds.
    QCOMPARE(Name(form_->ListView1), QString("Результаты поиска"));
  }
  void everyControlThatTakesFocusHasAName_data() { Kinds(); }

  void everyMenuCommandHasAName() {
    QFETCH(QString, check_duplicate);
    QCOMPARE(ItemNames(form_->menuBar()),
             (QStringList{"Clear", "Delete", "Отменить удаление", "Оставить только дубликаты", "Сохранить список..."}));
    // The first popup item comes from the row's check_duplicate column. It is the only item whose
    // label differs between the two kinds.
    QCOMPARE(ItemNames(form_->PopupMenu1), (QStringList{check_duplicate, "Отметить копии, кроме", "Invert", "Check all",
                                                        "Uncheck all", "Check selected", "Uncheck selected"}));
  }
  void everyMenuCommandHasAName_data() { Kinds(); }

  // The list takes the focus from the keyboard; Alt leads into the menu bar, whose
  // arrows and Enter run a command, and the menu key opens the list's context menu.
  void commandsAreReachedFromTheKeyboard() {
    QVERIFY(form_->ListView1->focusPolicy() & Qt::TabFocus);
    // The window is activated before the list takes focus. QTRY is needed because focus arrives
    // through the event loop.
    form_->activateWindow();
    form_->ListView1->setFocus();
    QTRY_VERIFY(form_->ListView1->hasFocus());

    // Alt navigation depends on this style hint. Asserting it first makes a failure point at the
    // style rather than at the key sequence.
    QVERIFY(form_->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, form_->menuBar()));
    QSignalSpy only_dup(form_->findChild<QAction*>("OnlyDup"), &QAction::triggered);
    QWindow* window = form_->windowHandle();
    // Alt activates Clear1. The test asserts that two Right presses then land on OnlyDup.
    QTest::keyClick(window, Qt::Key_Alt);
    QTRY_VERIFY(form_->menuBar()->activeAction() != nullptr);
    QCOMPARE(form_->menuBar()->activeAction()->objectName(), QString("Clear1"));
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(form_->menuBar()->activeAction()->objectName(), QString("OnlyDup"));
    QTest::keyClick(window, Qt::Key_Return);
    // QTRY waits for the triggered signal, which may be delivered after the key click returns.
    QTRY_COMPARE(only_dup.count(), 1);

    // The menu key reaches the focused widget as a context-menu request from the keyboard.
    const QPoint at = form_->ListView1->rect().center();
    // A Keyboard-reason event carrying the list's centre in local and global coordinates is what
    // the menu key produces. Sending it directly avoids depending on how the platform maps that
    // key.
    QContextMenuEvent menu_key(QContextMenuEvent::Keyboard, at, form_->ListView1->mapToGlobal(at));
    QApplication::sendEvent(form_->ListView1, &menu_key);
    QTRY_VERIFY(form_->PopupMenu1->isVisible());
    // The popup is closed so it does not stay open into cleanup.
    form_->PopupMenu1->close();
  }
  void commandsAreReachedFromTheKeyboard_data() { Kinds(); }

 private:
  // Declares three columns: whether the row is the folder kind, the expected window title and the
  // label of the first context-menu item.
  static void Kinds() {
    QTest::addColumn<bool>("folders");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("check_duplicate");
    QTest::newRow("foldertwin") << true << "CRC папки"
                                << "Check dublicate";
    QTest::newRow("bytetwin") << false << "CRC файла"
                              << "Check duplicate";
  }

  // Both kinds are built once per test object and shared by all rows. Because they are declared
  // before form_, form_ is destroyed before them.
  const kit::foldertwin::FolderKind folder_kind_;
  const kit::bytetwin::FileKind file_kind_;
  std::unique_ptr<TForm1> form_;
};

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
