/*
 * Ordering rules for the list's columns and the sort a column click runs. CompareColumn gives an
 * ascending three-way result for one column. Descending order swaps its arguments rather than
 * negating it, and SortRows runs a stable sort with it, so rows equal on the column keep their
 * prior order in either direction.
 */
#include "dupfinder/rows/sort_rules.hpp"

#include <algorithm>
#include <cstring>

namespace kit::dup {
namespace {

// Only ASCII letters fold; every other byte, including UTF-8 lead and continuation bytes, compares
// as it is.
unsigned char FoldAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// memcmp compares bytes unsigned; on a shared prefix the shorter text goes first, so "ab" precedes
// "abc".
int CompareExact(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  if (const int c = std::memcmp(a.data(), b.data(), common)) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// "README" and "readme" compare equal here, so a stable sort leaves them in the order they had.
int CompareFolded(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int d = FoldAscii(a[i]) - FoldAscii(b[i]);
    if (d) return d;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

template <typename T>
int Three(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Ascending comparison of one column.
int CompareColumn(const TextArena& texts, const Row& a, const Row& b, int column) {
  switch (column) {
    case kNameColumn: return CompareFolded(texts.View(a.name), texts.View(b.name));
    case kFolderColumn: return CompareExact(texts.View(a.folder), texts.View(b.folder));
    // An empty cell is a prefix of every other; eight uppercase hex digits
    // compare as the numbers they stand for.
    case kCrcColumn:
      // Ascending, rows without a CRC sort before rows with one.
      if (a.has_crc != b.has_crc) return a.has_crc ? 1 : -1;
      return a.has_crc ? Three(a.crc, b.crc) : 0;
    case kSizeColumn: return Three(a.size, b.size);
    // Ascending, unmarked rows come before marked ones.
    case kMarkColumn: return Three(a.marked, b.marked);
    default: return 0;
  }
}

}  // namespace

int CompareRows(const TextArena& texts, const Row& a, const Row& b, const SortState& state) {
  return state.SortAscending ? CompareColumn(texts, a, b, state.SortColumn)
                             : CompareColumn(texts, b, a, state.SortColumn);
}

void SortRows(const TextArena& texts, std::vector<Row>& rows, const SortState& state) {
  const int column = state.SortColumn;
  if (state.SortAscending) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row& a, const Row& b) { return CompareColumn(texts, a, b, column) < 0; });
  } else {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row& a, const Row& b) { return CompareColumn(texts, b, a, column) < 0; });
  }
}

// The sort uses the direction as it stood and then flips it, so with the default false the first
// click sorts descending. The direction is shared by all columns.
void ColumnClick(const TextArena& texts, std::vector<Row>& rows, SortState& state, int column) {
  state.SortColumn = column;
  SortRows(texts, rows, state);
  state.SortAscending = !state.SortAscending;
}

}  // namespace kit::dup
