/*
 * Runs link replacement of the checked rows as one work command, in at most two passes over the
 * same LinkPlaces. The first pass makes no hard links. When some row needs a hard link, the run
 * was not cancelled and the user allows it, a second pass runs with hard links on the rows still
 * checked. Each pass unchecks the rows it replaced, and Finish reports the merged outcome.
 */
#include "bytetwin/link_command.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include "bytetwin/link_replace.hpp"
#include "bytetwin/link_report.hpp"

namespace kit::bytetwin {
namespace {

constexpr const char* kPhase = "Замена ссылками";

bool NeedsHardLinks(const LinkReplacement& replacement) {
  return std::any_of(replacement.rows.begin(), replacement.rows.end(),
                     [](const LinkResult& result) { return result.status == LinkStatus::kNeedsHardLink; });
}

// The second run's outcome replaces the first's for each row it tried again.
void Merge(LinkReplacement& first, const LinkReplacement& second) {
  // Keyed by row index. Only rows the first pass also has take over the second pass's result: with
  // rows 3, 5 and 8 first and row 5 again, only row 5 changes.
  std::map<size_t, const LinkResult*> again;
  for (const LinkResult& result : second.rows) again[result.row] = &result;
  for (LinkResult& result : first.rows) {
    const auto it = again.find(result.row);
    if (it != again.end()) result = *it->second;
  }
  first.bytes_freed += second.bytes_freed;
}

// The failure report is shown only when its text is not empty.
void Finish(const dup::CommandSteps& steps, const LinkReplacement& replacement, const LinkQuestions& questions) {
  steps.SetPanel(2, FreedText(replacement.bytes_freed));
  const std::string left = LinkFailureText(steps.Rows(), replacement);
  if (!left.empty()) questions.report_left(left);
}

}  // namespace

void ReplaceCheckedWithLinks(dup::FinderSession& session, LinkQuestions questions) {
  session.RunWorkCommand([questions = std::move(questions)](const dup::CommandSteps& steps) {
    // Shared pointers because the work and completion lambdas are copied and run at other times.
    auto first = std::make_shared<LinkReplacement>();
    // Both runs act on the folders as they were when the command began.
    auto places = std::make_shared<LinkPlaces>();
    steps.Work(
        kPhase,
        [steps, first, places] { *first = ReplaceWithLinks(steps.Rows(), false, steps.WorkProgress(), &*places); },
        [steps, first, places, questions](std::exception_ptr error) {
          // A failed first pass reports the error and skips Finish.
          if (error) return steps.Fail(error);
          steps.ChangeChecks([&](dup::RowStore& rows) { UncheckReplaced(rows, *first); });
          // The conditions are checked in order, so the user is asked only when a hard link is
          // needed and the run was not cancelled.
          if (!NeedsHardLinks(*first) || steps.WorkProgress().Cancelled() || !questions.allow_hard_links()) {
            return Finish(steps, *first, questions);
          }
          // The rows shared so far are unchecked now: only those left are tried again.
          auto second = std::make_shared<LinkReplacement>();
          steps.Work(
              kPhase,
              [steps, second, places] {
                *second = ReplaceWithLinks(steps.Rows(), true, steps.WorkProgress(), &*places);
              },
              [steps, first, second, questions](std::exception_ptr error) {
                // Even when the second pass fails, the first pass's outcome is still reported.
                if (error) {
                  steps.Fail(error);
                } else {
                  steps.ChangeChecks([&](dup::RowStore& rows) { UncheckReplaced(rows, *second); });
                  Merge(*first, *second);
                }
                Finish(steps, *first, questions);
              });
        });
  });
}

}  // namespace kit::bytetwin
