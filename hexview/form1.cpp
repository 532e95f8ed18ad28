#include "form1.hpp"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

#include "page_cells.hpp"
#include "paint_box.hpp"
#include "platform/path_parts.hpp"
#include "size_line.hpp"

namespace kit::hexview {
namespace {

const QString kCaption = QStringLiteral("HEX Viewer");
const QString kOpenFailed = QStringLiteral("Неудалось открыть файл!");
const QColor kViewColour(0xD7, 0xE4, 0xF2);
const QColor kTextColour(0x00, 0x00, 0x00);

constexpr int kViewWidth = 689;
constexpr int kViewHeight = 411;
constexpr int kScrollBarWidth = 17;
constexpr int kStatusBarHeight = 19;
constexpr int kWheelStep = 120;

TForm1::Dialogs DesktopDialogs() {
  return {
      [](QWidget* parent) { return QFileDialog::getOpenFileName(parent); },
      [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Critical, kCaption, text, QMessageBox::Ok, parent);
        box.exec();
      },
  };
}

QFont ViewFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  font.setBold(true);
  return font;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), dialogs_(DesktopDialogs()), view_font_(ViewFont()) {
  setObjectName("Form1");
  setWindowTitle(kCaption);
  QFont font = QApplication::font();
  font.setPointSize(8);
  setFont(font);

  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  N1 = MainMenu1->addMenu(QStringLiteral("Файл"));
  N1->setObjectName("N1");
  N2 = N1->addAction(QStringLiteral("Открыть"));
  N2->setObjectName("N2");
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);
  // F10 opens the menu bar, so that every command is reachable without a mouse.
  auto* menu_key = new QAction(this);
  menu_key->setShortcut(Qt::Key_F10);
  addAction(menu_key);
  connect(menu_key, &QAction::triggered, this, [this] { MainMenu1->setActiveAction(N1->menuAction()); });

  auto* client = new QWidget(this);
  client->setAutoFillBackground(true);
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, kViewColour);
  client->setPalette(palette);
  auto* row = new QHBoxLayout(client);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  PaintBox1 = new PaintBox(client);
  PaintBox1->setObjectName("PaintBox1");
  PaintBox1->setFocusPolicy(Qt::NoFocus);
  PaintBox1->setAccessibleName(QStringLiteral("Байты файла"));
  PaintBox1->on_paint = [this](QPainter& painter) { FormPaint(painter); };
  PaintBox1->on_resize = [this] { FormResize(); };
  PaintBox1->installEventFilter(this);
  row->addWidget(PaintBox1, 1);

  ScrollBar1 = new QScrollBar(Qt::Vertical, client);
  ScrollBar1->setObjectName("ScrollBar1");
  ScrollBar1->setFixedWidth(kScrollBarWidth);
  ScrollBar1->setRange(0, static_cast<int>(ViewModel::kDesignMaxRow));
  ScrollBar1->setSingleStep(1);
  ScrollBar1->setPageStep(1);
  ScrollBar1->setFocusPolicy(Qt::StrongFocus);
  ScrollBar1->setAccessibleName(QStringLiteral("Положение в файле"));
  ScrollBar1->installEventFilter(this);
  connect(ScrollBar1, &QScrollBar::valueChanged, this, &TForm1::ScrollBar1Change);
  connect(ScrollBar1, &QScrollBar::actionTriggered, this, &TForm1::ScrollBar1Action);
  row->addWidget(ScrollBar1);
  setCentralWidget(client);
  setFocusProxy(ScrollBar1);
  ScrollBar1->setFocus();

  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setFixedHeight(kStatusBarHeight);
  status_text_ = new QLabel(StatusBar1);
  status_text_->setAccessibleName(QStringLiteral("Размер файла"));
  StatusBar1->addWidget(status_text_, 1);

  resize(kViewWidth + kScrollBarWidth, MainMenu1->sizeHint().height() + kViewHeight + kStatusBarHeight);
  if (const QScreen* where = screen())
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), where->availableGeometry()));
}

QString TForm1::StatusText() const { return status_text_->text(); }

void TForm1::FormCreate(const std::string& argument) {
  if (argument.empty()) return;
  if (OpenViewFile(argument, kOpenFailed + QString::fromLocal8Bit(argument)))
    setWindowTitle(QString::fromLocal8Bit(NamePart(argument)));
}

void TForm1::N2Click() {
  const QString chosen = dialogs_.choose_file(this);
  if (!chosen.isEmpty()) OpenViewFile(QFile::encodeName(chosen).toStdString(), kOpenFailed);
}

bool TForm1::OpenViewFile(const std::string& path, const QString& failure_text) {
  wheel_delta_ = 0;
  const bool opened = model_.OpenViewFile(path, PaintBox1->height());
  column_shift_ = ColumnShift();
  SyncScrollBar();
  PaintBox1->repaint();
  if (!opened) {
    dialogs_.show_message(this, failure_text);
    status_text_->clear();
    return false;
  }
  ShowSizeLine();
  return true;
}

void TForm1::ShowSizeLine() {
  const std::string separator = QLocale().decimalPoint().toStdString();
  status_text_->setText(QString::fromStdString(SizeLine(model_.file_size(), separator)));
}

