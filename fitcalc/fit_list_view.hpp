#pragma once
#include <QAbstractItemView>

class QHeaderView;

namespace kit::fitcalc {

// The result list: rows of one height under a header of clickable columns, whole rows selected.
// It keeps nothing per row (a table view's row header holds an entry for every row and grows it
// as rows come), so rows appended while a search runs never make the view allocate, and a model
// of millions of rows costs the view no memory.
class FitListView : public QAbstractItemView {
  Q_OBJECT

 public:
  explicit FitListView(QWidget* parent = nullptr);

  QHeaderView* horizontalHeader() const { return header_; }
  int rowHeight() const { return row_height_; }
  // The first row shown.
  int topRow() const;

  void setModel(QAbstractItemModel* model) override;
  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void reset() override;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void paintEvent(QPaintEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  int RowCount() const;
  int ColumnCount() const;
  // Rows wholly inside the viewport, at least one.
  int FullRows() const;
  int RowAt(int y) const;

  QHeaderView* header_;
  int row_height_;
  bool updating_geometries_ = false;
};

}  // namespace kit::fitcalc
