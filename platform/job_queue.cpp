/*
 * Takes out the first item whose owner may run under the current hold. Items held back keep their
 * place, while later runnable items pass them.
 */
#include "platform/job_queue.hpp"

#include <algorithm>

namespace kit {

std::function<void()> JobQueue::TakeNext() {
  const auto next = std::find_if(items_.begin(), items_.end(), [this](const auto& item) { return MayRun(item.first); });
  if (next == items_.end()) return {};
  std::function<void()> item = std::move(next->second);
  items_.erase(next);
  return item;
}

}  // namespace kit
