#pragma once
#include "dupfinder/ui/window_layout.hpp"

namespace kit::foldertwin {

// The folder finder's window.
inline const dup::WindowLayout kFolderWindow{268,        231, 695, 433, {150, 250, 80, 100, 100}, "", "Check dublicate",
                                             "CRC папки"};

}  // namespace kit::foldertwin
