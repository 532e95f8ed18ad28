#pragma once
#include <string>

#include "dupfinder/scan/finder_kind.hpp"

namespace kit::bytetwin {

// Appends a row for every file at or below the open folder `fd` (whose path in
// normal form is `path`; the walk closes `fd`), in the order of a depth-first
// walk that takes each folder's entries as the file system lists them: a
// subfolder's rows stand where its entry was met. Folders are listed on
// `threads` workers at once (dup::WalkFolders); the rows are the same whatever
// their number. Paths past the platform's limit are passed over; FIFOs, sockets
// and devices get no row. Cancel keeps the rows of the folders done.
void ListFilesBelow(int fd, const std::string& path, dup::RowStore& rows, kit::JobProgress& progress, unsigned threads);

}  // namespace kit::bytetwin
