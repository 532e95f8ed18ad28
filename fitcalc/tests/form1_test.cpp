#include "fitcalc/form1.hpp"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "fitcalc/fit_list_view.hpp"
#include "fitcalc/tests/failing_alloc.hpp"

using kit::fitcalc::CanFailAllocations;
using kit::fitcalc::FailAllocationsFrom;
using kit::fitcalc::FitListView;
using kit::fitcalc::StopFailing;
using kit::fitcalc::TForm1;

constexpr int kBackgroundSortRows = 100000;

class Form1Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;
  QStringList errors_;

  QAbstractItemModel* model() const { return form_->ListView1->model(); }

  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < model()->rowCount(); ++i) {
      rows << model()->index(i, 0).data().toString() + "|" + model()->index(i, 1).data().toString();
    }
    return rows;
  }

  void ClickHeader(int column) {
    QHeaderView* header = form_->ListView1->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }

  void Calculate(const QString& capacity, const QString& items) {
    form_->Edit1->setText(capacity);
    form_->Memo1->setPlainText(items);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
  }

  // 40 items that give millions of rows.
  static QString ManyItems() {
    QString items;
    for (int i = 0; i < 40; ++i) items += QString::number(i % 5 + 1) + " файл\n";
    return items;
  }

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    errors_.clear();
    form_->SetDialogs({[this](QWidget*, const QString& message) { errors_ << message; }});
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() { form_.reset(); }

  void startsWithTheExample() {
    QCOMPARE(form_->windowTitle(), QString("Form1"));
    QCOMPARE(form_->findChild<QLineEdit*>("Edit1")->text(), QString("4500"));
    QCOMPARE(form_->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), QString("100 диск1\n500 диск2\n4100 диск3\n0"));
    QCOMPARE(form_->findChild<QPushButton*>("Button1")->text(), QString("Посчитать"));
    QCOMPARE(model()->headerData(0, Qt::Horizontal).toString(), QString("Остаток"));
    QCOMPARE(model()->headerData(1, Qt::Horizontal).toString(), QString("Размеры элементов"));
    QCOMPARE(model()->rowCount(), 0);

    // Enter in the capacity field calculates as the button does.
    QTest::keyClick(form_->Edit1, Qt::Key_Return);
    QCOMPARE(model()->rowCount(), 4);
  }

  void exampleGivesFourRowsThenSortsBothColumns() {
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(Rows(), QStringList({"300|0 4100 100 ", "3900|0 500 100 ", "300|4100 100 ", "3900|500 100 "}));
    QVERIFY(errors_.isEmpty());

    ClickHeader(0);
    QCOMPARE(Rows(), QStringList({"300|0 4100 100 ", "300|4100 100 ", "3900|0 500 100 ", "3900|500 100 "}));
    ClickHeader(0);
    QCOMPARE(Rows(), QStringList({"3900|0 500 100 ", "3900|500 100 ", "300|0 4100 100 ", "300|4100 100 "}));
    ClickHeader(1);
    QCOMPARE(Rows(), QStringList({"300|0 4100 100 ", "3900|0 500 100 ", "300|4100 100 ", "3900|500 100 "}));
    ClickHeader(1);
    QCOMPARE(Rows(), QStringList({"3900|500 100 ", "300|4100 100 ", "3900|0 500 100 ", "300|0 4100 100 "}));

    // A new calculation lists its rows in the order found, without sorting them.
    Calculate("10", "3\n4\n5");
    QCOMPARE(Rows(), QStringList({"1|5 4 ", "2|5 3 ", "3|4 3 "}));
  }

  void badNumberShowsItsMessageAndLeavesTheListEmpty() {
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(model()->rowCount(), 4);
    Calculate("4500", "100 диск1\nдиск2 500");
    QCOMPARE(errors_, QStringList({"'диск2' is not a valid integer value."}));
    QCOMPARE(model()->rowCount(), 0);

    Calculate("4500 ", "100");
    QCOMPARE(errors_.last(), QString("'4500 ' is not a valid integer value."));
    QVERIFY(form_->Button1->isEnabled());
  }

  void tooManyItemsAreRefused() {
    Calculate("10", QString("1\n").repeated(101));
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_[0].contains("100"), qPrintable(errors_[0]));
    QCOMPARE(model()->rowCount(), 0);
  }

  void noItemsGiveAnEmptyListAndNoMessage() {
    Calculate("10", "\n1\n2");
    QCOMPARE(model()->rowCount(), 0);
    QVERIFY(errors_.isEmpty());
  }

  // A name longer than the memo is wide wraps on screen but stays on its line.
  void wrappedNameStaysPartOfItsLine() {
    Calculate("10", "7 " + QString("длинноеимя ").repeated(20) + "\n2");
    QCOMPARE(Rows(), QStringList({"1|2 7 "}));
    QVERIFY(errors_.isEmpty());
  }

  // Only the blank (code 32) ends a size; a no-break space typed into the memo stays in the size text.
  void noBreakSpaceIsNoSeparator() {
    Calculate("100", QString("10") + QChar(0xA0) + "имя");
    QCOMPARE(errors_, QStringList({"'10" + QString(QChar(0xA0)) + "имя' is not a valid integer value."}));
    QCOMPARE(model()->rowCount(), 0);

    // Lines typed with Enter and Shift+Enter are read as lines.
    form_->Memo1->clear();
    form_->Memo1->setFocus();
    QTest::keyClicks(form_->Memo1, "10 a");
    QTest::keyClick(form_->Memo1, Qt::Key_Return);
    QTest::keyClicks(form_->Memo1, "20");
    QTest::keyClick(form_->Memo1, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(form_->Memo1, "30");
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(Rows(), QStringList({"40|30 20 10 "}));
    QVERIFY(errors_.size() == 1);
  }

  void memoKeepsItsSizeWithTheButtonUnderIt() {
    QCOMPARE(form_->size(), QSize(469, 366));
    QCOMPARE(form_->Memo1->size(), QSize(152, 250));
    const QRect memo = form_->Memo1->geometry(), button = form_->Button1->geometry();
    QVERIFY2(button.top() > memo.bottom() && button.top() - memo.bottom() <= 12,
             qPrintable(QString("memo ends at %1, button starts at %2").arg(memo.bottom()).arg(button.top())));
    QCOMPARE(form_->Edit1->geometry().top(), 0);
  }

  // The list lays its rows under the header, a click selects a whole row, keys move it.
  void listSelectsWholeRows() {
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    FitListView* list = form_->ListView1;
    QCOMPARE(list->horizontalHeader()->geometry().bottom() + 1, list->viewport()->geometry().top());
    const QRect cell = list->visualRect(model()->index(1, 1));
    QCOMPARE(cell, QRect(100, list->rowHeight(), list->viewport()->width() - 100, list->rowHeight()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QModelIndexList selected = list->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].row(), 1);
    QTest::keyClick(list, Qt::Key_Down);
    selected = list->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].row(), 2);
    QCOMPARE(list->indexAt(QPoint(10, list->rowHeight() * 4 + 1)), QModelIndex());
  }

  // A screen reader meets a window with the form's title, and every control that takes focus by name.
  void screenReadersSeeAWindowAndNamedControls() {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QString("Form1"));
    QCOMPARE(window->rect().size(), QSize(469, 366));

    QMap<QString, QString> names;
    for (QWidget* control : form_->findChildren<QWidget*>()) {
      if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(form_.get())) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
      QVERIFY(accessible);
      names[control->objectName()] = accessible->text(QAccessible::Name);
      // Each is reachable from the window through the interfaces' parents.
      QAccessibleInterface* up = accessible->parent();
      while (up && up->object() != form_.get()) up = up->parent();
      QVERIFY2(up, qPrintable(control->objectName()));
    }
    const QMap<QString, QString> expected{
        {"Edit1", "Вместимость"}, {"Memo1", "Элементы"}, {"Button1", "Посчитать"}, {"ListView1", "Сочетания"}};
    QCOMPARE(names, expected);

    // The list's first children are its header cells, so that its captions are read while it is
    // still empty (a cell's header is reached only through a cell).
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form_->ListView1);
    QCOMPARE(list->childCount(), 2);
    for (int column = 0; column < 2; ++column) {
      QAccessibleInterface* header = list->child(column);
      QVERIFY(header);
      QCOMPARE(header->role(), QAccessible::ColumnHeader);
      QCOMPARE(header->text(QAccessible::Name), column == 0 ? QString("Остаток") : QString("Размеры элементов"));
      QVERIFY(!header->state().invisible);
      QCOMPARE(list->indexOfChild(header), column);
      QCOMPARE(list->childAt(header->rect().center().x(), header->rect().center().y()), header);
    }

    // The list reads as a table of its cells, row by row, with the columns' captions.
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(list->role(), QAccessible::Table);
    QAccessibleTableInterface* table = list->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->columnDescription(1), QString("Размеры элементов"));
    QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QString("0 4100 100 "));
    for (int column = 0; column < 2; ++column) {
      // Each cell names its column's header cell, which a screen reader reads on entering the column.
      const QList<QAccessibleInterface*> headers = table->cellAt(1, column)->tableCellInterface()->columnHeaderCells();
      QCOMPARE(headers.size(), 1);
      QCOMPARE(headers[0]->role(), QAccessible::ColumnHeader);
      QCOMPARE(headers[0]->text(QAccessible::Name), column == 0 ? QString("Остаток") : QString("Размеры элементов"));
      QCOMPARE(headers[0]->parent(), list);
      QVERIFY(!headers[0]->rect().isEmpty());
    }
    QCOMPARE(list->childCount(), 10);
    QAccessibleInterface* cell = list->child(5);
    QCOMPARE(cell->text(QAccessible::Name), QString("0 500 100 "));
    QCOMPARE(list->indexOfChild(cell), 5);
    QCOMPARE(list->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
    QCOMPARE(cell->role(), QAccessible::Cell);
    QVERIFY(!cell->state().selected);
    table->selectRow(1);
    QVERIFY(cell->state().selected);
    QCOMPARE(table->selectedRows(), QList<int>({1}));

    // Cells read after the rows were found again and sorted show the new rows.
    Calculate("10", "3\n4\n5");
    ClickHeader(1);
    QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QString("4 3 "));
    QCOMPARE(list->child(3)->text(QAccessible::Name), QString("4 3 "));
  }

  // Tab walks the controls (a Tab in the memo leaves it), the button takes Space and the columns sort
  // by Ctrl+1 and Ctrl+2 or the list's context menu, as header clicks do.
  void everyCommandHasAKey() {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->Edit1->setFocus();
    QTest::keyClick(form_->Edit1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Memo1);
    QTest::keyClick(form_->Memo1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
    QCOMPARE(form_->Memo1->toPlainText(), QString("100 диск1\n500 диск2\n4100 диск3\n0"));
    QTest::keyClick(form_->Button1, Qt::Key_Space);
    QCOMPARE(model()->rowCount(), 4);
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
    QTest::keyClick(form_->Button1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->ListView1);

    QTest::keyClick(form_->ListView1, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(Rows(), QStringList({"300|0 4100 100 ", "300|4100 100 ", "3900|0 500 100 ", "3900|500 100 "}));
    QTest::keyClick(form_->ListView1, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(Rows(), QStringList({"3900|500 100 ", "300|4100 100 ", "3900|0 500 100 ", "300|0 4100 100 "}));

    QCOMPARE(form_->ListView1->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList menu;
    for (QAction* action : form_->ListView1->actions()) menu << action->text();
    QCOMPARE(menu, QStringList({"Сортировать по столбцу «Остаток»", "Сортировать по столбцу «Размеры элементов»"}));
    form_->ListView1->actions()[0]->trigger();
    QCOMPARE(Rows(), QStringList({"300|4100 100 ", "300|0 4100 100 ", "3900|500 100 ", "3900|0 500 100 "}));

    // Arrow keys move the current row, End goes to the last.
    QTest::keyClick(form_->ListView1, Qt::Key_Down);
    QTest::keyClick(form_->ListView1, Qt::Key_End);
    QCOMPARE(form_->ListView1->currentIndex().row(), 3);
  }

  // The list takes no memory per row: with blocks of a megabyte refused, the rows go on coming (a
  // table's row header, which grows an entry for each, crashed there). Memory that then runs out for
  // the rows themselves ends the search with "Out of memory." and keeps the rows found.
  void outOfMemoryEndsTheSearchKeepingItsRows() {
    if (!CanFailAllocations()) QSKIP("the sanitizer's allocator cannot be made to fail here");
    Calculate("30", ManyItems());
    QTRY_VERIFY_WITH_TIMEOUT(model()->rowCount() > 200000, 30000);
    FailAllocationsFrom(1 << 20);
    const int before = model()->rowCount();
    QTRY_VERIFY_WITH_TIMEOUT(model()->rowCount() > before + 600000, 30000);
    QVERIFY(errors_.isEmpty());
    FailAllocationsFrom(256 * 1024);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 30000);
    StopFailing();

    QCOMPARE(errors_, QStringList({"Out of memory."}));
    const int found = model()->rowCount();
    QVERIFY(found > before + 600000);
    QVERIFY(form_->Button1->isEnabled());
    QVERIFY(!model()->index(found - 1, 1).data().toString().isEmpty());
    form_->ListView1->scrollToBottom();
    QCOMPARE(form_->ListView1->topRow() + form_->ListView1->viewport()->height() / form_->ListView1->rowHeight(),
             found);
    const QModelIndex last = model()->index(found - 1, 0);
    QVERIFY(form_->ListView1->viewport()->rect().contains(form_->ListView1->visualRect(last)));
    QCOMPARE(form_->ListView1->indexAt(form_->ListView1->visualRect(last).center()), last);
  }

  void hugeSearchShowsProgressAndCanBeCancelled() {
    Calculate("30", ManyItems());
    QVERIFY(form_->Busy());
    QVERIFY(!form_->Button1->isEnabled());
    QProgressDialog* progress = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((progress = form_->findChild<QProgressDialog*>()) && progress->isVisible(), 3000);
    QTRY_VERIFY(progress->labelText().contains("Найдено строк"));
    // While the search runs, the text counts at least the rows the list shows (it read 0 as each of
    // its slices began).
    int samples = 0;
    for (int turn = 0; turn < 500 && samples < 20 && form_->Busy(); ++turn) {
      QTest::qWait(10);
      if (!progress->isVisible() || model()->rowCount() == 0) continue;
      const QString label = progress->labelText();
      const qlonglong counted = label.mid(label.indexOf(':') + 1).remove(QRegularExpression("\\D")).toLongLong();
      QVERIFY2(counted >= model()->rowCount(), qPrintable(label + " / " + QString::number(model()->rowCount())));
      ++samples;
    }
    QVERIFY(samples > 0);
    QCOMPARE(progress->windowModality(), Qt::NonModal);
    QPushButton* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);

    QTRY_VERIFY(!form_->Busy());
    QVERIFY(form_->Button1->isEnabled());
    const int found = model()->rowCount();
    QVERIFY(found > kBackgroundSortRows);
    QTest::qWait(100);
    QCOMPARE(model()->rowCount(), found);
    QVERIFY(errors_.isEmpty());

    // The rows found stay and sort, this many on a thread of their own.
    auto in_order = [this](int column, bool descending) {
      for (int i = 1; i < 1000; ++i) {
        const QVariant a = model()->index(i - 1, column).data(), b = model()->index(i, column).data();
        const bool ordered = column == 0 ? a.toLongLong() <= b.toLongLong() : a.toString() <= b.toString();
        const bool reversed = column == 0 ? a.toLongLong() >= b.toLongLong() : a.toString() >= b.toString();
        if (!(descending ? reversed : ordered)) return false;
      }
      return true;
    };
    // A sort cancelled leaves the rows, the header and the next click's direction as they were.
    ClickHeader(0);
    QVERIFY(form_->Busy());
    form_->CancelWork();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 30000);
    QVERIFY(!form_->ListView1->horizontalHeader()->isSortIndicatorShown());
    QVERIFY(!in_order(0, false));
    ClickHeader(0);
    QVERIFY(form_->Busy());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 30000);
    QVERIFY(in_order(0, false));
    ClickHeader(1);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 30000);
    QVERIFY(in_order(1, true));
    QVERIFY(!in_order(1, false));
    QCOMPARE(model()->rowCount(), found);

    // Closing the window during a sort stops the sort, and the window closes once it has.
    ClickHeader(0);
    QVERIFY(form_->Busy());
    QVERIFY(!form_->close());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 30000);
    QVERIFY(!form_->Busy());
    QVERIFY(in_order(1, true));  // the order of the sort before
  }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
