#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scroll_map.hpp"
#include "view_file.hpp"

namespace kit::hexview {

// What the viewer shows: the file, how many rows fit, the first row shown and the
// scroll range. The window turns events into these calls and draws the result.
class ViewModel {
 public:
  // The scroll range until the first open.
  static constexpr uint64_t kDesignMaxRow = 500;

  // Ends the view of the previous file and opens `path`; either way the view is then
  // loaded, at its first row, with the scroll range of the row rule. False when the
  // file could not be opened (the view is then empty, of size 0).
  bool OpenViewFile(const std::string& path, int view_height);

  // The row rule for a view of `view_height` pixels; only once a file was loaded. The
  // first row shown moves up where the range no longer reaches it.
  void ApplyRowRule(int view_height);

  // Moves the first row shown, clamped into the scroll range; true when it changed.
  bool SetTopRow(uint64_t row);
  bool MoveBy(int64_t rows);

  // What Page Down adds before the scroll bar's own step: all but two rows of a page.
  int64_t PageKeyStep() const { return row_count_ > 2 ? row_count_ - 2 : 0; }

  // The visible rows' bytes from the file, read at once; the part the read does not
  // return stays zero. Empty when nothing is to be drawn.
  std::vector<unsigned char> ReadPage() const;

  bool loaded() const { return loaded_; }
  bool file_open() const { return file_.is_open(); }
  uint64_t file_size() const { return file_.size(); }
  int row_count() const { return row_count_; }
  uint64_t top_row() const { return top_row_; }
  const ScrollMap& scroll() const { return scroll_; }

 private:
  ViewFile file_;
  bool loaded_ = false;
  int row_count_ = 0;
  uint64_t top_row_ = 0;
  ScrollMap scroll_{kDesignMaxRow};
};

}  // namespace kit::hexview
