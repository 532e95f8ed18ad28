/*
 * Runs the shared duplicate finder over ordinary files, with this kind's window setup.
 */
#include "bytetwin/file_kind.hpp"
#include "bytetwin/file_window.hpp"
#include "dupfinder/ui/finder_app.hpp"

int main(int argc, char** argv) {
  const kit::bytetwin::FileKind kind;
  return kit::dup::RunFinder(argc, argv, kind, kit::bytetwin::kFileWindow, kit::bytetwin::PrepareWindow);
}
