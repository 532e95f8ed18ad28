#include "hexview/form1.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "hexview/byte_view.hpp"
#include "hexview/find_dialog.hpp"
#include "hexview/size_line.hpp"

using kit::hexview::FindRequest;
using kit::hexview::PatternKind;
using kit::hexview::TForm1;

namespace {

const QColor kViewColour(0xD7, 0xE4, 0xF2);
const QColor kMarkColour(0x31, 0x6A, 0xC5);

// A window with the desktop dialogs replaced: the open dialog answers from `choices`
// (an empty answer is a cancel), the offset and find dialogs from `offsets` and `finds`
// (none left is a cancel), questions from `answers`; messages are collected.
struct Harness {
  Harness() : form(std::make_unique<TForm1>()) {
    form->SetDialogs({
        [this](QWidget*) { return choices.isEmpty() ? QString() : choices.takeFirst(); },
        [this](QWidget*, const QString& text) { messages << text; },
        [this](QWidget*) -> std::optional<QString> {
          if (offsets.isEmpty()) return std::nullopt;
          return offsets.takeFirst();
        },
        [this](QWidget*, const FindRequest& last) -> std::optional<FindRequest> {
          last_shown = last;
          if (finds.empty()) return std::nullopt;
          const FindRequest next = finds.front();
          finds.erase(finds.begin());
          return next;
        },
        [this](QWidget*, const QString& question) {
          questions << question;
          return !answers.isEmpty() && answers.takeFirst();
        },
        [this](QWidget*, const QString& text) { infos << text; },
    });
    form->show();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowExposed(form.get())) qWarning("window not exposed");
  }
  uint64_t top() const { return form->model().top_row(); }

  std::unique_ptr<TForm1> form;
  QStringList choices;
  QStringList messages;
  QStringList offsets;
  std::vector<FindRequest> finds;
  FindRequest last_shown;
  QList<bool> answers;
  QStringList questions;
  QStringList infos;
};

// True when some pixel of `rect` has the highlight's colour.
bool Marked(const QImage& image, const QRect& rect) {
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixelColor(x, y) == kMarkColour) return true;
  return false;
}

// The highlighted cells of the view: (row, column) for every marked hexadecimal cell,
// checked against its character cell.
QList<QPoint> MarkedCells(TForm1& form) {
  const QImage image = form.PaintBox1->grab().toImage();
  QList<QPoint> cells;
  for (int row = 0; row < form.model().row_count(); ++row)
    for (int i = 0; i < 16; ++i) {
      const bool hex = Marked(image, QRect(100 + 25 * i, 5 + 15 * row, 14, 12));
      const bool chr = Marked(image, QRect(520 + 10 * i, 5 + 15 * row, 5, 12));
      if (hex != chr) qWarning("row %d column %d marked in one column only", row, i);
      if (hex && chr) cells << QPoint(row, i);
    }
  return cells;
}

