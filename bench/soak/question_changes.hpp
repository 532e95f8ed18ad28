#pragma once
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/soak/folder_swaps.hpp"
#include "bench/soak/soak_checks.hpp"

namespace kit::soak {

class TreeMutator;

// What changes on disk while Delete's question is open, with the mutator stopped:
// files rewritten in place with as many other bytes (often a copy meant to stay), a
// checked file (for folders, a file in a checked folder) replaced by a folder
// holding another file, and the folder of a checked path swapped for a link (through
// `swaps`: to a decoy or to the folder itself moved out of the tree; or to another
// folder of the tree or to the folder beside it).
class QuestionChanges {
 public:
  QuestionChanges(TreeMutator& mutator, FolderSwaps& swaps, std::string tree, std::string outside)
      : mutator_(mutator), swaps_(swaps), tree_(std::move(tree)), outside_(std::move(outside)) {}
  void Make(const TrashExpectation& asked, RowKind kind, std::mt19937& random);
  // Puts each swapped folder back in its link's place (those of `swaps` too), so that
  // the next batch lists nothing beside the tree.
  void Undo();

 private:
  TreeMutator& mutator_;
  FolderSwaps& swaps_;
  const std::string tree_, outside_;
  std::vector<std::pair<std::string, std::string>> swapped_;  // the link, where its folder went
  unsigned names_ = 0;
};

}  // namespace kit::soak
