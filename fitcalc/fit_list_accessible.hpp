#pragma once
#include <QAccessibleWidget>
#include <QHash>
#include <functional>

namespace kit::fitcalc {

class FitListView;

// What a screen reader sees of the result list: a table whose children are its column header cells,
// then its cells row by row, each read as its text with its column's header cell. Cell interfaces are made when asked
// for and dropped when the rows are reset or too many have been made, so a long list costs nothing here.
class FitListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit FitListAccessible(FitListView* view);
  ~FitListAccessible() override;

  // Makes every FitListView answer with this interface.
  static void Install();
  // The child index of a cell in a list of `columns` columns; -1 past what an index can count.
  static int CellChild(int row, int column, int columns);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::Role role() const override { return QAccessible::Table; }
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  int columnCount() const override;
  int rowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override;
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override;
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

  FitListView* view() const;
  // The caption of a column, as the cells under it name it.
  QAccessibleInterface* columnHeader(int column) const;

 private:
  // The interface of a cell (of its header at row -1), made by `make` unless one made before still holds.
  QAccessibleInterface* Cached(int row, int column, const std::function<QAccessibleInterface*()>& make) const;
  void ForgetCells();

  mutable QHash<quint64, QAccessible::Id> cells_;
};

}  // namespace kit::fitcalc
