/*
 * Keeps the direction and shown indicator from before each click, so an unfinished sort can be
 * undone.
 */
#include "fitcalc/list_sort.hpp"

namespace kit::fitcalc {

SortRequest ListSort::Click(int column, const SortIndicator& shown) {
  before_ = state_;
  shown_before_ = shown;
  return state_.Click(column);
}

std::optional<SortIndicator> ListSort::Ended(bool finished) {
  if (finished) return std::nullopt;
  state_ = before_;
  return shown_before_;
}

}  // namespace kit::fitcalc
