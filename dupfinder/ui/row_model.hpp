#pragma once
#include <QAbstractTableModel>
#include <functional>

#include "dupfinder/rows/row_store.hpp"
#include "dupfinder/session/finder_session.hpp"

namespace kit::dup {

// The result list as a table model over a session's rows; the session stays the
// one place the rows live, and a tick in a check box goes to it through `check`.
class RowModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using CheckRow = std::function<bool(size_t row, bool checked)>;
  RowModel(const RowStore& store, CheckRow check, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Tells the views about a change the session makes in `apply`.
  void Change(RowsChange change, size_t added, const std::function<void()>& apply);
  // While locked (a worker reads the rows) the user cannot change check boxes.
  void SetLocked(bool locked) { locked_ = locked; }
  // The rows as they stand, for reading only.
  const RowStore& Rows() const { return store_; }

 private:
  const RowStore& store_;
  CheckRow check_;
  bool locked_ = false;
};

}  // namespace kit::dup
