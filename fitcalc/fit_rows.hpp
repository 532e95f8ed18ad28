#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fitcalc/fit_items.hpp"

namespace kit::fitcalc {

// A set of item numbers 1..kMaxItems: item j is bit j-1.
using ItemSet = std::array<uint64_t, (kMaxItems + 63) / 64>;

// The result rows of one search, compact: a row is its remainder and the bit set of its items
// (16 bytes for up to 64 items, 24 for more); texts are made when asked for. Rows keep the order
// in which they were found until sorted; the sort order is a separate index of 4 bytes a row.
class FitRows {
 public:
  // `sizes` are the item sizes (item 1 first); at most `max_rows` rows are taken.
  explicit FitRows(std::vector<int32_t> sizes = {}, size_t max_rows = INT_MAX);

  size_t size() const { return count_; }
  bool full() const { return count_ >= max_rows_; }

  // Appends a row at the end of the display order; false when the store is full.
  bool Append(int64_t remainder, const ItemSet& items);
  // Appends the rows of `more` (rows of the same items) in the order they were found; false when
  // the store became full first.
  bool Append(const FitRows& more);
  // An empty store for rows of the same items, with room for as many as this one has left.
  FitRows EmptyForTheRest() const { return FitRows(sizes_, max_rows_ - count_); }

  // Row `row` in display order.
  int64_t Remainder(size_t row) const;
  std::string RemainderText(size_t row) const { return std::to_string(Remainder(row)); }
  // The sizes of the row's items, highest item number first, each followed by a blank.
  std::string SizesText(size_t row) const;
  // The row's item numbers, highest first.
  std::vector<int> Items(size_t row) const;

  // The display order stably sorted by column 0 (remainders, as numbers) or column 1 (sizes texts,
  // as text, a prefix first), as found-row indexes; descending exchanges the rows compared. Only
  // reads the rows, so it may run beside readers of the rows. `stopped` is asked every few
  // thousand rows of each pass; once it answers true the sort gives up and returns no order.
  std::vector<uint32_t> SortedOrder(int column, bool descending, const std::function<bool()>& stopped = {}) const;
  // Puts rows in an order made by SortedOrder since the last append.
  void SetOrder(std::vector<uint32_t> order) { order_ = std::move(order); }
  void Sort(int column, bool descending) { SetOrder(SortedOrder(column, descending)); }

  // Bytes held for the rows and their order.
  size_t MemoryBytes() const;
  // The most bytes a row of `item_count` items takes: stored, in the order and while being sorted.
  static size_t PeakBytesPerRow(size_t item_count);

 private:
  static constexpr size_t kChunkRows = size_t{1} << 15;

  bool AppendRow(uint64_t remainder, const uint64_t* words);
  const uint64_t* Found(uint32_t index) const;
  uint32_t Index(size_t row) const { return order_.empty() ? static_cast<uint32_t>(row) : order_[row]; }
  uint64_t SizesKey(const uint64_t* row, int skip) const;

  std::vector<int32_t> sizes_;
  std::vector<std::string> size_texts_;  // per item: its size in decimal and a blank
  std::vector<uint8_t> text_ranks_;      // per item: rank of its text among all, from 1
  size_t words_;                         // bit-set words a row stores
  size_t stride_;                        // words a row takes: remainder, then bit set
  size_t max_rows_;
  size_t count_ = 0;
  std::vector<std::vector<uint64_t>> chunks_;
  std::vector<uint32_t> order_;  // display order as found-row indexes; empty until sorted
};

}  // namespace kit::fitcalc
