#pragma once
#include <string>
#include <unordered_map>

#include "dupfinder/rows/row_store.hpp"

namespace kit::dup {

// Which rows stand for something already in a trash folder (InTrashFolder): such
// a copy is gone, never the one that stays. Folders are resolved once each, so a
// list of a million rows costs one lookup per folder cell.
class RowsInTrash {
 public:
  RowsInTrash();
  bool Holds(const RowStore& store, const Row& row);

 private:
  std::string home_trash_;                              // resolved, or as written when missing
  std::unordered_map<uint64_t, std::string> resolved_;  // folder cell → folder resolved
};

}  // namespace kit::dup
