#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kit::hexview {

// The status bar text for a file of `size` bytes, in UTF-8:
//   below 1 KiB   "Размер файла:D Б (0xH)"
//   from 1 KiB    "Размер файла:Q КБ (D Б) (0xH)", and МБ from 1 MiB, ГБ from 1 GiB,
// where Q is the size in that unit with one decimal, rounded half away from zero,
// written with `decimal_separator`.
std::string SizeLine(uint64_t size, std::string_view decimal_separator);

}  // namespace kit::hexview
