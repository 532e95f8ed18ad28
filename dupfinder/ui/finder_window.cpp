/*
 * The main window of a finder. It builds the list view, the status panels and the menus, and
 * passes every command, drop and hand-off to a FinderSession and its delete command. The session
 * reaches back through the SessionView that MakeView returns: work runs as background jobs through
 * RunWork, row changes go through the RowModel, and selection and panels map onto widgets. Error
 * and notice boxes are posted to run after the current job ends. The desktop dialogs sit in
 * `dialogs_` and are reached only through it.
 */
#include "dupfinder/ui/finder_window.hpp"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "dupfinder/session/keep_command.hpp"
#include "dupfinder/session/list_save_command.hpp"
#include "dupfinder/ui/progress_text.hpp"
#include "dupfinder/ui/row_model.hpp"
#include "platform/error_text.hpp"
#include "platform/qt/dropped_paths.hpp"
#include "platform/qt/single_instance.hpp"

namespace kit::dup {
namespace {

// The desktop's dialogs for the commands that ask beyond errors and the trash.
QString ChooseListFile(QWidget* parent) {
  // A save dialog limited to CSV tables.
  QFileDialog dialog(parent, QString::fromUtf8("Сохранить список"), QString(),
                     QString::fromUtf8("Таблицы CSV (*.csv)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without a suffix gets ".csv" added.
  dialog.setDefaultSuffix("csv");
  // An empty string means the user cancelled, and SaveList1Click stops on it.
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

bool AskYesNo(QWidget* parent, const QString& question) {
  // The question box takes its title from the asking window.
  return QMessageBox::question(parent, parent->windowTitle(), question) == QMessageBox::Yes;
}

void ShowMessage(QWidget* parent, const QString& message) {
  QMessageBox::information(parent, parent->windowTitle(), message);
}

}  // namespace

// `dialogs_` gathers the boxes in order: errors as a critical box, the desktop trash dialogs, the
// list file chooser, the yes/no question, plain notices, and a warning box for multi-line
// failures.
TForm1::TForm1(const FinderKind& kind, const WindowLayout& layout, QWidget* parent)
    : QMainWindow(parent),
      kind_(kind),
      dialogs_{[](QWidget* window, const QString& message) {
                 QMessageBox::critical(window, window->windowTitle(), message);
               },
               DesktopTrashDialogs(),
               ChooseListFile,
               AskYesNo,
               ShowMessage,
               [](QWidget* window, const QString& message) {
                 // The first line heads the message; the entries it names go below.
                 const qsizetype end = message.indexOf(QLatin1Char('\n'));
                 // When the message has no newline, `end` is -1, so left(-1) gives the whole text
                 // and no details are set. For "Не удалось…: 2\n\nb: …\nc: …", the first line is
                 // the heading, and trimmed() drops the blank line that starts the details.
                 QMessageBox box(QMessageBox::Warning, window->windowTitle(), message.left(end), QMessageBox::Ok,
                                 window);
                 if (end >= 0) box.setDetailedText(message.mid(end + 1).trimmed());
                 box.exec();
               }},
      session_(kind, MakeView()),
      deletes_(session_,
               [this](const TrashAsk& ask, std::function<void(TrashResult)> done) { MoveDeletedToTrash(ask, done); }),
      jobs_(*this) {
  BuildWindow(layout);
  // The model's lock follows the jobs' WorkRunning signal.
  connect(&jobs_, &BackgroundJobs::WorkRunning, model_, &RowModel::SetLocked);
  // Each time the session becomes idle, Undo's enabled state is read again from the delete
  // command.
  connect(this, &TForm1::BecameIdle, this, &TForm1::UpdateUndo);
}

TForm1::~TForm1() = default;

SessionView TForm1::MakeView() {
  return {
      .run_work =
          [this](const std::string& phase, std::function<void()> work, std::function<void(std::exception_ptr)> done) {
            // Every phase of session work becomes one background job.
            RunWork(phase, std::move(work), std::move(done));
          },
      .change_rows = [this](RowsChange change, size_t added,
                            const std::function<void()>& apply) { model_->Change(change, added, apply); },
      .selection = [this] { return ListSelection(); },
      .select = [this](const Selection& rows) { SelectRows(rows); },
      .set_panel = [this](int panel, const std::string& text) { SetPanel(panel, text); },
      .set_path_carrier = [this](const std::string& text) { Panel1->setText(QString::fromUtf8(text)); },
      // The message box comes once the job has ended, not inside it: a second start's
      // messages then run while the box is open, instead of the second start waiting
      // until the user has closed it.
      .show_error =
          [this](const std::exception_ptr& error) { QTimer::singleShot(0, this, [this, error] { Report(error); }); },
      .became_idle = [this] { emit BecameIdle(); },
      .show_notice = [this](const std::string& text) { ShowNotice(text); },
  };
}

// Lays out the window from `layout`: the font, position and size, the list with its columns, three
// status panels, the menu bar and the list's context menu. Object names are set on each widget and
// action.
void TForm1::BuildWindow(const WindowLayout& layout) {
  setObjectName("Form1");
  setWindowTitle(QString::fromStdString(layout.caption));
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);
  move(layout.left, layout.top);
  resize(layout.width, layout.height);
  setAcceptDrops(true);

  auto* central = new QWidget(this);
  auto* box = new QVBoxLayout(central);
  box->setContentsMargins(0, 0, 0, 0);
  // The path carrier, never seen: a window of its own that is never shown. A hidden child
  // would still be in the window's accessible tree, where screen readers find it as a
  // label (a nameless one while it carries nothing).
  Panel1 = new QLabel(QString::fromStdString(layout.panel_text), central, Qt::Window);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(160, 64, 185, 41);
  Panel1->hide();

  // The model shows the session's rows. A check toggled in the list goes to the session, which
  // decides the result.
  model_ = new RowModel(
      session_.Rows(), [this](size_t row, bool checked) { return session_.SetChecked(row, checked); }, this);
  ListView1 = new QTableView(central);
  ListView1->setObjectName("ListView1");
  // What a screen reader calls the list, which has no label beside it.
  ListView1->setAccessibleName(QString::fromUtf8("Результаты поиска"));
  ListView1->setModel(model_);
  ListView1->setShowGrid(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setWordWrap(false);
  // The view itself never sorts. A header click asks the session to sort instead, so the row order
  // the session knows stays the one shown.
  ListView1->setSortingEnabled(false);
  ListView1->verticalHeader()->hide();
  ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Every row has a fixed height of one text line plus 4 pixels.
  ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
  ListView1->horizontalHeader()->setSectionsClickable(true);
  ListView1->horizontalHeader()->setHighlightSections(false);
  ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // `layout.column_widths` must hold at least kColumnCount entries.
  for (int column = 0; column < kColumnCount; ++column) {
    ListView1->setColumnWidth(column, layout.column_widths[column]);
  }
  QPalette palette = ListView1->palette();
  palette.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0));  // cream
  ListView1->setPalette(palette);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { ListView1ColumnClick(column); });
  box->addWidget(ListView1);
  setCentralWidget(central);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  // The first two panels have fixed widths of 150. The third is at least 50 wide and stretches
  // over the rest of the bar.
  const int widths[3] = {150, 150, 50};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(StatusBar1);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (i < 2) {
      StatusPanels[i]->setFixedWidth(widths[i]);
      StatusBar1->addWidget(StatusPanels[i]);
    } else {
      StatusPanels[i]->setMinimumWidth(widths[i]);  // the last panel takes the rest
      StatusBar1->addWidget(StatusPanels[i], 1);
    }
  }
  setStatusBar(StatusBar1);

