#include "platform/job_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kit {
namespace {

constexpr JobQueue::Owner kHandOff = 1;

// Runs what may run, one item after the other, as the finder session does once its
// running job has ended.
void Drain(JobQueue& queue) {
  while (const auto item = queue.TakeNext()) item();
}

// While an owner holds the queue, its items go ahead of the others, which run in their
// order once the hold ends (a second start's batch between a drop and a command).
TEST(JobQueue, AHoldLetsOnlyItsOwnersItemsThroughAndTheRestKeepTheirOrder) {
  JobQueue queue;
  std::vector<std::string> log;
  queue.Hold(kHandOff);
  queue.Push([&] { log.push_back("drop"); });
  queue.Push([&] { log.push_back("check"); });
  queue.Push([&] { log.push_back("path"); }, kHandOff);
  queue.Push(
      [&] {
        log.push_back("finish");
        queue.EndHold();
      },
      kHandOff);
  Drain(queue);
  EXPECT_EQ(log, (std::vector<std::string>{"path", "finish", "drop", "check"}));
  EXPECT_TRUE(queue.Empty());
  EXPECT_FALSE(queue.Held());
}

// Items of others wait while held, even with none of the holder's queued; so does the
// holder's own item when something waits ahead of it (the order of arrival stays).
TEST(JobQueue, RunsNowOnlyWhenNothingWaitsAndNoOtherOwnerHolds) {
  struct Case {
    const char* name;
    bool held;
    JobQueue::Owner holder;
    bool something_waits;
    JobQueue::Owner asking;
    bool runs;
  };
  const Case cases[] = {
      {"free", false, JobQueue::kAnyone, false, kHandOff, true},
      {"held by the asker", true, kHandOff, false, kHandOff, true},
      {"held by another", true, kHandOff, false, JobQueue::kAnyone, false},
      {"a batch of anyone holds off hand-offs", true, JobQueue::kAnyone, false, kHandOff, false},
      {"something waits ahead", false, JobQueue::kAnyone, true, JobQueue::kAnyone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobQueue queue;
    if (c.held) queue.Hold(c.holder);
    if (c.something_waits) queue.Push([] {});
    EXPECT_EQ(queue.RunsNow(c.asking), c.runs);
  }
}

TEST(JobQueue, WhatIsHeldOffStaysQueuedUntilTheHoldEndsAndClearDropsIt) {
  JobQueue queue;
  int ran = 0;
  queue.Hold(kHandOff);
  queue.Push([&] { ++ran; });
  EXPECT_FALSE(queue.TakeNext());
  EXPECT_FALSE(queue.Empty());
  queue.EndHold();
  Drain(queue);
  EXPECT_EQ(ran, 1);

  queue.Push([&] { ++ran; });
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
  EXPECT_FALSE(queue.TakeNext());
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace kit
