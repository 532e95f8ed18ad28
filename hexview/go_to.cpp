/*
 * Turns the text typed into the go-to dialog into an offset and asks the model to show it; a
 * failure returns the kind of failure and the message the user sees.
 */
#include "hexview/go_to.hpp"

#include <cstdint>
#include <optional>

#include "hexview/int_to_base_str.hpp"
#include "hexview/search_pattern.hpp"
#include "hexview/view_model.hpp"

namespace kit::hexview {

GoToOutcome GoTo(ViewModel& model, const std::string& typed) {
  const std::optional<uint64_t> offset = ParseOffset(typed);
  if (!offset)
    return {GoToOutcome::kNoOffset,
            "«" + typed + "» — не смещение. Введите десятичное число или шестнадцатеричное: 0x1F0, $1F0, 1F0h."};
  // A true return means the model showed the offset, so the default outcome, kShown with no
  // message, is returned.
  if (model.GoToOffset(*offset)) return {};
  const uint64_t size = model.file_size();
  // For an empty file, size - 1 would wrap to the largest uint64_t, so it gets its own message; a
  // 496-byte file instead names its last offset as 495 (0x1EF).
  if (size == 0) return {GoToOutcome::kPastEnd, "Смещение " + typed + " лежит за концом файла: файл пуст."};
  return {GoToOutcome::kPastEnd, "Смещение " + typed + " лежит за концом файла: последнее — " +
                                     std::to_string(size - 1) + " (" + Hex(size - 1) + ")."};
}

}  // namespace kit::hexview