  QMenuBar* MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  AddAction(MainMenu1, "Clear1", "Clear", &TForm1::Clear1Click);
  AddAction(MainMenu1, "Delete1", "Delete", &TForm1::Delete1Click);
  // Undo stays disabled until UpdateUndo finds something to undo after the session goes idle.
  undo_ = AddAction(MainMenu1, "Undo1", "Отменить удаление", &TForm1::Undo1Click);
  undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  undo_->setEnabled(false);
  AddAction(MainMenu1, "OnlyDup", "Оставить только дубликаты", &TForm1::OnlyDupClick);
  AddAction(MainMenu1, "SaveList1", "Сохранить список...", &TForm1::SaveList1Click);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // The caption comes from the layout, so each kind names this command its own way.
  AddAction(PopupMenu1, "Checkdublicate1", layout.check_duplicate_caption.c_str(), &TForm1::Checkdublicate1Click);
  QMenu* KeepExcept1 = PopupMenu1->addMenu(QString::fromUtf8("Отметить копии, кроме"));
  KeepExcept1->setObjectName("KeepExcept1");
  KeepExcept1->menuAction()->setObjectName("KeepExceptItem1");
  AddAction(KeepExcept1, "KeepInFolder1", "в папке выделенной строки", &TForm1::KeepInFolder1Click);
  AddAction(KeepExcept1, "KeepOldest1", "самой старой", &TForm1::KeepOldest1Click);
  AddAction(KeepExcept1, "KeepNewest1", "самой новой", &TForm1::KeepNewest1Click);
  AddAction(KeepExcept1, "KeepShortest1", "с самым коротким путём", &TForm1::KeepShortest1Click);
  AddAction(PopupMenu1, "Invert1", "Invert", &TForm1::Invert1Click);
  PopupMenu1->addSeparator()->setObjectName("N2");
  AddAction(PopupMenu1, "Checkall1", "Check all", &TForm1::Checkall1Click);
  AddAction(PopupMenu1, "Uncheckall1", "Uncheck all", &TForm1::Uncheckall1Click);
  PopupMenu1->addSeparator()->setObjectName("N3");
  AddAction(PopupMenu1, "Checkselected1", "Check selected", &TForm1::Checkselected1Click);
  AddAction(PopupMenu1, "Uncheckselected1", "Uncheck selected", &TForm1::Uncheckselected1Click);
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });
}

