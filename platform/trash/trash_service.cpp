/*
 * Runs the trash service: one question, then each path to the trash in turn, then one report. Ask
 * sizes the per-path outcome and asks on the caller's thread. A TrashRun held by shared_ptr then
 * lives on in both job lambdas: the work lambda moves the paths on a worker thread and counts them
 * into the report. The done lambda adds the untried paths when the job failed, shows the report
 * when not every path went, and hands the outcome to `done`.
 */
#include "platform/trash/trash_service.hpp"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QWidget>
#include <cerrno>
#include <map>
#include <memory>
#include <utility>

namespace kit {
namespace {

// The title of the parent's top-level window, else the application's name.
QString Title(QWidget* parent) { return parent ? parent->window()->windowTitle() : QApplication::applicationName(); }

bool AskUser(QWidget* parent, qsizetype file_count, const QString& note) {
  QString text = QStringLiteral("Переместить в корзину файлов: %1?").arg(file_count);
  if (!note.isEmpty()) text += QStringLiteral("\n\n") + note;
  // No is the default button, so pressing Enter declines.
  return QMessageBox::question(parent, Title(parent), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void ShowFailures(QWidget* parent, const TrashReport& report) {
  QMessageBox box(QMessageBox::Warning, Title(parent), report.Heading(), QMessageBox::Ok, parent);
  box.setDetailedText(report.lines.join(QLatin1Char('\n')));
  box.exec();
}

QString PathText(const std::string& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

// One sentence per nonzero count, joined by line breaks; `moved` shows only beside a cancel, e.g.
// moved 3, cancelled 2, failed 1 gives two lines.
QString TrashReport::Heading() const {
  QStringList parts;
  if (left_by_cancel > 0) {
    parts << QStringLiteral(
                 "Перемещено в корзину файлов: %1. Остальные файлы (%2) остались на месте: перемещение "
                 "отменено.")
                 .arg(moved)
                 .arg(left_by_cancel);
  }
  if (failed > 0) parts << QStringLiteral("Не удалось переместить в корзину файлов: %1.").arg(failed);
  if (left_changed > 0) {
    parts << QStringLiteral("Оставлено на месте файлов, изменившихся после вопроса: %1.").arg(left_changed);
  }
  return parts.join(QLatin1Char('\n'));
}

// EACCES and EPERM share one text; any other code falls back to qt_error_string.
QString TrashErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("нет доступа");
    case EROFS: return QStringLiteral("файловая система доступна только для чтения");
    case ENOTDIR: return QStringLiteral("часть пути не является папкой");
    case ENOSPC: return QStringLiteral("нет места на диске");
    case ENOENT: return QStringLiteral("файл не найден");
    default: return qt_error_string(error);
  }
}

TrashDialogs DesktopTrashDialogs() { return {AskUser, ShowFailures}; }

namespace {

// The moves of a confirmed request, each file in turn, told into `outcome` and
// `report`; `tried` counts the files looked at. Runs on any thread.
struct TrashRun {
  explicit TrashRun(TrashRequest asked) : request(std::move(asked)) {}

  TrashRequest request;
  std::vector<QString> held;  // per path: why it stays after all, or empty
  TrashOutcome outcome;
  TrashReport report;
  size_t tried = 0;

  void MoveEach(const std::function<bool()>& cancelled, const std::function<void(size_t done)>& progress) {
    const std::vector<std::string>& paths = request.paths;
    // Moving one name of a file sets its change time anew: its other names expect that one.
    std::map<std::pair<uint64_t, uint64_t>, int64_t> renamed;
    // `tried` follows each step, so a job failure midway knows which paths were never looked at.
    // After Cancel the loop goes on only to count each remaining path as left_by_cancel.
    for (size_t i = 0; i < paths.size(); ++i, tried = i) {
      if (cancelled()) {
        ++report.left_by_cancel;
        continue;
      }
      // `held` may be shorter than `paths`; a missing or empty entry means the path moves.
      if (i < held.size() && !held[i].isEmpty()) {
        ++report.left_changed;
        report.lines << QStringLiteral("%1: %2").arg(PathText(paths[i]), held[i]);
        continue;
      }
      // A copy, so changed_ns can be adjusted without touching the request's stamps.
      std::optional<EntryStamp> expected = i < request.stamps.size() ? request.stamps[i] : std::nullopt;
      if (expected) {
        const auto earlier = renamed.find({expected->device, expected->inode});
        if (earlier != renamed.end()) expected->changed_ns = earlier->second;
      }
      const TrashMove move = MoveToTrashCan(paths[i], expected ? &*expected : nullptr);
      if (move.error == 0) {
        if (expected) renamed[{expected->device, expected->inode}] = move.changed_ns;
        outcome.moved[i] = true;
        outcome.moves[i] = move;
        ++report.moved;
      } else if (move.changed) {
        ++report.left_changed;
        report.lines << QStringLiteral("%1: изменился после вопроса, оставлен на месте").arg(PathText(paths[i]));
      } else {
        ++report.failed;
        report.lines << QStringLiteral("%1: %2").arg(PathText(paths[i]), TrashErrorText(move.error));
      }
      // Progress goes out at i = 0, 16, 32 and so on, giving the index of the current file, not a
      // count of finished ones.
      if (i % 16 == 0) progress(i);
    }
    // Set to the full count so the done lambda adds no untried paths after a full pass.
    tried = paths.size();
  }
};

// Asks the question and, when the user agrees, what to hold back; false when declined.
bool Ask(QWidget* parent, TrashRun& run, const TrashDialogs& dialogs) {
  // Sized before asking, so a declined request still hands back one false and one empty move per
  // path.
  run.outcome.moved.assign(run.request.paths.size(), false);
  run.outcome.moves.assign(run.request.paths.size(), {});
  run.outcome.confirmed = dialogs.confirm(parent, static_cast<qsizetype>(run.request.paths.size()), run.request.note);
  if (!run.outcome.confirmed) return false;
  if (run.request.hold_back) run.held = run.request.hold_back();
  return true;
}

void Report(QWidget* parent, const TrashRun& run, const TrashDialogs& dialogs) {
  // A declined request never gets here; a run where every path moved shows nothing.
  if (run.report.moved < static_cast<qsizetype>(run.request.paths.size())) dialogs.report_failures(parent, run.report);
}

}  // namespace

void MoveToTrashAsJob(QWidget* parent, BackgroundJobs& jobs, const TrashRequest& request, const TrashDialogs& dialogs,
                      std::function<void(const TrashOutcome&)> done) {
  // The request is copied into the run, so the caller's request need not outlive the job.
  auto run = std::make_shared<TrashRun>(request);
  if (!Ask(parent, *run, dialogs)) {
    done(run->outcome);
    return;
  }
  const uint64_t total = run->request.paths.size();
  jobs.Start({
      .work =
          [run, total](JobProgress& control) {
            run->MoveEach([&control] { return control.Cancelled(); },
                          [&control, total](size_t moved) { control.SetProgress(moved, total); });
          },
      .done =
          [run, parent, dialogs, done = std::move(done)](const JobOutcome& end) {
            // The files from `tried` on count as failed, each with the job's message as its
            // reason.
            if (end.kind == JobOutcome::kFailed) {  // the files not tried stay, with the reason
              for (size_t i = run->tried; i < run->request.paths.size(); ++i) {
                ++run->report.failed;
                run->report.lines << QStringLiteral("%1: %2").arg(PathText(run->request.paths[i]),
                                                                  QString::fromStdString(end.message));
              }
            }
            // The report is shown before `done` runs.
            Report(parent, *run, dialogs);
            done(run->outcome);
          },
      .describe = [](const JobProgress&) { return QStringLiteral("Перемещение в корзину…"); },
  });
}

}  // namespace kit
