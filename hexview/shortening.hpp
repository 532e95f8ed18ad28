#pragma once
#include <cstdint>
#include <string>

namespace kit::hexview {

// The view's file turned out to hold fewer bytes than the view's size: it was cut while
// shown, or its data end before the size it gives (files of /sys).
struct Shortening {
  uint64_t old_size = 0;
  uint64_t new_size = 0;
  bool size_unchanged = false;  // the file still gives a size beyond its data
};

// What the user is told of it, in UTF-8:
//   "Файл стал короче: был 8192 Б (0x2000), теперь 4096 Б (0x1000)."
//   "Данные файла кончаются раньше его размера: размер 4096 Б (0x1000), данных 23 Б (0x17)."
std::string ShorteningText(const Shortening& shortening);

}  // namespace kit::hexview
