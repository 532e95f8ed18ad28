/*
 * Turns each keep rule into a session command. The folder and path-length rules change the checks
 * at once as check commands. The oldest and newest rules first read each row's modification time
 * as work on a worker, then apply KeepByTime to the rows once that work has ended.
 */
#include "dupfinder/session/keep_command.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kit::dup {
namespace {

void KeepByAge(FinderSession& session, KeepAge age, ModTimeReader read) {
  session.RunWorkCommand([age, read = std::move(read)](const CommandSteps& steps) {
    // Shared between the worker step, which fills it, and the completion step, which reads it, so
    // the times outlive both lambdas.
    auto times = std::make_shared<std::vector<std::optional<ModTime>>>();
    steps.Work(
        "Чтение дат изменения",
        [steps, times, read] {
          ScanCursor cursor = steps.Cursor();  // the scan's cursor stays where it is
          *times = ReadRowTimes(steps.Rows(), steps.Kind(), cursor, read,
                                [steps] { return steps.WorkProgress().Cancelled(); });
        },
        [steps, age, times](std::exception_ptr error) {
          // A read failure is reported through Fail and leaves the checks as they were.
          if (error) return steps.Fail(error);
          if (steps.WorkProgress().Cancelled()) return;  // partly read times would choose on a guess
          steps.ChangeChecks([&](RowStore& rows) { KeepByTime(rows, age, *times); });
        });
  });
}

}  // namespace

void RunKeepRule(FinderSession& session, KeepRule rule, ModTimeReader read) {
  switch (rule) {
    case KeepRule::kInSelectedFolder: return session.RunCheckCommand(KeepInFoldersOf);
    case KeepRule::kOldest: return KeepByAge(session, KeepAge::kOldest, std::move(read));
    case KeepRule::kNewest: return KeepByAge(session, KeepAge::kNewest, std::move(read));
    case KeepRule::kShortestPath:
      return session.RunCheckCommand([](RowStore& rows, const Selection&) { KeepShortestPath(rows); });
  }
}

}  // namespace kit::dup
