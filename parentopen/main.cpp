#include <cstdio>
#include <cstring>
#include <string>

#include "platform/arguments.hpp"
#include "platform/folder_opener.hpp"
#include "platform/path_parts.hpp"

// Opens, for each argument in turn, the folder that holds it. What the file manager
// makes of a folder is its own business; only a missing opener is worth a word.
int main(int argc, char** argv) {
  for (const std::string& path : kit::ArgumentList(argc, argv)) {
    const int error = kit::OpenFolder(kit::DirectoryPart(path, kit::kPosixPaths));
    if (error != 0) std::fprintf(stderr, "parentopen: cannot start xdg-open: %s\n", std::strerror(error));
  }
  return 0;
}
