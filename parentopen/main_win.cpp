#include <objbase.h>
#include <windows.h>

#include <string>

#include "platform/arguments.hpp"
#include "platform/folder_opener.hpp"
#include "platform/path_parts.hpp"

// Asks the shell to open, for each argument in turn, the folder that holds it. The
// shell's answer is its own business: nothing is reported.
int main(int argc, char** argv) {
  // Some shell extensions behind the "open" verb need COM on the calling thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  for (const std::string& path : kit::ArgumentList(argc, argv)) kit::OpenFolder(kit::DirectoryPart(path));
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}
