/*
 * Gives screen readers a table view of a FitListView. A factory, installed once, makes a
 * FitListAccessible for each view. Its children are first the column header cells, then the cells
 * row by row. Header and cell interfaces are created on request, registered with QAccessible and
 * kept by id in a cache keyed by row and column. The cache drops an entry whose model index has
 * gone stale, empties itself when full, and is cleared when the model changes other than by
 * appending rows.
 */
#include "fitcalc/fit_list_accessible.hpp"

#include <QHeaderView>
#include <QPointer>
#include <algorithm>
#include <climits>

#include "fitcalc/fit_list_view.hpp"

namespace kit::fitcalc {
namespace {

// Cells kept at most; a screen reader reads a few screens of them.
constexpr qsizetype kMaxCells = 4096;

// One cell of the list. It holds a persistent index, so it follows row moves and turns invalid
// once its row is gone.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  CellAccessible(FitListView* view, const QPersistentModelIndex& index) : view_(view), index_(index) {}

  // The QPointer becomes null when the view is destroyed, so a cell outliving its view reports
  // itself invalid instead of reaching into a dead widget.
  bool isValid() const override { return view_ && index_.isValid(); }
  QObject* object() const override { return nullptr; }
  // The table interface registered for the view, so the cell and the table's own children lead
  // back to the same object.
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
  }

  // Only the name is given, and it is the cell's display text. Every other text type is empty.
  QString text(QAccessible::Text type) const override {
    if (!isValid() || type != QAccessible::Name) return {};
    return index_.data().toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    // The cell is clipped to the viewport and mapped to screen coordinates. A cell scrolled out of
    // view gives an empty rectangle, and state() marks that cell offscreen.
    const QRect cell = view_->visualRect(index_).intersected(view_->viewport()->rect());
    return cell.isEmpty() ? QRect() : QRect(view_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    state.selectable = state.focusable = true;
    state.selected = isSelected();
    state.focused = view_->hasFocus() && view_->currentIndex() == index_;
    state.invisible = state.offscreen = rect().isEmpty();
    return state;
  }

  bool isSelected() const override { return view_->selectionModel()->isSelected(index_); }
  // What a screen reader announces with the cell when the reader moves into another column.
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    // parent() comes from queryAccessibleInterface, which the factory answers with a
    // FitListAccessible. The cast fails, and no header is given, for any other parent.
    auto* table = dynamic_cast<FitListAccessible*>(parent());
    QAccessibleInterface* header = table && isValid() ? table->columnHeader(index_.column()) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return index_.column(); }
  int rowIndex() const override { return index_.row(); }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QPointer<FitListView> view_;
  QPersistentModelIndex index_;
};

// A column's caption in the header above the rows.
class HeaderCellAccessible : public QAccessibleInterface {
 public:
  // Keeps only the column number. The caption and position are read from the view whenever they
  // are asked for.
  HeaderCellAccessible(FitListView* view, int column) : view_(view), column_(column) {}

  // Invalid once the view is gone, has no model, or the model has fewer columns than column_.
  bool isValid() const override { return view_ && view_->model() && column_ < view_->model()->columnCount(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text type) const override {
    if (!isValid() || type != QAccessible::Name) return {};
    return view_->model()->headerData(column_, Qt::Horizontal).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QHeaderView* header = view_->horizontalHeader();
    // Built from the header section's position and width, in the header viewport's coordinates,
    // over the header's full height.
    const QRect section(header->sectionViewportPosition(column_), 0, header->sectionSize(column_), header->height());
    const QRect shown = section.intersected(header->viewport()->rect());
    return shown.isEmpty() ? QRect() : QRect(header->viewport()->mapToGlobal(shown.topLeft()), shown.size());
  }
  QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = state.offscreen = rect().isEmpty();
    return state;
  }

  // Lets indexOfChild map a header back to its child index, which is its column.
  int column() const { return column_; }

 private:
  QPointer<FitListView> view_;
  int column_;
};

// Answers only for widgets whose class name is FitListView's. Any other class gets nullptr, so Qt
// goes on to other factories.
QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(FitListView::staticMetaObject.className()) && object && object->isWidgetType()) {
    return new FitListAccessible(static_cast<FitListView*>(object));
  }
  return nullptr;
}

}  // namespace

// Reports itself to Qt with the Table role.
FitListAccessible::FitListAccessible(FitListView* view) : QAccessibleWidget(view, QAccessible::Table) {}

// Cell interfaces registered by this table are deleted with it.
FitListAccessible::~FitListAccessible() { ForgetCells(); }

