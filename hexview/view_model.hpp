#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hexview/scroll_map.hpp"
#include "hexview/shortening.hpp"
#include "hexview/view_file.hpp"

namespace kit::hexview {

// Bytes shown highlighted in both columns: an offset gone to, or a match found.
struct Highlight {
  uint64_t offset = 0;
  uint64_t length = 0;  // 0: nothing highlighted
  bool match = false;   // a search's match, after which the next search starts
};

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

  // The row holding `offset` becomes the first row shown (clamped into the scroll range)
  // and that byte is highlighted. False, with nothing changed, for an offset past the end,
  // also where the file no longer reaches it (the view is shortened then).
  bool GoToOffset(uint64_t offset);
  // Highlights a match and brings its rows on screen: the first row shown moves to the
  // match's row unless all of it is in view already.
  void ShowMatch(uint64_t offset, uint64_t length);
  // Where the next search begins: after the current match, else at the first row shown.
  uint64_t SearchStart() const;

  // A descriptor of its own for the open file, for a search on another thread; -1 when
  // no file is open or none can be had.
  int DuplicateFile() const { return file_.Duplicate(); }

  // What Page Down adds before the scroll bar's own step: all but two rows of a page.
  int64_t PageKeyStep() const { return row_count_ > 2 ? row_count_ - 2 : 0; }

  // The visible rows' bytes from the file, read at once; the part a failed read does
  // not return stays zero. Where the file ends before the view's size, the view is
  // shortened to its end first, the first row moving up where the range no longer
  // reaches it. Empty when nothing is to be drawn.
  std::vector<unsigned char> ReadPage();

  // Before a search: a file that gives a size below the view's shortens the view.
  void CheckSize();
  // A read found no byte at `offset`, below the view's size: the view is shortened to
  // where the file's data end.
  void NoteDataEnd(uint64_t offset);
  // The shortening noted since the last call, once; nothing when there was none.
  std::optional<Shortening> TakeShortening();
  bool shortening_noted() const { return shortening_.has_value(); }

  bool loaded() const { return loaded_; }
  bool file_open() const { return file_.is_open(); }
  uint64_t file_size() const { return file_.size(); }
  int row_count() const { return row_count_; }
  uint64_t top_row() const { return top_row_; }
  const ScrollMap& scroll() const { return scroll_; }
  const Highlight& highlight() const { return highlight_; }

 private:
  ViewFile file_;
  bool loaded_ = false;
  int row_count_ = 0;
  uint64_t top_row_ = 0;
  ScrollMap scroll_{kDesignMaxRow};
  Highlight highlight_;
  std::optional<Shortening> shortening_;

  // The data end at `size`, below the view's size: the size, the scroll range, the first
  // row and the highlight follow, and a shortening is noted to be told.
  void Shorten(uint64_t size);
  // Where the file's data end, known to be at `bound` or before it.
  uint64_t DataEndAtMost(uint64_t bound) const;
  bool HasByteAt(uint64_t offset) const;
};

}  // namespace kit::hexview
