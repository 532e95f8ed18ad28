#include "view_model.hpp"

#include <limits>

#include "row_rule.hpp"

namespace kit::hexview {

bool ViewModel::OpenViewFile(const std::string& path, int view_height) {
  const bool opened = file_.Open(path);
  loaded_ = true;
  top_row_ = 0;
  ApplyRowRule(view_height);
  return opened;
}

void ViewModel::ApplyRowRule(int view_height) {
  if (!loaded_) return;
  row_count_ = RowCountForHeight(view_height);
  scroll_ = ScrollMap(MaxTopRow(file_.size(), row_count_));
  if (top_row_ > scroll_.max_row()) top_row_ = scroll_.max_row();
}

bool ViewModel::SetTopRow(uint64_t row) {
  if (row > scroll_.max_row()) row = scroll_.max_row();
  if (row == top_row_) return false;
  top_row_ = row;
  return true;
}

bool ViewModel::MoveBy(int64_t rows) {
  if (rows < 0) {
    const uint64_t back = static_cast<uint64_t>(-(rows + 1)) + 1;
    return SetTopRow(back > top_row_ ? 0 : top_row_ - back);
  }
  const uint64_t on = static_cast<uint64_t>(rows);
  return SetTopRow(on > std::numeric_limits<uint64_t>::max() - top_row_ ? scroll_.max_row() : top_row_ + on);
}

std::vector<unsigned char> ViewModel::ReadPage() const {
  if (!loaded_ || row_count_ <= 0 || !file_.is_open()) return {};
  std::vector<unsigned char> page(static_cast<size_t>(row_count_) * kBytesPerRow, 0);
  file_.ReadAt(top_row_ * kBytesPerRow, page);
  return page;
}

}  // namespace kit::hexview
