/*
 * Starts the folder finder by handing one FolderKind and the folder window layout to RunFinder.
 */
#include "dupfinder/ui/finder_app.hpp"
#include "foldertwin/folder_kind.hpp"
#include "foldertwin/folder_window.hpp"

int main(int argc, char** argv) {
  const kit::foldertwin::FolderKind kind;
  return kit::dup::RunFinder(argc, argv, kind, kit::foldertwin::kFolderWindow);
}
