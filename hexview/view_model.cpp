/*
 * Keeps what a hex view draws from: the open file, the rows that fit, the first row shown, the
 * scroll range and a highlight. Opening a file and applying the row rule set the range from the
 * file's size, and moves and searches clamp the first row into it. When a read finds the data
 * ending before the recorded size, Shorten lowers the size and pulls the range, first row and
 * highlight in after it. It also notes a shortening, which TakeShortening hands out once.
 */
#include "hexview/view_model.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "hexview/row_rule.hpp"

namespace kit::hexview {

bool ViewModel::OpenViewFile(const std::string& path, int view_height) {
  const bool opened = file_.Open(path);
  // The view counts as loaded even when the open failed, and anything noted about the previous
  // file is dropped.
  loaded_ = true;
  top_row_ = 0;
  highlight_ = {};
  shortening_.reset();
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
    // Adding 1 to rows before negating avoids overflow at the most negative value: rows = -3 gives
    // 2 + 1 = 3 rows back.
    const uint64_t back = static_cast<uint64_t>(-(rows + 1)) + 1;
    return SetTopRow(back > top_row_ ? 0 : top_row_ - back);
  }
  const uint64_t on = static_cast<uint64_t>(rows);
  // A step that would overflow past the top of uint64_t goes straight to the last row.
  return SetTopRow(on > std::numeric_limits<uint64_t>::max() - top_row_ ? scroll_.max_row() : top_row_ + on);
}

bool ViewModel::GoToOffset(uint64_t offset) {
  if (!file_.is_open() || offset >= file_.size()) return false;
  // The file may claim more bytes than it yields, so the byte is read before moving.
  if (!HasByteAt(offset)) {
    Shorten(DataEndAtMost(offset));
    return false;
  }
  SetTopRow(offset / kBytesPerRow);
  highlight_ = {offset, 1, false};
  return true;
}

void ViewModel::ShowMatch(uint64_t offset, uint64_t length) {
  const uint64_t first_row = offset / kBytesPerRow;
  // A zero length counts as one byte, so first_row and last_row are then the same row.
  const uint64_t last_row = (offset + (length > 0 ? length - 1 : 0)) / kBytesPerRow;
  // At least one row counts as shown, so a view with no rows still moves to the match.
  const uint64_t shown = row_count_ > 0 ? static_cast<uint64_t>(row_count_) : 1;
  if (first_row < top_row_ || last_row >= top_row_ + shown) SetTopRow(first_row);
  highlight_ = {offset, length, true};
}

uint64_t ViewModel::SearchStart() const {
  // Starting one byte past the match finds overlapping matches without finding the same one again.
  if (highlight_.match && highlight_.length > 0) return highlight_.offset + 1;
  return top_row_ * kBytesPerRow;
}

std::vector<unsigned char> ViewModel::ReadPage() {
  if (!loaded_ || row_count_ <= 0 || !file_.is_open()) return {};
  std::vector<unsigned char> page(static_cast<size_t>(row_count_) * kBytesPerRow, 0);
  for (;;) {
    const uint64_t first = top_row_ * kBytesPerRow;
    const ViewFile::Read read = file_.ReadAt(first, page);
    // The loop ends because each Shorten lowers the size and the first row is clamped below it.
    if (!read.at_end || first + read.bytes >= file_.size()) return page;
    // Each round lowers the size, and the first row can move up only so far.
    Shorten(read.bytes > 0 ? first + read.bytes : DataEndAtMost(first));
    std::fill(page.begin(), page.end(), 0);
  }
}

void ViewModel::CheckSize() {
  if (!file_.is_open()) return;
  const uint64_t now = file_.CurrentSize();
  if (now < file_.size()) Shorten(DataEndAtMost(now));
}

void ViewModel::NoteDataEnd(uint64_t offset) {
  if (file_.is_open() && offset < file_.size()) Shorten(DataEndAtMost(offset));
}

void ViewModel::Shorten(uint64_t size) {
  if (size >= file_.size()) return;
  // The first shortening keeps the size from before it; later ones only lower the new size.
  if (!shortening_) shortening_ = Shortening{file_.size(), size, false};
  shortening_->new_size = size;
  // True when the file still claims more than its data, the case DataEndAtMost searches by halves.
  shortening_->size_unchanged = file_.CurrentSize() > size;
  file_.Shorten(size);
  scroll_ = ScrollMap(MaxTopRow(size, row_count_));
  if (top_row_ > scroll_.max_row()) top_row_ = scroll_.max_row();
  // A highlight past the new end is dropped, and one that reaches past it is cut back to it.
  if (highlight_.offset >= size)
    highlight_ = {};
  else
    highlight_.length = std::min(highlight_.length, size - highlight_.offset);
}

// Returns the noted shortening and clears it, so each one is given out once.
std::optional<Shortening> ViewModel::TakeShortening() { return std::exchange(shortening_, std::nullopt); }

bool ViewModel::HasByteAt(uint64_t offset) const {
  unsigned char byte = 0;
  return file_.ReadAt(offset, std::span(&byte, 1)).bytes == 1;
}

// Its current size tells where, unless it still claims more (files of /sys): then the
// end is sought by halves.
uint64_t ViewModel::DataEndAtMost(uint64_t bound) const {
  uint64_t high = std::min(bound, file_.CurrentSize());
  if (high == 0 || HasByteAt(high - 1)) return high;
  uint64_t low = 0;  // the data reach `low`; no byte lies at `high` - 1 or beyond
  --high;
  while (low < high) {
    // Rounding up makes middle greater than low, so each round narrows the range. For example,
    // with bound 10 and byte 9 missing, high becomes 9 and the first probe reads byte 4.
    const uint64_t middle = low + (high - low + 1) / 2;
    if (HasByteAt(middle - 1))
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}

}  // namespace kit::hexview
