/*
 * Presents the session's RowStore as a five-column table without copying rows: reads come straight
 * from the store, a check-box edit is passed to the `check` callback, and Change wraps each
 * session update in the begin and end notifications Qt views need. While locked, check boxes are
 * neither offered nor accepted.
 */
#include "dupfinder/ui/row_model.hpp"

namespace kit::dup {
namespace {

// Indexed by column number in headerData, so the order must follow the column constants.
const char* const kHeaders[kColumnCount] = {"Имя", "Папка", "CRC32", "Размер (байт)", "Have duplicates"};

QString FromBytes(std::string_view bytes) {
  // The explicit length means the bytes need no terminator.
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

RowModel::RowModel(const RowStore& store, CheckRow check, QObject* parent)
    : QAbstractTableModel(parent), store_(store), check_(std::move(check)) {}

int RowModel::rowCount(const QModelIndex& parent) const {
  // Qt counts rows in int, so a store beyond INT32_MAX rows shows only the first INT32_MAX.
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
      // Every column other than name and folder takes its text from the store.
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
  // When the session refuses the tick, false is returned and no change is signalled.
  if (!check_(static_cast<size_t>(index.row()), value.value<Qt::CheckState>() == Qt::Checked)) return false;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

void RowModel::Change(RowsChange change, size_t added, const std::function<void()>& apply) {
  switch (change) {
    case RowsChange::kReset:
      beginResetModel();
      apply();
      endResetModel();
      return;
    case RowsChange::kAppend: {
      const size_t first = store_.size();
      const size_t end = std::min<size_t>(first + added, INT32_MAX);
      // Example: with 5 rows and 3 added, rows 5 to 7 are announced; with 0 added, or the store
      // already at the int limit, the update still runs but unannounced.
      if (added == 0 || first >= end) {  // beyond what a view can show; keep the rows all the same
        apply();
        return;
      }
      beginInsertRows({}, static_cast<int>(first), static_cast<int>(end - 1));
      apply();
      endInsertRows();
      return;
    }
    case RowsChange::kChecks:
      apply();
      // Only column 0 holds check boxes; an empty store is skipped since rowCount() - 1 would give
      // -1.
      if (store_.size() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
      return;
  }
}

}  // namespace kit::dup