void Wheel(QWidget* target, int delta) {
  QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

// True when some pixel of `rect` differs from the view's colour.
bool Inked(const QImage& image, const QRect& rect) {
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixelColor(x, y) != kViewColour) return true;
  return false;
}

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  QString MakeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  QString MakeRows(const QString& name, int rows) { return MakeFile(name, QByteArray(rows * 16, 'x')); }

 private slots:
  void startsEmpty() {
    Harness h;
    TForm1& form = *h.form;
    QCOMPARE(form.windowTitle(), QString("HEX Viewer"));
    QCOMPARE(form.PaintBox1->size(), QSize(689, 411));
    QCOMPARE(form.ScrollBar1->width(), 17);
    QCOMPARE(form.StatusBar1->height(), 19);
    QCOMPARE(form.N1->title(), QString("Файл"));
    QCOMPARE(form.N2->text(), QString("Открыть"));
    QCOMPARE(form.StatusText(), QString());
    QCOMPARE(form.ScrollBar1->maximum(), 500);
    QCOMPARE(form.focusWidget(), form.ScrollBar1);

    // Before a file the bar still moves within 0 to 500, over an empty view.
    QTest::keyClick(form.ScrollBar1, Qt::Key_End);
    QCOMPARE(form.ScrollBar1->value(), 500);
    Wheel(form.PaintBox1, 120);
    QCOMPARE(form.ScrollBar1->value(), 499);
    const QImage image = form.PaintBox1->grab().toImage();
    QVERIFY(!Inked(image, image.rect()));
  }

  // A screen reader meets a window with its title, and a name for each control it can
  // reach; the menu bar is reached with F10.
  void accessibleToScreenReaders() {
    Harness h;
    TForm1& form = *h.form;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QString("HEX Viewer"));
    int focusable = 0;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
      if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible()) continue;
      ++focusable;
      QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
      QVERIFY(control != nullptr);
      QVERIFY2(!control->text(QAccessible::Name).isEmpty(), widget->metaObject()->className());
    }
    QVERIFY(focusable >= 1);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form.ScrollBar1);
    QCOMPARE(bar->role(), QAccessible::ScrollBar);
    QCOMPARE(bar->text(QAccessible::Name), QString("Положение в файле"));

    QTest::keyClick(&form, Qt::Key_F10);
    QCOMPARE(form.MainMenu1->activeAction(), form.N1->menuAction());
    QTRY_VERIFY(form.N1->isVisible());
    QTest::keyClick(form.N1, Qt::Key_Escape);
  }

  // The size line reads as the size, not only as what it is.
  void screenReaderReadsTheSizeLine() {
    Harness h;
    TForm1& form = *h.form;
    form.FormCreate(MakeFile("size.bin", QByteArray(1023, 'x')).toStdString());
    QLabel* size_line = form.StatusBar1->findChild<QLabel*>();
    QVERIFY(size_line);
    QCOMPARE(QAccessible::queryAccessibleInterface(size_line)->text(QAccessible::Name),
             QString("Размер файла:1023 Б (0x3FF)"));
  }

  // The rows on screen read as text: the view's accessible text holds them, and the
  // current row (the first, or that of a go-to) is its value and the focused scroll bar's
  // description, so that a screen reader reads it as the position moves.
  void screenReaderReadsTheRowUnderTheCursor() {
    Harness h;
    TForm1& form = *h.form;
    QByteArray bytes;
    for (int i = 0; i < 40; ++i) bytes.append(char('A' + i % 26));
    bytes.append("\x01\xFF", 2);
    form.FormCreate(MakeFile("rows.bin", bytes).toStdString());
    form.PaintBox1->repaint();
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(form.PaintBox1);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form.ScrollBar1);
    QVERIFY(view && view->textInterface() && bar);
    QCOMPARE(view->text(QAccessible::Name), QString("Байты файла"));
    const QString rows[] = {
        "0x0: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP",
        "0x10: 51 52 53 54 55 56 57 58 59 5A 41 42 43 44 45 46  QRSTUVWXYZABCDEF",
        "0x20: 47 48 49 4A 4B 4C 4D 4E 01 FF  GHIJKLMN.я",
    };
    QAccessibleTextInterface* text = view->textInterface();
    QCOMPARE(text->text(0, text->characterCount()), rows[0] + "\n" + rows[1] + "\n" + rows[2]);
    QCOMPARE(view->text(QAccessible::Value), rows[0]);
    QCOMPARE(bar->text(QAccessible::Description), rows[0]);
    QCOMPARE(text->cursorPosition(), 0);

    h.offsets << "0x21";
    form.N6->trigger();
    QCOMPARE(view->text(QAccessible::Value), rows[2]);
    QCOMPARE(bar->text(QAccessible::Description), rows[2]);
    QCOMPARE(text->cursorPosition(), int(rows[0].size() + rows[1].size() + 2));
  }

  void paintsOnlyTheFileBytes() {
    Harness h;
    TForm1& form = *h.form;
    QByteArray bytes;
    for (int i = 0; i < 20; ++i) bytes.append(char('A' + i));
    const QString path = MakeFile("twenty.bin", bytes);
    form.FormCreate(path.toStdString());
    QCOMPARE(form.windowTitle(), QString("twenty.bin"));
    QCOMPARE(form.StatusText(), QString("Размер файла:20 Б (0x14)"));

    const QImage image = form.PaintBox1->grab().toImage();
    QCOMPARE(image.size(), QSize(689, 411));
    for (int row = 0; row < 27; ++row) {
      const int y = 5 + 15 * row;
      const int bytes_in_row = row == 0 ? 16 : row == 1 ? 4 : 0;
      QCOMPARE(Inked(image, QRect(0, y, 95, 13)), bytes_in_row > 0);
      for (int i = 0; i < 16; ++i) {
        const bool drawn = i < bytes_in_row;
        QVERIFY2(Inked(image, QRect(100 + 25 * i, y, 20, 13)) == drawn,
                 qPrintable(QString("hex %1,%2").arg(row).arg(i)));
        QVERIFY2(Inked(image, QRect(520 + 10 * i, y, 10, 13)) == drawn,
                 qPrintable(QString("chr %1,%2").arg(row).arg(i)));
      }
      QVERIFY(!Inked(image, QRect(682, y, 7, 13)));  // nothing right of the character column
    }
  }

  void commandLineOpenFailure() {
    Harness h;
    const QString missing = dir_.filePath("no-such-file.bin");
    h.form->FormCreate(missing.toStdString());
    QCOMPARE(h.messages, QStringList{"Неудалось открыть файл!" + missing});
    QCOMPARE(h.form->windowTitle(), QString("HEX Viewer"));
    QCOMPARE(h.form->StatusText(), QString());
    QCOMPARE(h.form->ScrollBar1->maximum(), 0);
    QVERIFY(h.form->model().loaded());

    // A folder is no file to view either.
    Harness folder;
    folder.form->FormCreate(dir_.path().toStdString());
    QCOMPARE(folder.messages, QStringList{"Неудалось открыть файл!" + dir_.path()});

    // The menu still opens another file.
    h.choices << MakeRows("after.bin", 3);
    h.form->N2->trigger();
    QCOMPARE(h.form->StatusText(), QString("Размер файла:48 Б (0x30)"));
    QCOMPARE(h.messages.size(), 1);
  }

  void menuOpenCancelAndFailure() {
    Harness h;
    TForm1& form = *h.form;
    form.FormCreate(MakeRows("first.bin", 100).toStdString());
    QCOMPARE(form.windowTitle(), QString("first.bin"));
    QTest::keyClick(form.ScrollBar1, Qt::Key_PageDown);
    QCOMPARE(h.top(), 26u);

    // A file from the menu is shown from its top; the caption stays.
    h.choices << MakeRows("second.bin", 200);
    form.N2->trigger();
    QCOMPARE(h.top(), 0u);
    QCOMPARE(form.ScrollBar1->value(), 0);
    QCOMPARE(form.ScrollBar1->maximum(), 200 - 27 + 1);
    QCOMPARE(form.windowTitle(), QString("first.bin"));
    QCOMPARE(form.StatusText(),
             QString::fromStdString(kit::hexview::SizeLine(3200, QLocale().decimalPoint().toStdString())));
    for (QAction* command : {form.N4, form.N5, form.N6}) QVERIFY(command->isEnabled());

    // Cancelling keeps everything.
    QTest::keyClick(form.ScrollBar1, Qt::Key_Down);
    const QString status = form.StatusText();
    form.N2->trigger();
    QCOMPARE(h.top(), 1u);
    QCOMPARE(form.StatusText(), status);
    QVERIFY(form.model().file_open());
    QVERIFY(h.messages.isEmpty());

    // A failed open ends the view of the file before.
    h.choices << dir_.filePath("missing.bin");
    form.N2->trigger();
    QCOMPARE(h.messages, QStringList{"Неудалось открыть файл!"});
    QVERIFY(!form.model().file_open());
    QCOMPARE(form.StatusText(), QString());
    QCOMPARE(form.windowTitle(), QString("first.bin"));
    QCOMPARE(form.ScrollBar1->maximum(), 0);
    const QImage image = form.PaintBox1->grab().toImage();
    QVERIFY(!Inked(image, image.rect()));
  }

  void keysWheelAndBar() {
    Harness h;
    TForm1& form = *h.form;
    QScrollBar* bar = form.ScrollBar1;
    form.FormCreate(MakeRows("hundred.bin", 100).toStdString());
    QCOMPARE(form.model().row_count(), 27);
    QCOMPARE(bar->maximum(), 74);

    // Page keys: all but two rows of the page, then the bar's own step.
    QTest::keyClick(bar, Qt::Key_PageDown);
    QCOMPARE(h.top(), 26u);
    QCOMPARE(bar->value(), 26);
    QTest::keyClick(bar, Qt::Key_PageUp);
    QCOMPARE(h.top(), 0u);

    // At the ends nothing moves and nothing is repainted.
    int paints = form.PaintBox1->paint_count();
    QTest::keyClick(bar, Qt::Key_PageUp);
    QTest::keyClick(bar, Qt::Key_Up);
    Wheel(form.PaintBox1, 120);
    QCOMPARE(h.top(), 0u);
    QCOMPARE(form.PaintBox1->paint_count(), paints);

    // One row per wheel step, part steps adding up; over the bar as over the view.
    Wheel(form.PaintBox1, -120);
    QCOMPARE(h.top(), 1u);
    QVERIFY(form.PaintBox1->paint_count() > paints);
    Wheel(form.PaintBox1, -60);
    QCOMPARE(h.top(), 1u);
    Wheel(form.PaintBox1, -60);
    QCOMPARE(h.top(), 2u);
    Wheel(bar, -240);
    QCOMPARE(h.top(), 4u);
    Wheel(bar, 120);
    QCOMPARE(h.top(), 3u);

    const struct {
      Qt::Key key;
      uint64_t top;
    } keys[] = {{Qt::Key_Down, 4},      {Qt::Key_Right, 5},     {Qt::Key_Up, 4},   {Qt::Key_Left, 3},
                {Qt::Key_End, 74},      {Qt::Key_Down, 74},     {Qt::Key_Home, 0}, {Qt::Key_PageDown, 26},
                {Qt::Key_PageDown, 52}, {Qt::Key_PageDown, 74}, {Qt::Key_A, 74}};
    for (const auto& k : keys) {
      QTest::keyClick(bar, k.key);
      QCOMPARE(h.top(), k.top);
      QCOMPARE(bar->value(), int(k.top));
    }
    paints = form.PaintBox1->paint_count();
    QTest::keyClick(bar, Qt::Key_PageDown);
    QTest::mouseMove(form.PaintBox1, QPoint(50, 50));
    QCOMPARE(form.PaintBox1->paint_count(), paints);

    // The bar's own steps and a dragged thumb.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(h.top(), 73u);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(h.top(), 72u);
    bar->setSliderDown(true);
    bar->setSliderPosition(10);
    QCOMPARE(h.top(), 10u);
    bar->setSliderPosition(40);
    QCOMPARE(h.top(), 40u);
    bar->setSliderDown(false);
  }

  void resizeKeepsThePositionInRange() {
    Harness h;
    TForm1& form = *h.form;
    form.FormCreate(MakeRows("resize.bin", 100).toStdString());
    QTest::keyClick(form.ScrollBar1, Qt::Key_End);
    QCOMPARE(h.top(), 74u);

    // Taller: 29 rows, the range and the position come down together.
    form.resize(form.width(), form.height() + 30);
    QTRY_COMPARE(form.PaintBox1->height(), 441);
    QCOMPARE(form.model().row_count(), 29);
    QCOMPARE(form.ScrollBar1->maximum(), 72);
    QCOMPARE(h.top(), 72u);
    QCOMPARE(form.ScrollBar1->value(), 72);

    // Lower: 25 rows, the range grows and the position stays.
    form.resize(form.width(), form.height() - 60);
    QTRY_COMPARE(form.PaintBox1->height(), 381);
    QCOMPARE(form.model().row_count(), 25);
    QCOMPARE(form.ScrollBar1->maximum(), 76);
    QCOMPARE(h.top(), 72u);
    QTest::keyClick(form.ScrollBar1, Qt::Key_PageDown);
    QCOMPARE(h.top(), 76u);
  }

  // 100 GiB: more rows than the bar has positions; every row is still reachable.
  void hugeSparseFile() {
    const QString path = dir_.filePath("huge.bin");
    const qint64 size = qint64(100) << 30;
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.resize(size));
      QVERIFY(file.seek(size - 3));
      QCOMPARE(file.write("END"), qint64(3));
    }
    Harness h;
    TForm1& form = *h.form;
    QScrollBar* bar = form.ScrollBar1;
    form.FormCreate(path.toStdString());
    QVERIFY(form.StatusText().contains("ГБ (107374182400 Б) (0x1900000000)"));
    const uint64_t last = uint64_t(size) / 16 - 26;
    QCOMPARE(bar->maximum(), INT_MAX);

    QTest::keyClick(bar, Qt::Key_End);
    QCOMPARE(h.top(), last);
    QCOMPARE(bar->value(), INT_MAX);
    QTest::keyClick(bar, Qt::Key_Up);
    QCOMPARE(h.top(), last - 1);
    Wheel(form.PaintBox1, 120);
    QCOMPARE(h.top(), last - 2);
    QTest::keyClick(bar, Qt::Key_PageUp);
    QCOMPARE(h.top(), last - 28);
    QTest::keyClick(bar, Qt::Key_PageDown);
    QCOMPARE(h.top(), last - 2);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(h.top(), last - 1);

    // The thumb spreads its positions over the rows.
    bar->setSliderDown(true);
    bar->setSliderPosition(INT_MAX / 2);
    QVERIFY(h.top() > last / 2 - 4 && h.top() < last / 2 + 4);
    bar->setSliderPosition(1);
    QVERIFY(h.top() > 0 && h.top() < 8);
    bar->setSliderDown(false);
    QTest::keyClick(bar, Qt::Key_Home);
    QCOMPARE(h.top(), 0u);
    QTest::keyClick(bar, Qt::Key_Down);
    QCOMPARE(h.top(), 1u);
    QCOMPARE(bar->value(), 0);

    QTest::keyClick(bar, Qt::Key_End);
    const QImage image = form.PaintBox1->grab().toImage();
    // The file's last row second from the bottom, an empty row below it.
    QVERIFY(Inked(image, QRect(0, 5 + 15 * 25, 95, 13)));
    QVERIFY(Inked(image, QRect(100 + 25 * 15, 5 + 15 * 25, 20, 13)));
    QVERIFY(!Inked(image, QRect(0, 5 + 15 * 26, 689, 13)));
  }

  // The fixed label column holds offsets up to 1 TiB (eleven hexadecimal digits).
  void labelsOfATerabyteFitTheirColumn() {
    const QString path = dir_.filePath("terabyte.bin");
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.resize(qint64(1) << 40));
    }
    Harness h;
    h.form->FormCreate(path.toStdString());
    QTest::keyClick(h.form->ScrollBar1, Qt::Key_End);
    const QImage image = h.form->PaintBox1->grab().toImage();
    for (int row = 0; row < 26; ++row) {
      const int y = 5 + 15 * row;
      QVERIFY(Inked(image, QRect(60, y, 35, 13)));
      QVERIFY(!Inked(image, QRect(97, y, 3, 13)));
    }
  }

  // Above 1 TiB the labels outgrow the fixed layout's label column: both byte columns move right,
  // whole, far enough that each label keeps its colon and the gap before the bytes.
  void labelsAboveATerabyteMoveTheByteColumns() {
    const auto last_page = [this](const QString& name, qint64 size) {
      const QString path = dir_.filePath(name);
      {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) return QImage();
      }
      Harness h;
      h.form->FormCreate(path.toStdString());
      QTest::keyClick(h.form->ScrollBar1, Qt::Key_End);
      const QImage image = h.form->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
      QFile::remove(path);
      return image;
    };
    const QImage design = last_page("one.bin", qint64(1) << 40);
    QVERIFY(!design.isNull());
    // The same zero bytes, `shift` pixels further right, in every row's band.
    const auto bytes_moved_by = [&design](const QImage& image, int shift) {
      for (int y = 5; y < 5 + 15 * 26; ++y) {
        const auto* moved = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + 100 + shift;
        const auto* there = reinterpret_cast<const QRgb*>(design.constScanLine(y)) + 100;
        if (!std::equal(moved, moved + 689 - 100 - shift, there)) return false;
      }
      return true;
    };
    for (const qint64 size : {qint64(8) << 40, (qint64(16) << 40) - 4096}) {
      const QImage image = last_page("big.bin", size);
      if (image.isNull()) QSKIP("no sparse file of this size here");
      int shift = 1;
      while (shift < 80 && !bytes_moved_by(image, shift)) ++shift;
      QVERIFY2(shift < 80, qPrintable(QString("size %1").arg(size)));
      for (int row = 0; row < 26; ++row) {
        const int y = 5 + 15 * row;
        QVERIFY(Inked(image, QRect(85 + shift, y, 10, 13)));  // the label's end, its colon
        QVERIFY(!Inked(image, QRect(97 + shift, y, 3, 13)));  // the gap before the first byte
      }
    }
  }

  void goToOffset() {
    Harness h;
    TForm1& form = *h.form;
    QVERIFY(!form.N6->isEnabled());  // nothing to go to without a file
    QCOMPARE(form.N3->title(), QString("Поиск"));
    QCOMPARE(form.N6->text(), QString("Перейти к смещению..."));
    QCOMPARE(form.N6->shortcut(), QKeySequence("Ctrl+G"));
    form.FormCreate(MakeRows("offsets.bin", 100).toStdString());
    QVERIFY(form.N6->isEnabled());

    // The forms of an offset and the range check are go_to_test's; here the view follows.
    const struct {
      const char* typed;
      uint64_t top;
      QPoint cell;  // row on screen, column
    } cases[] = {
        {"0x1F0", 31, {0, 0}}, {"$201", 32, {0, 1}}, {"1599", 74, {25, 15}},  // the last byte: clamped
    };
    for (const auto& c : cases) {
      h.offsets << c.typed;
      QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
      QVERIFY2(h.offsets.isEmpty(), c.typed);
      QCOMPARE(h.top(), c.top);
      QCOMPARE(form.ScrollBar1->value(), int(c.top));
      QCOMPARE(MarkedCells(form), QList<QPoint>{c.cell});
    }
    QVERIFY(h.messages.isEmpty());

    // No number, or past the end: a message, and nothing changes.
    for (const char* typed : {"1F0", "1600"}) {
      h.offsets << typed;
      form.N6->trigger();
      QCOMPARE(h.messages.size(), 1);
      QVERIFY2(h.messages.takeFirst().contains(typed), typed);
      QCOMPARE(h.top(), 74u);
      QCOMPARE(MarkedCells(form), QList<QPoint>{QPoint(25, 15)});
    }
    form.N6->trigger();  // cancelled
    QCOMPARE(h.top(), 74u);

    // The highlight goes with the next open; the size line stays as it was.
    h.choices << MakeRows("other.bin", 100);
    form.N2->trigger();
    QVERIFY(MarkedCells(form).isEmpty());
    QCOMPARE(form.StatusText(),
             QString::fromStdString(kit::hexview::SizeLine(1600, QLocale().decimalPoint().toStdString())));
  }

  // A file cut while shown: the next paint finds its end; the size line, the scroll range
  // and the rows follow, and the user is told once. Go-to finds a cut of its own.
  void fileCutWhileShown() {
    Harness h;
    TForm1& form = *h.form;
    const QString path = MakeRows("cut.bin", 63);
    form.FormCreate(path.toStdString());
    QTest::keyClick(form.ScrollBar1, Qt::Key_End);
    QCOMPARE(h.top(), 37u);

    QVERIFY(QFile::resize(path, 500));
    form.PaintBox1->repaint();
    QTRY_COMPARE(h.infos, QStringList{"Файл стал короче: был 1008 Б (0x3F0), теперь 500 Б (0x1F4)."});
    QCOMPARE(form.StatusText(), QString("Размер файла:500 Б (0x1F4)"));
    QCOMPARE(form.ScrollBar1->maximum(), 5);
    QCOMPARE(form.ScrollBar1->value(), 5);
    QCOMPARE(h.top(), 5u);
    // The last row shows the file's last four bytes and nothing after them.
    const QImage image = form.PaintBox1->grab().toImage();
    QVERIFY(Inked(image, QRect(100 + 25 * 3, 5 + 15 * 26, 14, 12)));
    QVERIFY(!Inked(image, QRect(100 + 25 * 4, 5 + 15 * 26, 14, 12)));
    QTest::keyClick(form.ScrollBar1, Qt::Key_PageDown);
    QCOMPARE(h.top(), 5u);
    form.PaintBox1->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(h.infos.size(), 1);  // told once

    QVERIFY(QFile::resize(path, 100));
    h.offsets << "0x100";
    form.N6->trigger();
    QCOMPARE(h.infos.size(), 2);
    QCOMPARE(h.infos.last(), QString("Файл стал короче: был 500 Б (0x1F4), теперь 100 Б (0x64)."));
    QCOMPARE(h.messages, QStringList{"Смещение 0x100 лежит за концом файла: последнее — 99 (0x63)."});
    QCOMPARE(form.StatusText(), QString("Размер файла:100 Б (0x64)"));
    QCOMPARE(form.ScrollBar1->maximum(), 0);
    QCOMPARE(h.top(), 0u);
  }

  void findTextAndBytes() {
    QByteArray bytes(64 * 16, '.');
    bytes.replace(100, 9, "Hello \xCC\xE8\xF0");        // "Hello Мир" in Windows-1251
    bytes.replace(300, 6, "\xD0\x9C\xD0\xB8\xD1\x80");  // "Мир" in UTF-8
    bytes.replace(700, 4, "\xDE\xAD\xBE\xEF");
    bytes.replace(900, 3, "\xCC\xC8\xD0");  // "МИР" in Windows-1251
    Harness h;
    TForm1& form = *h.form;
    QVERIFY(!form.N4->isEnabled());
    form.FormCreate(MakeFile("find.bin", bytes).toStdString());
    QCOMPARE(form.N4->shortcut(), QKeySequence("Ctrl+F"));
    QCOMPARE(form.N5->shortcut(), QKeySequence("F3"));

    const auto found = [&form](uint64_t offset) {
      if (!QTest::qWaitFor([&form] { return !form.searching(); }, 5000)) return false;
      return form.model().highlight().match && form.model().highlight().offset == offset;
    };
    // Text in Windows-1251, either case: from the top row, then on from the match.
    h.finds.push_back({"мир", PatternKind::kCp1251Text, true});
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(found(106));
    QCOMPARE(MarkedCells(form), (QList<QPoint>{{6, 10}, {6, 11}, {6, 12}}));
    QTest::keyClick(&form, Qt::Key_F3);
    QVERIFY(found(900));
    QCOMPARE(h.top(), 38u);  // row 56 brought on screen, as far as the scroll range goes
    QCOMPARE(MarkedCells(form), (QList<QPoint>{{18, 4}, {18, 5}, {18, 6}}));
    // At the end the search asks to go on from the start, and finds the first again.
    h.answers << true;
    form.N5->trigger();
    QVERIFY(found(106));
    QCOMPARE(h.questions.size(), 1);
    QVERIFY(h.questions.front().contains("мир"));

    // UTF-8 text; hexadecimal bytes, the dialog opening with the last request.
    h.finds.push_back({"МИР", PatternKind::kUtf8Text, true});
    form.N4->trigger();
    QVERIFY(found(300));
    QCOMPARE(h.last_shown.text, QString("мир"));
    h.finds.push_back({"deadBEEF", PatternKind::kHexBytes, false});
    form.N4->trigger();
    QVERIFY(found(700));
    QCOMPARE(h.top(), 38u);
    QCOMPARE(MarkedCells(form), (QList<QPoint>{{5, 12}, {5, 13}, {5, 14}, {5, 15}}));

    // Not found: after the wrap-around question, a message that names the pattern.
    h.finds.push_back({"CA FE", PatternKind::kHexBytes, false});
    h.answers << true;
    form.N4->trigger();
    QTRY_VERIFY(!form.searching());
    QCOMPARE(h.infos, QStringList{"«CA FE» не найдено."});
    // Declining the wrap ends the search without a message.
    h.answers << false;
    form.N5->trigger();
    QTRY_VERIFY(!form.searching());
    QCOMPARE(h.infos.size(), 1);
    QCOMPARE(h.questions.size(), 3);

    // A bad pattern is refused with its reason, and the last search stays.
    h.finds.push_back({"ABC", PatternKind::kHexBytes, false});
    form.N4->trigger();
    QVERIFY(!form.searching());
    QCOMPARE(h.messages.size(), 1);
    QVERIFY(h.messages.front().contains("Нечётное"));
    QCOMPARE(h.top(), 38u);
    QCOMPARE(form.model().highlight().offset, 700u);
  }

  // A search that cannot have its thread ends with the usual message; the window stays
  // usable and the next search runs.
  void searchWithoutAThreadSaysOutOfMemory() {
    QByteArray bytes(16 * 16, '.');
    bytes.replace(40, 2, "ab");
    Harness h;
    TForm1& form = *h.form;
    form.FormCreate(MakeFile("nothread.bin", bytes).toStdString());
    kit::BackgroundJobs::SetThreadStartForTesting(
        [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
    h.finds.push_back({"ab", PatternKind::kCp1251Text, false});
    form.N4->trigger();
    kit::BackgroundJobs::SetThreadStartForTesting(nullptr);
    QTRY_COMPARE(h.messages, QStringList{"Out of memory."});
    QTRY_VERIFY(form.N5->isEnabled());
    form.N5->trigger();
    QTRY_VERIFY(form.model().highlight().match);
    QCOMPARE(form.model().highlight().offset, 40u);
  }

  void findDialogControls() {
    kit::hexview::FindDialog dialog({"DE AD", PatternKind::kHexBytes, true});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.Edit1->text(), QString("DE AD"));
    QVERIFY(dialog.RadioButton3->isChecked());
    QVERIFY(!dialog.CheckBox1->isEnabled());  // case means nothing for bytes
    dialog.RadioButton2->setChecked(true);
    QVERIFY(dialog.CheckBox1->isEnabled());
    const FindRequest request = dialog.request();
    QCOMPARE(request.kind, PatternKind::kUtf8Text);
    QVERIFY(request.ignore_case);
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
      if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible()) continue;
      QVERIFY2(!QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).isEmpty(),
               widget->metaObject()->className());
    }
  }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
