/*
 * Disturbs the tree while Delete's question is open, so the checks that follow can see how Delete
 * treats entries changed under it. Make draws every choice from the caller's generator. It may
 * rewrite random files and a copy meant to stay through the mutator, replace a checked file by a
 * folder of the same name, and replace a checked path's folder by a symlink. A link swap either
 * goes through the shared FolderSwaps or is done here and recorded in swapped_. Undo reverses both
 * kinds before the next batch.
 */
#include "bench/soak/question_changes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bench/soak/tree_mutator.hpp"

namespace fs = std::filesystem;

namespace kit::soak {
namespace {

// True only for a path strictly below `tree`. The byte after the prefix must be a slash with at
// least one byte after it, so `tree` itself and "/a/treeX/f" under "/a/tree" do not count.
bool InsideTree(const std::string& path, const std::string& tree) {
  return path.size() > tree.size() + 1 && path.compare(0, tree.size(), tree) == 0 && path[tree.size()] == '/';
}

template <typename Pick>
std::string AnyOf(const std::vector<std::string>& paths, Pick& pick) {
  // Gives an empty string for an empty list, so callers test for empty instead of indexing; `pick`
  // must return a value below its argument.
  return paths.empty() ? std::string() : paths[pick(paths.size())];
}

}  // namespace

void QuestionChanges::Make(const TrashExpectation& asked, RowKind kind, std::mt19937& random) {
  const std::set<std::string>& checked = asked.checked;
  // Uniform over 0..n-1; every call here passes n of at least 1.
  const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
  std::vector<std::string> inside;
  // `checked` may also hold paths outside the tree; only those below it are candidates for the
  // replacement and swap steps.
  for (const std::string& path : checked) {
    if (InsideTree(path, tree_)) inside.push_back(path);
  }
  // pick(3) gives 0, 1 or 2 rewrites, and an empty SomeFile result skips one.
  for (int n = static_cast<int>(pick(3)); n > 0; --n) {
    const std::string file = mutator_.SomeFile();
    if (!file.empty()) mutator_.Overwrite(file, chance(0.5));
  }
  std::error_code error;
  if (chance(0.5)) {
    // A copy meant to stay: for folders, one of its files.
    std::string kept = AnyOf(asked.kept, pick);
    // A kept folder is swapped for one of its direct regular files that is not a link; a folder
    // with none yields an empty name and no rewrite.
    if (kind == RowKind::kFolder && !kept.empty()) {
      std::vector<std::string> files;
      for (const auto& entry : fs::directory_iterator(kept, error)) {
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) files.push_back(entry.path().string());
      }
      kept = AnyOf(files, pick);
    }
    if (!kept.empty()) mutator_.Overwrite(kept, chance(0.5));
  }
  if (chance(0.4)) {
    std::string file = AnyOf(inside, pick);
    if (kind == RowKind::kFolder && !file.empty()) {
      std::vector<std::string> files;
      for (const auto& entry : fs::directory_iterator(file, error)) {
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) files.push_back(entry.path().string());
      }
      file = AnyOf(files, pick);
    }
    struct stat st;
    // lstat confines this to a regular file that is not a link, and the unlink must succeed before
    // the same name can become a folder.
    if (!file.empty() && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(file.c_str()) == 0) {
      mutator_.Touch(file);
      fs::create_directory(file, error);
      std::ofstream(file + "/took its place", std::ios::binary) << "not the file that was asked about";
    }
  }
  if (chance(0.7)) {
    const std::string path = AnyOf(inside, pick);
    // For the file kind the swap applies to the file's parent, so "/t/a/f" gives "/t/a".
    const std::string folder = kind == RowKind::kFolder ? path : path.substr(0, path.rfind('/'));
    // Most often to a decoy beside the tree or to the very folder moved out of it,
    // else to the folder beside the tree or to another folder of the tree.
    const double way = std::uniform_real_distribution<double>(0, 1)(random);
    if (way < 0.8) {
      // Touch happens only when the swap took place; either way this branch returns without trying
      // the link below.
      if (swaps_.Swap(folder, way < 0.4 ? FolderSwaps::Target::kDecoy : FolderSwaps::Target::kMoved))
        mutator_.Touch(folder);
      return;
    }
    // An empty target, a target equal to the folder, or a folder outside the tree or not a real
    // directory all skip the swap.
    const std::string target = chance(0.5) ? outside_ : mutator_.SomeFolder();
    struct stat st;
    if (InsideTree(folder, tree_) && !target.empty() && target != folder && ::lstat(folder.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode)) {
      // names_ counts up across calls, so each moved folder gets a fresh name such as
      // "/t/a.swapped-3".
      const std::string away = folder + ".swapped-" + std::to_string(++names_);
      // The folder moves aside first to free its name for the link; if the link then fails, it is
      // renamed back and nothing is recorded.
      if (::rename(folder.c_str(), away.c_str()) == 0) {
        mutator_.Touch(folder);
        mutator_.Touch(away);
        if (::symlink(target.c_str(), folder.c_str()) == 0) {
          swapped_.emplace_back(folder, away);
        } else {
          ::rename(away.c_str(), folder.c_str());
        }
      }
    }
  }
}

void QuestionChanges::Undo() {
  // Undoes swaps in the reverse of the order they were made, removing each link before its folder
  // returns to the link's name.
  for (auto it = swapped_.rbegin(); it != swapped_.rend(); ++it) {
    ::unlink(it->first.c_str());
    ::rename(it->second.c_str(), it->first.c_str());
  }
  // Clearing means a second Undo leaves these names alone; swaps_.Restore then undoes the swaps
  // made through FolderSwaps.
  swapped_.clear();
  swaps_.Restore();
}

}  // namespace kit::soak
