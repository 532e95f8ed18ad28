#pragma once
#include <string>
#include <vector>

#include "bench/soak/soak_checks.hpp"

namespace kit::soak {

// Folders of the tree swapped for symbolic links while a command waits to act on them
// (between its question and its work): the link leads out of the tree, to a decoy (a
// folder of the work folder holding the same names with the same bytes, owners, modes
// and attributes; the folder itself waits beside it) or to the very folder, moved out
// of the tree. A command that acts on
// what it was asked about leaves both as they were.
class FolderSwaps {
 public:
  enum class Target { kDecoy, kMoved };
  // `parking`: a folder outside the tree for the decoys and the folders moved.
  FolderSwaps(std::string tree, std::string parking) : tree_(std::move(tree)), parking_(std::move(parking)) {}
  ~FolderSwaps() { Restore(); }

  // Swaps `folder`, a plain folder inside the tree; false when it is none or the swap failed.
  bool Swap(const std::string& folder, Target target);
  bool Any() const { return !swaps_.empty(); }
  // Whether `path` is a swapped folder or lies under one.
  bool Swapped(const std::string& path) const;

  // Each decoy and folder moved or waiting aside holds what it held at the swap: the
  // same entries with the same bytes, inodes and, for a decoy, link counts (a hard link
  // to one from the tree would show there).
  void Check(const std::string& command, CheckLog& log) const;
  // The moved folders back in their links' places, the decoys removed.
  void Restore();

  uint64_t Count(Target target) const { return counts_[static_cast<int>(target)]; }

 private:
  struct Parked {
    std::string folder, parked, aside;  // the link, where it leads, where the folder waits
    Target target;
    std::string listing, aside_listing;  // what `parked` and, for a decoy, `aside` held at the swap
  };
  std::string Listing(const std::string& folder, bool with_link_counts) const;

  const std::string tree_, parking_;
  std::vector<Parked> swaps_;
  unsigned names_ = 0;
  uint64_t counts_[2] = {};
};

}  // namespace kit::soak