// Makes an action owned by `menu`, connects its trigger to `command` on this window and returns
// it, so Undo's can be kept.
QAction* TForm1::AddAction(QWidget* menu, const char* name, const char* caption, void (TForm1::*command)()) {
  auto* action = new QAction(QString::fromUtf8(caption), menu);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, command);
  menu->addAction(action);
  return action;
}

// --- Work on a worker thread ------------------------------------------------

void TForm1::RunWork(const std::string& phase, std::function<void()> work,
                     std::function<void(std::exception_ptr)> done) {
  // Each job reports and cancels through the session's batch progress, held by reference, not
  // through the job's own control.
  JobProgress& progress = session_.BatchProgress();
  jobs_.Start({
      .work =
          [&progress, work = std::move(work)](JobProgress& control) {
            // The job's own control is only cancelled when the window closes. That cancel is
            // passed on to the session's progress before the work starts.
            if (control.Cancelled()) progress.Cancel();  // the window is closing
            work();
          },
      .done =
          [done = std::move(done)](const JobOutcome& outcome) {
            // Any outcome other than kFailed ends the session work without an error.
            if (outcome.kind != JobOutcome::kFailed) return done(nullptr);
            // A failed outcome without an exception is reported as bad_alloc, which Report shows
            // as "Out of memory".
            done(outcome.error ? outcome.error : std::make_exception_ptr(std::bad_alloc()));
          },
      .describe = [this, &progress, phase = QString::fromUtf8(phase)](
                      const JobProgress&) { return ProgressText(phase, progress, fontMetrics()); },
      .on_cancel = [&progress] { progress.Cancel(); },
  });
}

void TForm1::Report(const std::exception_ptr& error) {
  try {
    // Rethrowing sorts the error by type. bad_alloc gets a fixed text, and any other
    // std::exception shows its what().
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    dialogs_.show_error(this, QString::fromUtf8(ErrorBoxText("Out of memory").c_str()));
  } catch (const std::exception& e) {
    dialogs_.show_error(this, QString::fromUtf8(ErrorBoxText(e.what()).c_str()));
  }
}

void TForm1::MoveDeletedToTrash(const TrashAsk& ask, const std::function<void(TrashResult)>& done) {
  // The reasons are converted only when the trash request calls for them, each time by calling
  // ask.hold_back() anew.
  const auto hold_back = [&ask] {
    std::vector<QString> reasons;
    for (const std::string& reason : ask.hold_back()) reasons.push_back(QString::fromUtf8(reason));
    return reasons;
  };
  const TrashRequest request{ask.paths, ask.stamps, QString::fromUtf8(ask.note), hold_back};
  // The move runs as a job with the desktop trash dialogs. Its outcome is turned back into the
  // session's TrashResult.
  MoveToTrashAsJob(this, jobs_, request, dialogs_.trash, [done](const TrashOutcome& outcome) {
    done({outcome.confirmed, outcome.moved, outcome.moves});
  });
}

// --- Ways in: start-up, hand-off, drop ---------------------------------------

void TForm1::FormCreate(const std::vector<std::string>& arguments) { session_.StartUp(arguments); }