void TForm1::FormPaint(QPainter& painter) {
  ++paint_count_;
  painter.fillRect(PaintBox1->rect(), kViewColour);
  const std::vector<unsigned char> page = model_.ReadPage();
  if (page.empty()) return;

  painter.setFont(view_font_);
  painter.setPen(kTextColour);
  // Each text fills its own cell with the view's colour, so a wide glyph is cut where
  // the next cell begins.
  PageOptions options;
  options.column_shift = column_shift_;
  for (const PageCell& cell : PageCells(model_.file_size(), model_.top_row(), page, options)) {
    const QStaticText& text = CellText(cell);
    const QSizeF size = text.size();
    painter.fillRect(QRectF(QPointF(cell.x, cell.y), size), kViewColour);
    painter.drawStaticText(cell.x, cell.y, text);
  }
}

// Labels of files over 1 TiB have more digits than the design's column holds: the byte
// columns move right by the widest digit for each digit more.
int TForm1::ColumnShift() const {
  const int extra_digits = LabelDigits(model_.file_size()) - kDesignLabelDigits;
  if (extra_digits <= 0) return 0;
  const QFontMetrics metrics(view_font_);
  int widest = 0;
  for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
    widest = std::max(widest, metrics.horizontalAdvance(digit));
  return extra_digits * widest;
}

const QStaticText& TForm1::CellText(const PageCell& cell) {
  QStaticText* text = &label_text_;
  if (cell.kind != PageCell::kLabel) text = &byte_texts_[cell.byte + (cell.kind == PageCell::kHex ? 256 : 0)];
  if (cell.kind == PageCell::kLabel || text->text().isEmpty()) {
    text->setText(QString::fromStdString(cell.text));
    text->setTextFormat(Qt::PlainText);
    text->prepare(QTransform(), view_font_);
  }
  return *text;
}

void TForm1::FormResize() {
  if (!model_.loaded()) return;
  model_.ApplyRowRule(PaintBox1->height());
  SyncScrollBar();
  PaintBox1->update();
}

void TForm1::SyncScrollBar() {
  const QSignalBlocker quiet(ScrollBar1);
  ScrollBar1->setRange(0, model_.scroll().maximum());
  ScrollBar1->setValue(model_.scroll().PositionOf(model_.top_row()));
}

void TForm1::MoveTopRow(uint64_t row) {
  const bool moved = model_.SetTopRow(row);
  SyncScrollBar();
  if (moved) PaintBox1->repaint();
}

void TForm1::MoveTopRowBy(int64_t rows) {
  const bool moved = model_.MoveBy(rows);
  SyncScrollBar();
  if (moved) PaintBox1->repaint();
}

// Positions the bar takes by itself: a drag of the thumb, a click that jumps.
void TForm1::ScrollBar1Change(int position) {
  if (position != model_.scroll().PositionOf(model_.top_row())) MoveTopRow(model_.scroll().RowAt(position));
}

// The bar's steps move by rows, not by positions, so that every row can be reached
// however many rows one position stands for.
void TForm1::ScrollBar1Action(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd: MoveTopRowBy(1); break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub: MoveTopRowBy(-1); break;
    case QAbstractSlider::SliderToMinimum: MoveTopRow(0); break;
    case QAbstractSlider::SliderToMaximum: MoveTopRow(model_.scroll().max_row()); break;
    default: break;
  }
}

bool TForm1::HandleKey(int key) {
  switch (key) {
    case Qt::Key_PageDown:
      MoveTopRowBy(model_.PageKeyStep());
      MoveTopRowBy(1);
      return true;
    case Qt::Key_PageUp:
      MoveTopRowBy(-model_.PageKeyStep());
      MoveTopRowBy(-1);
      return true;
    case Qt::Key_Down:
    case Qt::Key_Right: MoveTopRowBy(1); return true;
    case Qt::Key_Up:
    case Qt::Key_Left: MoveTopRowBy(-1); return true;
    case Qt::Key_Home: MoveTopRow(0); return true;
    case Qt::Key_End: MoveTopRow(model_.scroll().max_row()); return true;
    default: return false;
  }
}

void TForm1::FormMouseWheel(QWheelEvent* event) {
  // One row per step of 120 units; smaller movements add up to a step.
  wheel_delta_ += event->angleDelta().y();
  while (wheel_delta_ >= kWheelStep) {
    wheel_delta_ -= kWheelStep;
    MoveTopRowBy(-1);
  }
  while (wheel_delta_ <= -kWheelStep) {
    wheel_delta_ += kWheelStep;
    MoveTopRowBy(1);
  }
  event->accept();
}

// The window sees keys before the scroll bar does, and the wheel over the view and
// over the bar alike.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScrollBar1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) return HandleKey(key->key());
  }
  if ((watched == ScrollBar1 || watched == PaintBox1) && event->type() == QEvent::Wheel) {
    FormMouseWheel(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (!HandleKey(event->key())) QMainWindow::keyPressEvent(event);
}

void TForm1::wheelEvent(QWheelEvent* event) { FormMouseWheel(event); }

}  // namespace kit::hexview
