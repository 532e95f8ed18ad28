#include "hexview/size_line.hpp"

#include "hexview/int_to_base_str.hpp"

namespace kit::hexview {
namespace {

// `size` / `unit` with one decimal, rounded half away from zero; `unit` is even.
std::string Quotient(uint64_t size, uint64_t unit, std::string_view decimal_separator) {
  uint64_t whole = size / unit;
  uint64_t tenths = ((size % unit) * 10 + unit / 2) / unit;
  if (tenths == 10) {
    ++whole;
    tenths = 0;
  }
  return std::to_string(whole) + std::string(decimal_separator) + std::to_string(tenths);
}

}  // namespace

std::string SizeLine(uint64_t size, std::string_view decimal_separator) {
  const std::string decimal = std::to_string(size);
  // Built in place: GCC 12 warns of an overlapping copy in the "(" + string form.
  std::string hex = Hex(size);
  hex.insert(hex.begin(), '(');
  hex += ')';
  constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (size < kKiB) return "Размер файла:" + decimal + " Б " + hex;

  uint64_t unit = kGiB;
  const char* unit_name = " ГБ ";
  if (size < kMiB) {
    unit = kKiB;
    unit_name = " КБ ";
  } else if (size < kGiB) {
    unit = kMiB;
    unit_name = " МБ ";
  }
  return "Размер файла:" + Quotient(size, unit, decimal_separator) + unit_name + "(" + decimal + " Б) " + hex;
}

}  // namespace kit::hexview
