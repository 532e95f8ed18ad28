#pragma once
#include <string>
#include <vector>

#include "platform/hand_off_numbers.hpp"

namespace kit::dup {

// One message of a second start: its number and, for a scan, the path as given.
struct HandOffStep {
  uint32_t number = 0;
  std::string text;
};

// What a second start with `arguments` sends, in order: one begin, one scan per
// path, one finish.
inline std::vector<HandOffStep> SecondStartSteps(const std::vector<std::string>& arguments) {
  std::vector<HandOffStep> steps{{kBeginBatchMessage, {}}};
  for (const std::string& path : arguments) steps.push_back({kScanPathMessage, path});
  steps.push_back({kFinishBatchMessage, {}});
  return steps;
}

}  // namespace kit::dup
