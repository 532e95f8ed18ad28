#include "fitcalc/fit_rows.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <memory>

namespace kit::fitcalc {
namespace {

// Walks the items of a stored bit set from the highest item number down.
class ItemCursor {
 public:
  ItemCursor(const uint64_t* bits, size_t words) : bits_(bits), word_(words) {}

  // The next item number, or 0 after the last.
  int Next() {
    while (rest_ == 0) {
      if (word_ == 0) return 0;
      rest_ = bits_[--word_];
    }
    const int bit = 63 - std::countl_zero(rest_);
    rest_ &= ~(uint64_t{1} << bit);
    return static_cast<int>(word_ * 64) + bit + 1;
  }

 private:
  const uint64_t* bits_;
  size_t word_;
  uint64_t rest_ = 0;
};

// Bit-set words a row of `item_count` items stores; a row without items still takes one.
size_t RowWords(size_t item_count) { return std::max<size_t>(1, (item_count + 63) / 64); }

// Ranks of 7 bits, so that nine of them fill a sort key; kMaxItems distinct texts need fewer.
constexpr int kRankBits = 7;
constexpr int kKeyRanks = 63 / kRankBits;
static_assert(kMaxItems < (1 << kRankBits));

struct Keyed {
  uint64_t key;
  uint32_t index;
};

// Asks whether a sort is to stop once every kRowsPerCheck rows, so that asking costs nothing.
class StopCheck {
 public:
  explicit StopCheck(const std::function<bool()>& stopped) : stopped_(stopped) {}

  // Counts one row; true once the sort is to stop.
  bool Row() {
    if (++rows_ % kRowsPerCheck == 0 && stopped_ && stopped_()) stop_ = true;
    return stop_;
  }
  bool stop() const { return stop_; }

