/*
 * Draws a flat table of a model's top-level rows below a horizontal header, with the vertical
 * scroll bar counting rows rather than pixels. Each row has the same fixed height. The scroll
 * bar's value is the top row, and every position, hit test and paint rectangle is derived from it.
 * updateGeometries keeps the header, viewport margins and both scroll ranges in step with the
 * model and the viewport size. Keyboard moves, selection and focus changes go through the model
 * index API. Focus changes are also reported to screen readers through FitListAccessible.
 */
#include "fitcalc/fit_list_view.hpp"

#include <QAccessible>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "fitcalc/fit_list_accessible.hpp"

namespace kit::fitcalc {

FitListView::FitListView(QWidget* parent)
    : QAbstractItemView(parent),
      header_(new QHeaderView(Qt::Horizontal, this)),
      row_height_(fontMetrics().height() + 4) {
  // Must run before Qt first asks for this widget's accessible interface, so the factory is in
  // place.
  FitListAccessible::Install();
  header_->setObjectName(QStringLiteral("ListView1Header"));
  header_->setSectionsClickable(true);
  header_->setHighlightSections(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // With per-item scrolling, the vertical scroll bar's value is a row index, and topRow() relies
  // on that.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // A column width change shifts every later column, so the horizontal range is recomputed and the
  // viewport repainted.
  connect(header_, &QHeaderView::sectionResized, this, [this] {
    updateGeometries();
    viewport()->update();
  });
  connect(header_, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });
}

void FitListView::setModel(QAbstractItemModel* model) {
  QAbstractItemView::setModel(model);
  // The header shares the model, so its captions come from the model's headerData.
  header_->setModel(model);
  updateGeometries();
}

int FitListView::RowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int FitListView::ColumnCount() const { return model() ? model()->columnCount(rootIndex()) : 0; }

int FitListView::topRow() const { return verticalScrollBar()->value(); }

// Never less than 1, so page moves and scroll ranges still work in a viewport shorter than one
// row. For example, 100 px at 20 px a row gives 5, and 10 px gives 1.
int FitListView::FullRows() const { return std::max(1, viewport()->height() / row_height_); }

int FitListView::RowAt(int y) const {
  if (y < 0) return -1;
  // With top row 10 and 20 px rows, y = 45 gives row 12. A row past the last one, or any row when
  // there is no model, gives -1.
  const int64_t row = int64_t{topRow()} + y / row_height_;
  return row < RowCount() ? static_cast<int>(row) : -1;
}

QRect FitListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex()) return {};
  // Rows far off screen are placed just beyond it, which keeps the arithmetic within int.
  const int64_t offset = int64_t{index.row()} - topRow();
  const int64_t limit = viewport()->height() / row_height_ + 2;
  // For example, with a 100 px viewport and 20 px rows the limit is 7, so row 1000 seen from row 0
  // is drawn at y = 140, just below the viewport.
  const int y = static_cast<int>(std::clamp<int64_t>(offset, -limit, limit)) * row_height_;
  return {header_->sectionViewportPosition(index.column()), y, header_->sectionSize(index.column()), row_height_};
}

void FitListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const int row = index.row(), top = topRow(), full = FullRows();
  switch (hint) {
    case PositionAtTop: verticalScrollBar()->setValue(row); break;
    case PositionAtBottom: verticalScrollBar()->setValue(row - full + 1); break;
    case PositionAtCenter: verticalScrollBar()->setValue(row - full / 2); break;
    case EnsureVisible:
      if (row < top) {
        verticalScrollBar()->setValue(row);
      } else if (row >= top + full) {
        verticalScrollBar()->setValue(row - full + 1);
      }
      break;
  }
  const QRect cell = visualRect(index);
  // A cell cut off on the left is scrolled fully into view. One cut off on the right is scrolled
  // only if it fits in the viewport, so a cell wider than the viewport keeps its left edge.
  if (cell.left() < 0) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.left());
  } else if (cell.right() > viewport()->width() && cell.width() <= viewport()->width()) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.right() - viewport()->width());
  }
}

QModelIndex FitListView::indexAt(const QPoint& point) const {
  const int row = RowAt(point.y());
  // The header's offset follows the horizontal scroll bar, so a viewport x maps straight to a
  // logical column.
  const int column = header_->logicalIndexAt(point.x());
  // With no model RowAt gives -1, so model() is never dereferenced null here.
  if (row < 0 || column < 0) return {};
  return model()->index(row, column, rootIndex());
}

void FitListView::reset() {
  QAbstractItemView::reset();
  updateGeometries();
  viewport()->update();
}

QModelIndex FitListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int rows = RowCount();
  if (rows == 0) return {};
  const QModelIndex current = currentIndex();
  // Without a current index, any key starts at the first cell.
  if (!current.isValid()) return model()->index(0, 0, rootIndex());
  int64_t row = current.row();
  switch (action) {
    case MoveUp:
    case MovePrevious: --row; break;
    case MoveDown:
    case MoveNext: ++row; break;
    case MovePageUp: row -= FullRows(); break;
    case MovePageDown: row += FullRows(); break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MoveLeft:
    case MoveRight:
      // Left and right only scroll sideways. The row and column stay as they were.
      horizontalScrollBar()->triggerAction(action == MoveLeft ? QAbstractSlider::SliderSingleStepSub
                                                              : QAbstractSlider::SliderSingleStepAdd);
      break;
  }
  // Moves that run past either end are clamped. With 10 rows and 5 full rows, page down from row 8
  // reaches 13 and lands on row 9.
  return model()->index(static_cast<int>(std::clamp<int64_t>(row, 0, rows - 1)), current.column(), rootIndex());
}

