#pragma once
#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "fitcalc/fit_rows.hpp"

namespace kit::fitcalc {

// The result list's model over the compact row store: column 0 the remainder, column 1 the sizes
// text, both made when a cell is shown. Rows appended to the store appear when ShowNewRows is called.
class FitRowModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Removes all rows; new rows will be of items with these sizes, at most `max_rows` of them.
  void Clear(std::vector<int32_t> sizes = {}, size_t max_rows = INT_MAX);
  FitRows& rows() { return rows_; }
  void ShowNewRows();
  // Shows the rows in an order made by FitRows::SortedOrder.
  void SetOrder(std::vector<uint32_t> order);

 private:
  FitRows rows_;
  int shown_ = 0;
};

}  // namespace kit::fitcalc
