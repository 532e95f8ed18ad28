#include "hexview/byte_view.hpp"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>

#include "hexview/byte_view_accessible.hpp"
#include "hexview/page_cells.hpp"
#include "hexview/row_rule.hpp"
#include "hexview/view_model.hpp"

namespace kit::hexview {
namespace {

const QColor kViewColour(0xD7, 0xE4, 0xF2);
const QColor kTextColour(0x00, 0x00, 0x00);
const QColor kMarkColour(0x31, 0x6A, 0xC5);
const QColor kMarkTextColour(0xFF, 0xFF, 0xFF);

constexpr int kWheelStep = 120;

QFont ViewFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  font.setBold(true);
  return font;
}

}  // namespace

ByteView::ByteView(ViewModel& model, QScrollBar* bar, QWidget* parent)
    : QWidget(parent), model_(model), bar_(bar), font_(ViewFont()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  InstallByteViewAccessible();
  bar_->setRange(0, static_cast<int>(ViewModel::kDesignMaxRow));
  bar_->setSingleStep(1);
  bar_->setPageStep(1);
  bar_->installEventFilter(this);
  connect(bar_, &QScrollBar::valueChanged, this, &ByteView::BarChanged);
  connect(bar_, &QScrollBar::actionTriggered, this, &ByteView::BarAction);
}

bool ByteView::Open(const std::string& path) {
  wheel_delta_ = 0;
  const bool opened = model_.OpenViewFile(path, height());
  column_shift_ = ColumnShift();
  SyncScrollBar();
  repaint();
  return opened;
}

void ByteView::FollowSize() {
  column_shift_ = ColumnShift();
  SyncScrollBar();
  update();
}

void ByteView::ShowMove() {
  SyncScrollBar();
  repaint();
}

void ByteView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  ++paint_count_;
  painter.fillRect(rect(), kViewColour);
  const std::vector<unsigned char> page = model_.ReadPage();
  // The page was read at the shortened size already; the rest of the window follows
  // once the paint is over.
  if (model_.shortening_noted()) QMetaObject::invokeMethod(this, &ByteView::ShorteningNoted, Qt::QueuedConnection);
  if (page.empty()) {
    ShowRowsToScreenReaders({});
    return;
  }

  painter.setFont(font_);
  painter.setPen(kTextColour);
  // Each text fills its own cell with the view's colour, so a wide glyph is cut where
  // the next cell begins.
  PageOptions options;
  options.column_shift = column_shift_;
  options.marked_first = model_.highlight().offset;
  options.marked_end = model_.highlight().offset + model_.highlight().length;
  const std::vector<PageCell> cells = PageCells(model_.file_size(), model_.top_row(), page, options);
  ShowRowsToScreenReaders(cells);
  for (const PageCell& cell : cells) {
    const QStaticText& text = CellText(cell);
    const QSizeF size = text.size();
    painter.fillRect(QRectF(QPointF(cell.x, cell.y), size), cell.marked ? kMarkColour : kViewColour);
    if (cell.marked) painter.setPen(kMarkTextColour);
    painter.drawStaticText(cell.x, cell.y, text);
    if (cell.marked) painter.setPen(kTextColour);
  }
}

const QStaticText& ByteView::CellText(const PageCell& cell) {
  QStaticText* text = &label_text_;
  if (cell.kind != PageCell::kLabel) text = &byte_texts_[cell.byte + (cell.kind == PageCell::kHex ? 256 : 0)];
  if (cell.kind == PageCell::kLabel || text->text().isEmpty()) {
    text->setText(QString::fromStdString(cell.text));
    text->setTextFormat(Qt::PlainText);
    text->prepare(QTransform(), font_);
  }
  return *text;
}

// The rows on screen become the view's accessible text; the current one (that of the
// highlight where it is on screen, else the first) is also the scroll bar's description,
// which a screen reader reads as the focus moves through the file.
void ByteView::ShowRowsToScreenReaders(const std::vector<PageCell>& cells) {
  QStringList rows;
  for (const std::string& row : RowTexts(cells)) rows << QString::fromStdString(row);
  int current = rows.isEmpty() ? -1 : 0;
  const Highlight& highlight = model_.highlight();
  if (highlight.length > 0 && highlight.offset / kBytesPerRow >= model_.top_row() &&
      highlight.offset / kBytesPerRow - model_.top_row() < static_cast<uint64_t>(rows.size()))
    current = static_cast<int>(highlight.offset / kBytesPerRow - model_.top_row());
  SetRows(rows, current);
  if (bar_->accessibleDescription() != CurrentRowText()) bar_->setAccessibleDescription(CurrentRowText());
}

void ByteView::SetRows(const QStringList& rows, int current) {
  if (rows == rows_ && current == current_) return;
  const QString old_text = rows_.join(QLatin1Char('\n'));
  rows_ = rows;
  current_ = current;
  if (!QAccessible::isActive()) return;
  QAccessibleTextUpdateEvent update(this, 0, old_text, rows_.join(QLatin1Char('\n')));
  QAccessible::updateAccessibility(&update);
  QAccessibleTextCursorEvent cursor(this, CurrentRowStart());
  QAccessible::updateAccessibility(&cursor);
}

int ByteView::CurrentRowStart() const {
  int start = 0;
  for (int row = 0; row < current_ && row < rows_.size(); ++row) start += static_cast<int>(rows_[row].size()) + 1;
  return start;
}

// Labels of files over 1 TiB have more digits than the fixed layout's label column holds: the byte
// columns move right by the widest digit for each digit more.
int ByteView::ColumnShift() const {
  const int extra_digits = LabelDigits(model_.file_size()) - kDesignLabelDigits;
  if (extra_digits <= 0) return 0;
  const QFontMetrics metrics(font_);
  int widest = 0;
  for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
    widest = std::max(widest, metrics.horizontalAdvance(digit));
  return extra_digits * widest;
}

void ByteView::resizeEvent(QResizeEvent*) {
  if (!model_.loaded()) return;
  model_.ApplyRowRule(height());
  SyncScrollBar();
  update();
}

void ByteView::SyncScrollBar() {
  const QSignalBlocker quiet(bar_);
  bar_->setRange(0, model_.scroll().maximum());
  bar_->setValue(model_.scroll().PositionOf(model_.top_row()));
}

void ByteView::MoveTopRow(uint64_t row) {
  const bool moved = model_.SetTopRow(row);
  SyncScrollBar();
  if (moved) repaint();
}

void ByteView::MoveTopRowBy(int64_t rows) {
  const bool moved = model_.MoveBy(rows);
  SyncScrollBar();
  if (moved) repaint();
}

// Positions the bar takes by itself: a drag of the thumb, a click that jumps.
void ByteView::BarChanged(int position) {
  if (position != model_.scroll().PositionOf(model_.top_row())) MoveTopRow(model_.scroll().RowAt(position));
}

// The bar's steps move by rows, not by positions, so that every row can be reached
// however many rows one position stands for.
void ByteView::BarAction(int action) {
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

bool ByteView::HandleKey(int key) {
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

void ByteView::TakeWheel(QWheelEvent* event) {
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

void ByteView::wheelEvent(QWheelEvent* event) { TakeWheel(event); }

// The view sees the bar's keys before the bar does, and the wheel over the bar as over itself.
bool ByteView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bar_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) return HandleKey(key->key());
  }
  if (watched == bar_ && event->type() == QEvent::Wheel) {
    TakeWheel(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kit::hexview