int FitListView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int FitListView::verticalOffset() const {
  // The pixel offset is computed in 64 bits and capped, since many rows of 20 px each can exceed
  // int.
  return static_cast<int>(std::min<int64_t>(INT_MAX, int64_t{topRow()} * row_height_));
}

void FitListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const int rows = RowCount(), columns = ColumnCount();
  if (rows == 0 || columns == 0) return;
  const QRect area = rect.normalized();
  // A rectangle starting above the rows starts at the first visible row. One reaching below the
  // last row runs to the last row.
  const int first = RowAt(std::max(0, area.top())), last = RowAt(area.bottom());
  if (first < 0) return;
  // Selection covers whole rows, from the first column to the last.
  const QItemSelection selection(model()->index(first, 0, rootIndex()),
                                 model()->index(last < 0 ? rows - 1 : last, columns - 1, rootIndex()));
  selectionModel()->select(selection, command);
}

QRegion FitListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  // The bottom bound takes one row past the full rows, so a partly shown last row is included.
  const int top = topRow(), bottom = top + FullRows();
  for (const QItemSelectionRange& range : selection) {
    const int first = std::max(range.top(), top), last = std::min(range.bottom(), bottom);
    if (first > last) continue;
    // With top row 10, a selected range of rows 8 to 12 becomes a full-width band from y = 0,
    // three rows high.
    region += QRect(0, (first - top) * row_height_, viewport()->width(), (last - first + 1) * row_height_);
  }
  return region;
}

void FitListView::paintEvent(QPaintEvent* event) {
  if (!model()) return;
  QPainter painter(viewport());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QStyle::State base = option.state;
  const int top = topRow(), rows = RowCount(), columns = ColumnCount();
  // Only rows inside the damaged rectangle are painted, beginning at the row under its top edge.
  // If that edge is below the last row, nothing is painted.
  const int first = RowAt(event->rect().top());
  if (first < 0) return;
  const int last = std::min<int64_t>(rows - 1, int64_t{top} + event->rect().bottom() / row_height_);
  const QModelIndex current = currentIndex();
  for (int row = first; row <= last; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (header_->isSectionHidden(column)) continue;
      const QModelIndex index = model()->index(row, column, rootIndex());
      option.rect = visualRect(index);
      if (!option.rect.intersects(event->rect())) continue;
      // The state is reset for each cell so one cell's selected or focus flag does not carry over
      // to the next.
      option.state = base;
      if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
      if (index == current && hasFocus()) option.state |= QStyle::State_HasFocus;
      itemDelegateForIndex(index)->paint(&painter, option, index);
    }
  }
}

void FitListView::updateGeometries() {
  // Setting margins, geometry and ranges can fire header signals that call back into this method.
  // The flag stops that recursion.
  if (updating_geometries_) return;
  updating_geometries_ = true;
  const int header_height = header_->isHidden() ? 0 : header_->sizeHint().height();
  setViewportMargins(0, header_height, 0, 0);
  const QRect area = viewport()->geometry();
  header_->setGeometry(area.left(), area.top() - header_height, area.width(), header_height);

  const int full = FullRows();
  verticalScrollBar()->setPageStep(full);
  verticalScrollBar()->setSingleStep(1);
  // The range ends at rows - full, so scrolling to the end still fills the last page. For example,
  // 50 rows with 5 full rows give a range of 0 to 45.
  verticalScrollBar()->setRange(0, std::max(0, RowCount() - full));
  horizontalScrollBar()->setPageStep(area.width());
  horizontalScrollBar()->setSingleStep(20);
  // The horizontal range lets the header's full length scroll past a narrower viewport.
  horizontalScrollBar()->setRange(0, std::max(0, header_->length() - area.width()));
  header_->setOffset(horizontalScrollBar()->value());
  QAbstractItemView::updateGeometries();
  updating_geometries_ = false;
}

void FitListView::scrollContentsBy(int dx, int) {
  // Painting is derived from the scroll bar values, so the whole viewport is repainted instead of
  // shifting pixels. Only the header needs its offset moved.
  if (dx != 0) header_->setOffset(horizontalScrollBar()->value());
  viewport()->update();
}

void FitListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  updateGeometries();
  // Only rows that come within the viewport change what is shown.
  if (start <= topRow() + FullRows()) viewport()->update();
}

void FitListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QAbstractItemView::currentChanged(current, previous);
  // A screen reader announces the cell that became current.
  const int child = FitListAccessible::CellChild(current.row(), current.column(), ColumnCount());
  if (QAccessible::isActive() && current.isValid() && hasFocus() && child >= 0) {
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace kit::fitcalc
