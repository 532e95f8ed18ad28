#pragma once
#include <array>
#include <string>

#include "dupfinder/rows/row_store.hpp"

namespace kit::dup {

// Where the window of a finder kind differs.
struct WindowLayout {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::array<int, kColumnCount> column_widths{};
  std::string panel_text;               // path carrier's text before the first hand-off
  std::string check_duplicate_caption;  // popup item `Checkdublicate1`
  std::string caption;                  // window title and the key a second start finds it by (UTF-8)
};

}  // namespace kit::dup
