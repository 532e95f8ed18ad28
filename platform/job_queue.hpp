#pragma once
#include <deque>
#include <functional>
#include <utility>

namespace kit {

// The work of one window that waits its turn: items run one at a time in the order they
// came. An owner may hold the queue (a second start's batch that arrives in several
// messages): until the hold ends only its own items run, the rest keep their order and
// wait. The queue knows nothing of threads or an event loop; its user says when it is
// busy and runs what it takes (the finder session synchronously, BackgroundJobs from
// the event loop).
class JobQueue {
 public:
  using Owner = int;
  static constexpr Owner kAnyone = 0;

  // Whether `owner`'s item may run now, given that nothing else runs: nothing waits
  // ahead of it and no other owner holds the queue.
  bool RunsNow(Owner owner) const { return items_.empty() && MayRun(owner); }
  void Push(std::function<void()> item, Owner owner = kAnyone) { items_.emplace_back(owner, std::move(item)); }
  // The first waiting item that may run, taken out of the queue; empty when none may.
  std::function<void()> TakeNext();

  // From now until EndHold only `owner`'s items run.
  void Hold(Owner owner) {
    held_ = true;
    holder_ = owner;
  }
  void EndHold() { held_ = false; }
  bool Held() const { return held_; }

  bool Empty() const { return items_.empty(); }
  // Drops every waiting item (the window closes).
  void Clear() { items_.clear(); }

 private:
  bool MayRun(Owner owner) const { return !held_ || owner == holder_; }

  std::deque<std::pair<Owner, std::function<void()>>> items_;
  bool held_ = false;
  Owner holder_ = kAnyone;
};

}  // namespace kit
