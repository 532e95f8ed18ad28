/*
 * Answers, row by row, whether a row's path lies in a trash folder, caching the resolved form of
 * each folder slice.
 */
#include "dupfinder/rows/rows_in_trash.hpp"

#include "dupfinder/scan/folder_listing.hpp"
#include "platform/trash/trash_folder.hpp"

namespace kit::dup {

RowsInTrash::RowsInTrash() : home_trash_(HomeTrashFolder()) {
  if (std::string real = ResolvedPath(home_trash_); !real.empty()) home_trash_ = std::move(real);
}

bool RowsInTrash::Holds(const RowStore& store, const Row& row) {
  // The key packs the 44-bit offset and 20-bit length into one 64-bit value, so rows sharing one
  // folder slice share one entry.
  auto [at, added] = resolved_.try_emplace(uint64_t{row.folder.offset} << 20 | row.folder.length);
  if (added) {
    const std::string folder(store.Folder(row));
    at->second = ResolvedPath(folder);
    if (at->second.empty()) at->second = folder;  // gone: the text is all there is
  }
  return InTrashFolder(JoinPath(at->second, std::string(store.Name(row))), home_trash_);
}

}  // namespace kit::dup
