#include "fitcalc/fit_search.hpp"

namespace kit::fitcalc {

FitSearch::FitSearch(std::vector<int32_t> sizes, int32_t capacity) : capacity_(capacity) {
  sizes_.push_back(0);
  sizes_.insert(sizes_.end(), sizes.begin(), sizes.end());
  const int n = static_cast<int>(sizes.size());
  if (n == 0 || n > kMaxItems) {
    over_ = true;
    return;
  }
  chosen_.reserve(n);
  remainder_ = capacity_;
  Take(n);
}

void FitSearch::Take(int item) {
  chosen_.push_back(item);
  chosen_set_[(item - 1) / 64] |= uint64_t{1} << ((item - 1) % 64);
  remainder_ -= sizes_[item];
}

void FitSearch::Drop() {
  const int item = chosen_.back();
  chosen_.pop_back();
  chosen_set_[(item - 1) / 64] &= ~(uint64_t{1} << ((item - 1) % 64));
  remainder_ += sizes_[item];
}

void FitSearch::Fill() {
  for (int j = chosen_.back() - 1; j >= 1; --j) {
    if (Wrapped() >= sizes_[j]) Take(j);
  }
}

// Finds the last position p (1-based) where the list does not run k-p+1, ..., 1 to its end, lowers
// the item there by one and cuts the list after it. False when there is no such position.
bool FitSearch::StepBack() {
  const int k = static_cast<int>(chosen_.size());
  int p = k;
  while (p >= 1 && chosen_[p - 1] == k - p + 1) --p;
  if (p == 0) return false;
  while (static_cast<int>(chosen_.size()) > p) Drop();
  const int item = chosen_.back();
  Drop();
  Take(item - 1);
  return true;
}

bool FitSearch::Run(FitRows& rows, uint64_t max_steps) {
  for (; !over_ && max_steps > 0; --max_steps) {
    Fill();
    if (remainder_ >= 0 && remainder_ <= INT32_MAX && !rows.Append(remainder_, chosen_set_)) {
      stopped_full_ = over_ = true;
      break;
    }
    if (!StepBack()) over_ = true;
  }
  return over_;
}

}  // namespace kit::fitcalc
