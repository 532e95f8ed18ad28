#include "fitcalc/form1.hpp"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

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

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    errors_.clear();
    form_->ShowError = [this](const QString& message) { errors_ << message; };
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

  void hugeSearchShowsProgressAndCanBeCancelled() {
    QString items;
    for (int i = 0; i < 40; ++i) items += QString::number(i % 5 + 1) + " файл\n";
    Calculate("30", items);
    QVERIFY(form_->Busy());
    QVERIFY(!form_->Button1->isEnabled());
    QProgressDialog* progress = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((progress = form_->findChild<QProgressDialog*>()) && progress->isVisible(), 3000);
    QTRY_VERIFY(progress->labelText().contains("Найдено строк"));
    QPushButton* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);

    QVERIFY(!form_->Busy());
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
    ClickHeader(0);
    QVERIFY(form_->Busy());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 30000);
    QVERIFY(in_order(0, false));
    ClickHeader(1);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 30000);
    QVERIFY(in_order(1, true));
    QVERIFY(!in_order(1, false));
    QCOMPARE(model()->rowCount(), found);
  }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
