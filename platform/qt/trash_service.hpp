#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kit {

// Asks whether `file_count` files may go to the trash; `note` is an extra line
// of the caller's (empty when it has none).
using TrashConfirmation = std::function<bool(QWidget* parent, qsizetype file_count, const QString& note)>;
// Shows every file that could not be moved, with the reason, in one report.
using TrashFailureReport = std::function<void(QWidget* parent, const QStringList& failures)>;

struct TrashOutcome {
  bool confirmed = false;
  std::vector<bool> moved;  // per path; all false when not confirmed
};

// The trash service: one confirmation for the whole list, then each file to the
// freedesktop trash (MoveToTrashCan: paths are bytes, any name goes), with progress
// on long lists and one report of failures.
TrashOutcome MoveToTrash(QWidget* parent, const std::vector<std::string>& paths, const QString& note = {});

// Tests put fakes here; an empty function restores the dialogs.
void SetTrashConfirmation(TrashConfirmation confirmation);
void SetTrashFailureReport(TrashFailureReport report);

}  // namespace kit
