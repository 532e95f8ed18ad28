#include "hexview/view_model.hpp"

#include <limits>

#include "hexview/row_rule.hpp"

namespace kit::hexview {

bool ViewModel::OpenViewFile(const std::string& path, int view_height) {
  const bool opened = file_.Open(path);
  loaded_ = true;
  top_row_ = 0;
  highlight_ = {};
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

bool ViewModel::GoToOffset(uint64_t offset) {
  if (!file_.is_open() || offset >= file_.size()) return false;
  SetTopRow(offset / kBytesPerRow);
  highlight_ = {offset, 1, false};
  return true;
}

void ViewModel::ShowMatch(uint64_t offset, uint64_t length) {
  const uint64_t first_row = offset / kBytesPerRow;
  const uint64_t last_row = (offset + (length > 0 ? length - 1 : 0)) / kBytesPerRow;
  const uint64_t shown = row_count_ > 0 ? static_cast<uint64_t>(row_count_) : 1;
  if (first_row < top_row_ || last_row >= top_row_ + shown) SetTopRow(first_row);
  highlight_ = {offset, length, true};
}

uint64_t ViewModel::SearchStart() const {
  if (highlight_.match && highlight_.length > 0) return highlight_.offset + 1;
  return top_row_ * kBytesPerRow;
}

std::vector<unsigned char> ViewModel::ReadPage() const {
  if (!loaded_ || row_count_ <= 0 || !file_.is_open()) return {};
  std::vector<unsigned char> page(static_cast<size_t>(row_count_) * kBytesPerRow, 0);
  file_.ReadAt(top_row_ * kBytesPerRow, page);
  return page;
}

}  // namespace kit::hexview
