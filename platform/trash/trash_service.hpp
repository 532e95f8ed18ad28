#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/background_job.hpp"
#include "platform/trash/trash_can.hpp"

class QWidget;

namespace kit {

// What a run of the trash service tells afterwards, when not every file went.
struct TrashReport {
  qsizetype moved = 0;           // files that went
  qsizetype failed = 0;          // files the system refused
  qsizetype left_changed = 0;    // files that changed since the question, left where they are
  qsizetype left_by_cancel = 0;  // files not tried once Cancel was pressed
  QStringList lines;             // one per file that did not go: its path and why
  QString Heading() const;
};

// The dialogs the trash service asks; tests replace them with fakes.
struct TrashDialogs {
  // Asks whether `file_count` files may go to the trash; `note` is an extra line
  // of the caller's (empty when it has none).
  std::function<bool(QWidget* parent, qsizetype file_count, const QString& note)> confirm;
  // Shows every file that did not go, with the reason, in one report.
  std::function<void(QWidget* parent, const TrashReport& report)> report_failures;
};

// The desktop's message boxes.
TrashDialogs DesktopTrashDialogs();

struct TrashOutcome {
  bool confirmed = false;
  std::vector<bool> moved;       // per path; all false when not confirmed
  std::vector<TrashMove> moves;  // per path: where a moved one went (to put it back later)
};

// What to move, and what each entry must still be when it moves.
struct TrashRequest {
  std::vector<std::string> paths;
  std::vector<std::optional<EntryStamp>> stamps;  // per path; none (or empty): no check
  QString note;
  // Runs once the user said yes, before anything moves: per path, empty to move it,
  // else why it stays where it is after all (shown in the report). May be empty.
  std::function<std::vector<QString>()> hold_back;
};

// The trash service: one confirmation for the whole list, then each file to the
// freedesktop trash (MoveToTrashCan: paths are bytes, any name goes), and one
// report of what did not go. The moves are a job of the window's runner (its
// progress and Cancel): the question on the caller's thread, then the moves on a
// worker thread, then the report and `done` back on the window's thread (at once
// when the user declined). Call it inside a task or a job's `done` of `jobs`.
void MoveToTrashAsJob(QWidget* parent, BackgroundJobs& jobs, const TrashRequest& request, const TrashDialogs& dialogs,
                      std::function<void(const TrashOutcome&)> done);

// The reason shown for a file the system would not move: the kit's own words for
// the common errors, the system's text for the rest.
QString TrashErrorText(int error);

}  // namespace kit
