/*
 * Shows the row store as a five-column table: name and folder cells come from the store's bytes,
 * other cells from CellText, and the name column carries the row's check box. Editing is limited
 * to that box and refused while locked; AppendRows, Rebuild and ChecksChanged tell attached views
 * of the changes made through them.
 */
#include "dupfinder/row_model.hpp"

namespace kit::dup {
namespace {

const char* const kHeaders[kColumnCount] = {"Имя", "Папка", "CRC32", "Размер (байт)", "Have duplicates"};

QString FromBytes(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

RowModel::RowModel(RowStore& store, QObject* parent) : QAbstractTableModel(parent), store_(store) {}

int RowModel::rowCount(const QModelIndex& parent) const {
  // Qt counts rows in int, so at most INT32_MAX rows are shown; rows past that stay in the store.
  return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(store_.size(), INT32_MAX));
}

int RowModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant RowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= store_.size()) return {};
  const Row& row = store_.rows[index.row()];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case kNameColumn: return FromBytes(store_.Name(row));
      case kFolderColumn: return FromBytes(store_.Folder(row));
      default: return QString::fromStdString(store_.CellText(row, index.column()));
    }
  }
  if (role == Qt::CheckStateRole && index.column() == kNameColumn) return row.checked ? Qt::Checked : Qt::Unchecked;
  return {};
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount) {
    return QString::fromUtf8(kHeaders[section]);
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RowModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.column() == kNameColumn && !locked_) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool RowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (locked_ || role != Qt::CheckStateRole || index.column() != kNameColumn || !index.isValid() ||
      static_cast<size_t>(index.row()) >= store_.size()) {
    return false;
  }
  // Any state but Checked, partial included, unchecks the row.
  store_.rows[index.row()].checked = value.value<Qt::CheckState>() == Qt::Checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

void RowModel::AppendRows(const RowStore& more) {
  if (more.rows.empty()) return;
  const size_t first = store_.size();
  // Example: 10 rows plus 3 give rows 10 to 12; with INT32_MAX rows already, last falls below
  // first and the view is not told.
  const size_t last = std::min<size_t>(first + more.size(), INT32_MAX) - 1;
  if (first > last) {  // beyond what a view can show; keep the rows all the same
    store_.Append(more);
    return;
  }
  // Appending between begin and end keeps the views' row counts in step with the store.
  beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
  store_.Append(more);
  endInsertRows();
}

void RowModel::ChecksChanged() {
  if (store_.size() == 0) return;
  // Only the name column's check state is signalled, over the rows the view can show.
  emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

}  // namespace kit::dup
