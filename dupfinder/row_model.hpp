#pragma once
#include <QAbstractTableModel>

#include "dupfinder/row_store.hpp"

namespace kit::dup {

// The result list as a table model over the row store; the store stays the
// one place the rows live.
class RowModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  RowModel(RowStore& store, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Appends another store's rows at the end.
  void AppendRows(const RowStore& more);
  // Any change of order or number of rows, done by `change`.
  template <typename Change>
  void Rebuild(Change&& change) {
    beginResetModel();
    change();
    endResetModel();
  }
  // Checked flags of any rows changed.
  void ChecksChanged();
  // While locked (a worker reads the rows) the user cannot change check boxes.
  void SetLocked(bool locked) { locked_ = locked; }
  // The rows as they stand, for reading only.
  const RowStore& Rows() const { return store_; }

 private:
  RowStore& store_;
  bool locked_ = false;
};

}  // namespace kit::dup