void TForm1::DropPaths(const std::vector<std::string>& paths) { session_.Drop(paths); }

void TForm1::HandOff(const HandOffMessage& message, std::function<void()> done) {
  // The session takes the message's number and text and calls `done` once it has handled them.
  session_.HandOff(message.number, message.text.toStdString(), std::move(done));
}

void TForm1::HandOffEnded() { session_.HandOffEnded(); }

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted, so the drop gets paths to read.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  // Paths are read before accepting, then go to the session like any drop.
  const std::vector<std::string> paths = DroppedPaths(*event->mimeData());
  event->acceptProposedAction();
  DropPaths(paths);
}

// --- Commands ----------------------------------------------------------------

void TForm1::Clear1Click() { session_.Clear(); }
void TForm1::Delete1Click() { deletes_.Delete(); }
void TForm1::OnlyDupClick() { session_.KeepOnlyDuplicates(); }
void TForm1::Checkdublicate1Click() { session_.CheckDuplicates(); }
void TForm1::Invert1Click() { session_.InvertChecks(); }
void TForm1::Checkall1Click() { session_.CheckAll(); }
void TForm1::Uncheckall1Click() { session_.UncheckAll(); }
void TForm1::Checkselected1Click() { session_.CheckSelected(); }
void TForm1::Uncheckselected1Click() { session_.UncheckSelected(); }
// Sorting is the session's, by the clicked column.
void TForm1::ListView1ColumnClick(int column) { session_.SortByColumn(column); }
// The four keep rules run the same command, differing only in which copy of each group stays
// unchecked.
void TForm1::KeepInFolder1Click() { RunKeepRule(session_, KeepRule::kInSelectedFolder); }
void TForm1::KeepOldest1Click() { RunKeepRule(session_, KeepRule::kOldest); }
void TForm1::KeepNewest1Click() { RunKeepRule(session_, KeepRule::kNewest); }
void TForm1::KeepShortest1Click() { RunKeepRule(session_, KeepRule::kShortestPath); }

void TForm1::SaveList1Click() {
  const QString chosen = dialogs_.choose_list_file(this);
  // An empty name means the dialog was cancelled.
  if (chosen.isEmpty()) return;
  std::vector<CsvColumn> columns;
  for (int column = 0; column < kColumnCount; ++column) {
    // Captions are read from the model's header, so the CSV's header matches what the list shows,
    // in column order.
    const QString caption = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    columns.push_back({column, caption.toStdString()});
  }
  // encodeName turns the chosen name into the file system's encoding before the session saves to
  // it.
  SaveList(session_, QFile::encodeName(chosen).toStdString(), std::move(columns));
}

void TForm1::Undo1Click() { deletes_.UndoDelete(); }

// Called on each BecameIdle signal.
void TForm1::UpdateUndo() { undo_->setEnabled(deletes_.CanUndo()); }

// --- The list's selection ----------------------------------------------------

Selection TForm1::ListSelection() const {
  Selection rows;
  // Ranges can overlap, so rows are sorted and repeats dropped. For ranges 3–4 and 1–1, with 4
  // also listed twice, the result is {1, 3, 4}.
  for (const QItemSelectionRange& range : ListView1->selectionModel()->selection()) {
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(static_cast<size_t>(r));
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void TForm1::SelectRows(const Selection& rows) {
  QItemSelection selection;
  // Runs of consecutive rows become one range spanning all columns. {1, 2, 3, 7} gives the ranges
  // 1–3 and 7–7, and unsorted input only yields more, shorter ranges.
  for (size_t i = 0; i < rows.size();) {
    const size_t first = rows[i];
    size_t last = first;
    while (++i < rows.size() && rows[i] == last + 1) ++last;
    selection.select(model_->index(static_cast<int>(first), 0),
                     model_->index(static_cast<int>(last), kColumnCount - 1));
  }
  // ClearAndSelect replaces the whole selection rather than adding to it.
  ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Like a failure's box, it comes once the job has ended, outside it.
void TForm1::ShowNotice(const std::string& text) {
  // Posting the box to the event loop shows it after the job's end, as errors are shown.
  QTimer::singleShot(0, this, [this, message = QString::fromUtf8(text)] { dialogs_.show_notice(this, message); });
}

// `panel` indexes the three status panels, 0 to 2.
void TForm1::SetPanel(int panel, const std::string& text) { StatusPanels[panel]->setText(QString::fromUtf8(text)); }

}  // namespace kit::dup
