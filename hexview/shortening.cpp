/*
 * Formats a Shortening as the user's message, each size given in decimal bytes and in hexadecimal.
 */
#include "hexview/shortening.hpp"

#include "hexview/int_to_base_str.hpp"

namespace kit::hexview {
namespace {

std::string Bytes(uint64_t size) { return std::to_string(size) + " Б (" + Hex(size) + ")"; }

}  // namespace

std::string ShorteningText(const Shortening& shortening) {
  // A file still giving a size beyond its data gets the data-ends-early wording.
  if (shortening.size_unchanged)
    return "Данные файла кончаются раньше его размера: размер " + Bytes(shortening.old_size) + ", данных " +
           Bytes(shortening.new_size) + ".";
  return "Файл стал короче: был " + Bytes(shortening.old_size) + ", теперь " + Bytes(shortening.new_size) + ".";
}

}  // namespace kit::hexview