void FitListAccessible::Install() {
  // A function-local static runs its initializer once per process, so building many views installs
  // the factory only once.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

// The widget is the FitListView given to the constructor.
FitListView* FitListAccessible::view() const { return static_cast<FitListView*>(widget()); }

void* FitListAccessible::interface_cast(QAccessible::InterfaceType type) {
  // Lets Qt reach the table methods through the same object. Other interface types go to
  // QAccessibleWidget.
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

int FitListAccessible::rowCount() const { return view()->model() ? view()->model()->rowCount() : 0; }

int FitListAccessible::columnCount() const { return view()->model() ? view()->model()->columnCount() : 0; }

// The header cells come first, as the header row is on screen: a screen reader walking the children
// reaches the column captions also when the list is empty (a cell's header is found only through a cell).
int FitListAccessible::childCount() const {
  // One header row plus the data rows, times the columns, computed in 64 bits and capped at
  // INT_MAX. For example, 3 rows and 2 columns give 8 children.
  return static_cast<int>(std::min<qint64>(INT_MAX, qint64{rowCount() + 1} * columnCount()));
}

QAccessibleInterface* FitListAccessible::child(int index) const {
  const int columns = columnCount();
  if (index < 0 || columns == 0) return nullptr;
  if (index < columns) return columnHeader(index);
  // With 2 columns, index 5 is past the two headers and maps to row 5 / 2 - 1 = 1, column 5 % 2 =
  // 1.
  return cellAt(index / columns - 1, index % columns);
}

int FitListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  // Both headers and cells name the view's registered interface as their parent, so any interface
  // with another parent is not a child here.
  if (!child || child->parent() != this) return -1;
  if (const auto* header = dynamic_cast<const HeaderCellAccessible*>(child)) return header->column();
  const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
  return cell ? CellChild(cell->rowIndex(), cell->columnIndex(), columnCount()) : -1;
}

int FitListAccessible::CellChild(int row, int column, int columns) {
  // The inverse of child(): row 1, column 1 of 2 columns gives (1 + 1) * 2 + 1 = 5. An index that
  // would reach INT_MAX gives -1.
  const qint64 index = (qint64{row} + 1) * columns + column;
  return index < INT_MAX ? static_cast<int>(index) : -1;
}

QAccessibleInterface* FitListAccessible::childAt(int x, int y) const {
  const QHeaderView* header = view()->horizontalHeader();
  // The point arrives in screen coordinates. The header is tested first because it lies above the
  // viewport.
  const QPoint in_header = header->viewport()->mapFromGlobal(QPoint(x, y));
  if (header->isVisible() && header->viewport()->rect().contains(in_header)) {
    // Past the last section logicalIndexAt returns -1, and columnHeader turns that into nullptr.
    return columnHeader(header->logicalIndexAt(in_header));
  }
  const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
  return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
}

QAccessibleInterface* FitListAccessible::focusChild() const {
  const QModelIndex current = view()->currentIndex();
  // A current cell counts as focused only while the view itself has focus.
  return view()->hasFocus() && current.isValid() ? cellAt(current.row(), current.column()) : nullptr;
}

QAccessibleInterface* FitListAccessible::cellAt(int row, int column) const {
  if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
  // The bounds check keeps make from asking the model for an index outside the table.
  return Cached(row, column, [&] { return new CellAccessible(view(), view()->model()->index(row, column)); });
}

QAccessibleInterface* FitListAccessible::columnHeader(int column) const {
  if (column < 0 || column >= columnCount()) return nullptr;
  // Headers are cached under row -1, which keeps them apart from cells.
  return Cached(-1, column, [&] { return new HeaderCellAccessible(view(), column); });
}

QAccessibleInterface* FitListAccessible::Cached(int row, int column,
                                                const std::function<QAccessibleInterface*()>& make) const {
  // The row goes into the high 32 bits and the column into the low 32. Row -1 becomes 0xFFFFFFFF,
  // which no real row reaches, so header and cell keys never collide.
  const quint64 key = quint64(quint32(row)) << 32 | quint32(column);
  if (const auto found = cells_.constFind(key); found != cells_.constEnd()) {
    // A cell made before the rows were reset or sorted holds an index that is no longer valid.
    QAccessibleInterface* cell = QAccessible::accessibleInterface(found.value());
    if (cell && cell->isValid()) return cell;
    // Removes the stale interface from QAccessible before it is remade below.
    QAccessible::deleteAccessibleInterface(found.value());
    cells_.erase(found);
  }
  // When the cache is full it is emptied completely rather than trimmed. The const_cast is needed
  // because lookups happen in const methods while the cache is mutable.
  if (cells_.size() >= kMaxCells) const_cast<FitListAccessible*>(this)->ForgetCells();
  QAccessibleInterface* cell = make();
  // registerAccessibleInterface hands the object to QAccessible and returns an id. The cache keeps
  // ids and looks the pointer up again each time.
  cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

QList<QAccessibleInterface*> FitListAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  // Selection works on whole rows, so every column of each selected row counts as selected.
  for (int row : selectedRows()) {
    for (int column = 0; column < columnCount(); ++column) cells << cellAt(row, column);
  }
  return cells;
}

QString FitListAccessible::columnDescription(int column) const {
  return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString() : QString();
}

QList<int> FitListAccessible::selectedRows() const {
  QList<int> rows;
  if (!view()->selectionModel()) return rows;
  for (const QModelIndex& index : view()->selectionModel()->selectedRows()) rows << index.row();
  return rows;
}

bool FitListAccessible::isRowSelected(int row) const {
  return view()->selectionModel() && view()->selectionModel()->isRowSelected(row);
}

bool FitListAccessible::selectRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  // Moves the current index to the row's first cell instead of editing the selection directly.
  view()->setCurrentIndex(view()->model()->index(row, 0));
  return true;
}

bool FitListAccessible::unselectRow(int row) {
  if (!isRowSelected(row)) return false;
  // Clears the whole selection, not only this row.
  view()->selectionModel()->clearSelection();
  return true;
}

void FitListAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
  // Rows appended at the end leave every cell where it was; anything else moves them.
  if (event->modelChangeType() != QAccessibleTableModelChangeEvent::RowsInserted ||
      event->firstRow() < rowCount() - (event->lastRow() - event->firstRow() + 1)) {
    ForgetCells();
  }
}

void FitListAccessible::ForgetCells() {
  // Deleting by id also removes each interface from QAccessible's registry.
  for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
  cells_.clear();
}

}  // namespace kit::fitcalc