 private:
  static constexpr size_t kRowsPerCheck = size_t{1} << 16;
  const std::function<bool()>& stopped_;
  size_t rows_ = 0;
  bool stop_ = false;
};

// Stable sort of `count` rows by key: a byte-wise radix sort from the lowest byte, which skips the
// bytes all keys share (remainders mostly differ in one or two), or a merge sort for few rows.
// Either way a descending sort is an ascending one of the complemented keys. False when `check` stopped
// it, the rows then in no particular order.
bool SortByKey(Keyed* rows, size_t count, bool descending, Keyed* buffer, StopCheck& check) {
  const uint64_t flip = descending ? ~uint64_t{0} : 0;
  if (count < 512) {
    std::stable_sort(rows, rows + count,
                     [flip](const Keyed& a, const Keyed& b) { return (a.key ^ flip) < (b.key ^ flip); });
    return true;
  }
  std::array<std::array<size_t, 256>, 8> counts{};
  for (size_t i = 0; i < count; ++i) {
    if (check.Row()) return false;
    const uint64_t key = rows[i].key ^ flip;
    for (int byte = 0; byte < 8; ++byte) ++counts[byte][(key >> (8 * byte)) & 0xFF];
  }
  Keyed* from = rows;
  Keyed* to = buffer;
  for (int byte = 0; byte < 8; ++byte) {
    const int shift = 8 * byte;
    if (counts[byte][((rows[0].key ^ flip) >> shift) & 0xFF] == count) continue;
    std::array<size_t, 256> next;
    size_t start = 0;
    for (int digit = 0; digit < 256; ++digit) {
      next[digit] = start;
      start += counts[byte][digit];
    }
    for (size_t i = 0; i < count; ++i) {
      if (check.Row()) return false;
      to[next[((from[i].key ^ flip) >> shift) & 0xFF]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != rows) std::copy(from, from + count, rows);
  return true;
}

}  // namespace

FitRows::FitRows(std::vector<int32_t> sizes, size_t max_rows)
    : sizes_(std::move(sizes)),
      words_(RowWords(sizes_.size())),
      stride_(1 + words_),
      max_rows_(std::min<size_t>(max_rows, UINT32_MAX)) {
  for (int32_t size : sizes_) size_texts_.push_back(std::to_string(size) + ' ');

  // Every item text ends with its only blank, so no item text is a prefix of another: sizes texts
  // compare as the sequences of their item texts, and those compare by rank.
  std::vector<std::string> distinct = size_texts_;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (const auto& text : size_texts_) {
    text_ranks_.push_back(
        static_cast<uint8_t>(1 + (std::lower_bound(distinct.begin(), distinct.end(), text) - distinct.begin())));
  }
}

bool FitRows::Append(int64_t remainder, const ItemSet& items) {
  return AppendRow(static_cast<uint64_t>(remainder), items.data());
}

bool FitRows::Append(const FitRows& more) {
  for (size_t index = 0; index < more.count_; ++index) {
    const uint64_t* found = more.Found(static_cast<uint32_t>(index));
    if (!AppendRow(found[0], found + 1)) return false;
  }
  return true;
}

bool FitRows::AppendRow(uint64_t remainder, const uint64_t* words) {
  if (full()) return false;
  if (count_ % kChunkRows == 0) {
    // Reserved before it joins the chunks, so a failed allocation leaves the rows as they were.
    std::vector<uint64_t> chunk;
    chunk.reserve(kChunkRows * stride_);
    chunks_.push_back(std::move(chunk));
  }
  auto& chunk = chunks_.back();
  chunk.push_back(remainder);
  chunk.insert(chunk.end(), words, words + words_);
  if (!order_.empty()) order_.push_back(static_cast<uint32_t>(count_));
  ++count_;
  return true;
}

const uint64_t* FitRows::Found(uint32_t index) const {
  return chunks_[index / kChunkRows].data() + (index % kChunkRows) * stride_;
}

int64_t FitRows::Remainder(size_t row) const { return static_cast<int64_t>(Found(Index(row))[0]); }

std::string FitRows::SizesText(size_t row) const {
  std::string text;
  ItemCursor items(Found(Index(row)) + 1, words_);
  while (int item = items.Next()) text += size_texts_[item - 1];
  return text;
}

std::vector<int> FitRows::Items(size_t row) const {
  std::vector<int> result;
  ItemCursor items(Found(Index(row)) + 1, words_);
  while (int item = items.Next()) result.push_back(item);
  return result;
}

// The ranks of kKeyRanks items from item position `skip` on, the first in the top bits, 0 after the
// last item.
uint64_t FitRows::SizesKey(const uint64_t* row, int skip) const {
  ItemCursor items(row + 1, words_);
  int item = items.Next();
  for (int i = 0; i < skip && item; ++i) item = items.Next();
  uint64_t key = 0;
  for (int i = 0; i < kKeyRanks; ++i) {
    key = key << kRankBits | (item ? text_ranks_[item - 1] : 0);
    if (item) item = items.Next();
  }
  return key;
}

std::vector<uint32_t> FitRows::SortedOrder(int column, bool descending, const std::function<bool()>& stopped) const {
  // Sorting (key, index) pairs keeps the comparisons in cache. Sizes texts are sorted by the ranks
  // of their first kKeyRanks items, then each run of equal keys whose rows go on by the next ones.
  StopCheck check(stopped);
  // Left unset until written, so that the pages of a large sort are first touched by loops that
  // check `stopped`, not by a fill with zeros that no Cancel could stop.
  const auto keyed = std::make_unique_for_overwrite<Keyed[]>(count_);
  for (size_t row = 0; row < count_; ++row) {
    if (check.Row()) return {};
    const uint32_t index = Index(row);
    const uint64_t* found = Found(index);
    // Remainders get their sign bit flipped so that they order as unsigned keys.
    keyed[row] = {column == 0 ? found[0] ^ (uint64_t{1} << 63) : SizesKey(found, 0), index};
  }
  const auto buffer = std::make_unique_for_overwrite<Keyed[]>(count_);
  auto sort_run = [&](size_t begin, size_t end) {
    return SortByKey(keyed.get() + begin, end - begin, descending, buffer.get(), check);
  };
  if (!sort_run(0, count_)) return {};

  struct Run {
    size_t begin, end;
    int skip;  // items before those the run is sorted by
  };
  std::vector<Run> runs;
  if (column != 0) runs.push_back({0, count_, 0});
  while (!runs.empty()) {
    const Run run = runs.back();
    runs.pop_back();
    for (size_t i = run.begin; i < run.end;) {
      size_t j = i + 1;
      while (j < run.end && keyed[j].key == keyed[i].key) ++j;
      // A key whose last rank is 0 holds the whole text; equal ones are equal texts.
      if (j - i > 1 && (keyed[i].key & ((1u << kRankBits) - 1)) != 0) {
        const int skip = run.skip + kKeyRanks;
        for (size_t k = i; k < j; ++k) {
          if (check.Row()) return {};
          keyed[k].key = SizesKey(Found(keyed[k].index), skip);
        }
        if (!sort_run(i, j)) return {};
        runs.push_back({i, j, skip});
      }
      i = j;
    }
  }
  std::vector<uint32_t> order(count_);
  for (size_t row = 0; row < count_; ++row) order[row] = keyed[row].index;
  return order;
}

size_t FitRows::PeakBytesPerRow(size_t item_count) {
  // While a sort runs, the old order, the new one and the keys with their merge buffer.
  return (1 + RowWords(item_count)) * sizeof(uint64_t) + 2 * sizeof(uint32_t) + 2 * sizeof(Keyed);
}

size_t FitRows::MemoryBytes() const {
  size_t bytes = order_.capacity() * sizeof(uint32_t) + chunks_.capacity() * sizeof(chunks_[0]);
  for (const auto& chunk : chunks_) bytes += chunk.capacity() * sizeof(uint64_t);
  return bytes;
}

}  // namespace kit::fitcalc
