#include "dupfinder/session/delete_command.hpp"

#include <memory>
#include <utility>

#include "dupfinder/delete/delete_check.hpp"
#include "dupfinder/delete/delete_plan.hpp"

namespace kit::dup {
namespace {

// The extra lines of Delete's question: what the plan found worth knowing first.
std::string DeleteNote(const DeletePlan& plan) {
  std::string note;
  auto add = [&note](const std::string& line) { note += (note.empty() ? "" : "\n") + line; };
  if (plan.groups_losing_every_copy > 0) {
    add("Групп дубликатов, от которых не останется ни одной копии: " + std::to_string(plan.groups_losing_every_copy) +
        ".");
  }
  if (plan.checked_rows_changed > 0) {
    add("Отмеченных строк, изменившихся после поиска: " + std::to_string(plan.checked_rows_changed) + ".");
  }
  return note;
}

// Why a file stays after the question, as the report shows it.
std::string HoldBackReason(HoldBack why) {
  switch (why) {
    case HoldBack::kKeptCopyChanged: return "сохраняемая копия изменилась после вопроса, файл оставлен на месте";
    case HoldBack::kFolderInItsPlace: return "на месте файла теперь папка, она оставлена на месте";
    case HoldBack::kNone: break;
  }
  return {};
}

}  // namespace

void DeleteCommands::Delete() {
  session_.RunWorkCommand([this](const CommandSteps& steps) {
    steps.OpenBatch();
    auto plan = std::make_shared<DeletePlan>();
    auto kept = std::make_shared<KeptCopies>();
    steps.Work(
        "Сбор файлов",
        [steps, plan, kept] {
          *plan = PlanDelete(steps.Rows(), steps.Kind(), steps.Cursor());
          *kept = CheckKeptCopies(steps.Rows(), steps.Kind(), *plan, steps.WorkProgress());
        },
        [this, steps, plan, kept](std::exception_ptr error) {
          if (error) return steps.EndWithout(error);  // nothing deleted, no row removed
          auto end = [this, steps, plan](const std::vector<bool>& moved, const std::vector<TrashMove>& moves = {}) {
            steps.ChangeList([&](RowStore& rows) {
              DeleteRecord record = TakeDeletedRows(rows, *plan, moved, moves);
              if (record.CanUndo()) undo_ = std::move(record);
            });
            steps.EndWithPass();
          };
          if (kept->cancelled) plan->rows.clear();  // stopped before the question: nothing moves, no row leaves
          if (plan->paths.empty() || kept->cancelled) return end(std::vector<bool>(plan->paths.size(), true));
          const auto hold_back = [steps, plan, kept] {
            std::vector<std::string> reasons;
            for (const HoldBack why : FilesToHoldBack(steps.Rows(), steps.Kind(), *plan, *kept))
              reasons.push_back(HoldBackReason(why));
            return reasons;
          };
          // The move, with its question, ends this command.
          steps.Wait([this, plan, hold_back, end](std::function<void()> resume) {
            const TrashAsk ask{plan->paths, plan->stamps, DeleteNote(*plan), hold_back};
            move_(ask, [plan, end, resume](TrashResult result) {
              if (!result.confirmed) plan->rows.clear();  // declined: no row leaves the list
              result.moved.resize(plan->paths.size(), false);
              end(result.moved, result.moves);
              resume();
            });
          });
        });
  });
}

void DeleteCommands::UndoDelete() {
  session_.RunWorkCommand([this](const CommandSteps& steps) {
    if (!CanUndo()) return;
    steps.OpenBatch();
    // Taken out at once: an undo that comes while this one runs finds nothing to do.
    auto record = std::make_shared<DeleteRecord>(std::exchange(undo_, {}));
    auto results = std::make_shared<std::vector<RestoreResult>>();
    steps.Work(
        "Восстановление", [record, results] { *results = RestoreEntries(*record); },
        [this, steps, record, results](std::exception_ptr error) {
          if (error) {  // nothing known to have come back: the record stays for another try
            if (!undo_.CanUndo()) undo_ = std::move(*record);
            return steps.EndWithout(error);
          }
          steps.ChangeList([&](RowStore& rows) { PutBackRows(rows, record->rows, RowsToPutBack(*record, *results)); });
          // What stayed keeps its place in the trash, where the desktop can still restore it.
          if (std::string text = UndoFailureText(*record, *results); !text.empty()) steps.NoticeAtEnd(std::move(text));
          steps.EndWithPass();
        });
  });
}

}  // namespace kit::dup
