/*
 * Adapts the row store to Qt's model interface: rows and columns exist only at the top level, and
 * cell texts are made from the store when asked for. shown_ lags the store until ShowNewRows
 * announces the appended rows with an insert, while Clear and SetOrder replace everything with a
 * reset.
 */
#include "fitcalc/fit_row_model.hpp"

namespace kit::fitcalc {

int FitRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int FitRowModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant FitRowModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const size_t row = static_cast<size_t>(index.row());
  return QString::fromStdString(index.column() == 0 ? rows_.RemainderText(row) : rows_.SizesText(row));
}

QVariant FitRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? QStringLiteral("Остаток") : QStringLiteral("Размеры элементов");
}

void FitRowModel::Clear(std::vector<int32_t> sizes, size_t max_rows) {
  beginResetModel();
  rows_ = FitRows(std::move(sizes), max_rows);
  shown_ = 0;
  endResetModel();
}

void FitRowModel::ShowNewRows() {
  // The store stops taking rows at INT_MAX, so the count fits a model row number.
  const int count = static_cast<int>(rows_.size());
  // With nothing appended, no empty insert is signalled.
  if (count == shown_) return;
  // For example, with 5 rows shown and 8 stored, rows 5 to 7 are inserted.
  beginInsertRows({}, shown_, count - 1);
  shown_ = count;
  endInsertRows();
}

void FitRowModel::SetOrder(std::vector<uint32_t> order) {
  beginResetModel();
  rows_.SetOrder(std::move(order));
  // After a reset, every stored row counts as shown, including rows appended but not yet
  // announced.
  shown_ = static_cast<int>(rows_.size());
  endResetModel();
}

}  // namespace kit::fitcalc
