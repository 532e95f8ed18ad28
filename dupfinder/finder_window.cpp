/*
 * The main window of a finder kind, built around store_, the RowModel over it, and runner_. Every
 * command and every way in goes through runner_.WhenIdle, so it runs only when no other batch step
 * is running: start-up arguments, dropped paths and hand-off messages. Long steps run inside
 * runner_.RunWork. The constructor gives the runner the window's ScanPath, DuplicatePass and
 * Report hooks, which a batch calls back. Any change that reorders or removes rows first copies
 * the view's selection into row flags (SelectionToRows) and rebuilds it afterwards
 * (RowsToSelection), so the selection follows the rows and not their old positions.
 */
#include "dupfinder/finder_window.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QStringList>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "dupfinder/delete_check.hpp"
#include "dupfinder/delete_plan.hpp"
#include "dupfinder/duplicate_pass.hpp"
#include "dupfinder/list_commands.hpp"
#include "dupfinder/row_model.hpp"
#include "dupfinder/worker_threads.hpp"
#include "platform/error_text.hpp"
#include "platform/qt/dropped_paths.hpp"
#include "platform/qt/single_instance.hpp"

namespace kit::dup {

// dialogs_ pairs the error box with the trash dialogs; runner_ gets the scan, pass and report
// hooks, which it calls later.
TForm1::TForm1(const FinderKind& kind, const WindowLayout& layout, QWidget* parent)
    : QMainWindow(parent),
      kind_(kind),
      dialogs_{[](QWidget* window, const QString& message) {
                 QMessageBox::critical(window, window->windowTitle(), message);
               },
               DesktopTrashDialogs()},
      runner_(*this, {[this](const std::string& path) { ScanPath(path); }, [this] { DuplicatePass(); },
                      [this](const std::exception_ptr& error) { Report(error); }}) {
  BuildWindow(layout);
  // The model is locked while the runner reports work running and unlocked when it stops.
  connect(&runner_, &BatchRunner::WorkRunning, model_, &RowModel::SetLocked);
  connect(&runner_, &BatchRunner::BecameIdle, this, &TForm1::BecameIdle);
}

TForm1::~TForm1() = default;

void TForm1::BuildWindow(const WindowLayout& layout) {
  const KindTraits& traits = kind_.Traits();
  setObjectName("Form1");
  setWindowTitle(QString::fromStdString(traits.caption));
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);
  move(layout.left, layout.top);
  resize(layout.width, layout.height);
  setAcceptDrops(true);

  auto* central = new QWidget(this);
  auto* box = new QVBoxLayout(central);
  box->setContentsMargins(0, 0, 0, 0);
  // The path carrier: under the list, never seen.
  Panel1 = new QLabel(QString::fromStdString(layout.panel_text), central);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(160, 64, 185, 41);

  model_ = new RowModel(store_, this);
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
  ListView1->setSortingEnabled(false);
  ListView1->verticalHeader()->hide();
  ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed rows one font height plus 4 pixels tall.
  ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
  ListView1->horizontalHeader()->setSectionsClickable(true);
  ListView1->horizontalHeader()->setHighlightSections(false);
  ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // layout.column_widths must hold at least kColumnCount widths.
  for (int column = 0; column < kColumnCount; ++column) {
    ListView1->setColumnWidth(column, layout.column_widths[column]);
  }
  QPalette palette = ListView1->palette();
  palette.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0));  // cream
  ListView1->setPalette(palette);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Header clicks sort through the runner; the view's own sorting stays off, so view rows are
  // always store rows in store order.
  connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { ListView1ColumnClick(column); });
  box->addWidget(ListView1);
  Panel1->lower();
  setCentralWidget(central);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  // The first two panels are fixed at 150; the third is at least 50 wide and stretches.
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
  AddAction(MainMenu1, "OnlyDup", "Оставить только дубликаты", &TForm1::OnlyDupClick);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // The caption of this item comes from the layout.
  AddAction(PopupMenu1, "Checkdublicate1", layout.check_duplicate_caption.c_str(), &TForm1::Checkdublicate1Click);
  AddAction(PopupMenu1, "Invert1", "Invert", &TForm1::Invert1Click);
  PopupMenu1->addSeparator()->setObjectName("N2");
  AddAction(PopupMenu1, "Checkall1", "Check all", &TForm1::Checkall1Click);
  AddAction(PopupMenu1, "Uncheckall1", "Uncheck all", &TForm1::Uncheckall1Click);
  PopupMenu1->addSeparator()->setObjectName("N3");
  AddAction(PopupMenu1, "Checkselected1", "Check selected", &TForm1::Checkselected1Click);
  AddAction(PopupMenu1, "Uncheckselected1", "Uncheck selected", &TForm1::Uncheckselected1Click);
  // The request point is relative to the viewport, so it is mapped from there to screen
  // coordinates.
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });
}

// Each action is parented to its menu and calls `command` on this window when triggered.
QAction* TForm1::AddAction(QWidget* menu, const char* name, const char* caption, void (TForm1::*command)()) {
  auto* action = new QAction(QString::fromUtf8(caption), menu);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, command);
  menu->addAction(action);
  return action;
}

// --- The window's part of a batch --------------------------------------------

void TForm1::ScanPath(const std::string& path) {
  // Rows are gathered into a separate store and appended even when the scan throws; the error is
  // then rethrown to the runner.
  RowStore found;
  std::exception_ptr error;
  try {
    runner_.RunWork(QString::fromUtf8("Поиск"), [&] { kind_.ScanPath(path, cursor_, found, BatchProgress()); });
  } catch (...) {
    error = std::current_exception();
  }
  model_->AppendRows(found);  // what was found before a failure or Cancel stays
  if (error) std::rethrow_exception(error);
}

void TForm1::DuplicatePass() {
  PassOutcome outcome;
  // Copies the view's selection into the row flags before the pass copies the rows, so the
  // selection survives reordering.
  SelectionToRows();  // the pass works on a copy of the rows, flags included
  runner_.RunWork(QString::fromUtf8("Сравнение"),
                  [&] { outcome = dup::DuplicatePass(store_, sort_, kind_, BatchProgress(), WorkerThreads()); });
  // The sort state and rows are taken even from a failed or cancelled pass; only an ok pass
  // updates checksums_taken_ns.
  sort_ = outcome.sort;
  model_->Rebuild([&] { store_.rows = std::move(outcome.rows); });
  if (outcome.ok()) store_.checksums_taken_ns = outcome.started_ns;
  RowsToSelection();
  // The cursor moves only when the pass reports a place for it.
  if (outcome.cursor) cursor_.MoveTo(*outcome.cursor);
  if (outcome.error) std::rethrow_exception(outcome.error);
  // A cancelled pass leaves the status panels as they were.
  if (outcome.cancelled) return;  // ends as a failed pass ends, without a message
  SetPanel(0, QString::fromUtf8("Заняло времени: %1 ms").arg(runner_.BatchElapsed()));
  SetPanel(1, QString::fromUtf8("Всего в списке: %1").arg(store_.size()));
  SetPanel(2, QString::fromUtf8("Дубликатов: %1").arg(outcome.duplicates));
}

// Rethrows to sort the error by type; bad_alloc gets fixed text, because building text from it
// could need memory.
void TForm1::Report(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    dialogs_.show_error(this, QString::fromUtf8(ErrorBoxText("Out of memory").c_str()));
  } catch (const std::exception& e) {
    dialogs_.show_error(this, QString::fromUtf8(ErrorBoxText(e.what()).c_str()));
  }
}

// --- Ways in: start-up, hand-off, drop ---------------------------------------

void TForm1::FormCreate(const std::vector<std::string>& arguments) {
  // The arguments are scanned as one batch. A Scan returning false stops the loop without Finish,
  // leaving the batch's end to the runner.
  runner_.WhenIdle([this, arguments] {
    runner_.Begin();
    for (const std::string& path : arguments) {
      if (!runner_.Scan(path, ScanFailure::kEndsBatch)) return;
    }
    runner_.Finish();
  });
}

void TForm1::DropPaths(const std::vector<std::string>& paths) { FormCreate(paths); }

// A second start sends begin, scan and finish messages. Each one is queued as a hand-off step, and
// `done` runs after every message, unknown numbers included, so the sender can send the next.
void TForm1::HandOff(const HandOffMessage& message, std::function<void()> done) {
  runner_.WhenIdle(
      [this, message, done] {
        switch (message.number) {
          case kBeginBatchMessage: runner_.Begin(BatchOwner::kHandOff); break;
          case kScanPathMessage:
            // The path text is kept in panel_bytes_ and shown on Panel1 before it is scanned.
            panel_bytes_ = message.text.toStdString();
            Panel1->setText(QString::fromUtf8(message.text));
            runner_.Scan(panel_bytes_, ScanFailure::kLosesPath);
            break;
          case kFinishBatchMessage: runner_.Finish(BatchOwner::kHandOff); break;
          default: break;
        }
        done();
      },
      BatchOwner::kHandOff);
}

void TForm1::HandOffEnded() {
  runner_.WhenIdle([this] { runner_.FinishHandOff(); }, BatchOwner::kHandOff);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = DroppedPaths(*event->mimeData());
  // The drop is accepted at once; the scan only gets queued.
  event->acceptProposedAction();
  DropPaths(paths);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A true answer from the runner keeps the window open for now; false lets it close at once.
  if (runner_.CloseOnceStopped()) {
    event->ignore();
    return;
  }
  event->accept();
}

// --- Commands ----------------------------------------------------------------

void TForm1::Clear1Click() {
  runner_.WhenIdle([this] {
    // Goes through ChangeRows so the selection is rebuilt for the empty list.
    ChangeRows([this] { store_.Clear(); });
    SetPanel(1, QString::fromUtf8("Всего в списке: 0"));
    SetPanel(2, QString::fromUtf8("Дубликатов: 0"));
  });
}

void TForm1::Delete1Click() {
  runner_.WhenIdle([this] {
    // Planning and the kept-copy check run in the worker; any exception there abandons the batch
    // before anything is moved.
    runner_.Begin();
    DeletePlan plan;
    KeptCopies kept;
    try {
      runner_.RunWork(QString::fromUtf8("Сбор файлов"), [&] {
        plan = PlanDelete(store_, kind_, cursor_);
        kept = CheckKeptCopies(store_, kind_, plan, BatchProgress());
      });
    } catch (...) {
      runner_.Abandon(std::current_exception());  // nothing deleted, no row removed
      return;
    }
    runner_.HideProgress();
    // This default stands when no dialog is shown: with no paths it is empty, and on cancel the
    // cleared plan.rows keeps every row in the list.
    std::vector<bool> moved(plan.paths.size(), true);
    if (kept.cancelled) plan.rows.clear();  // stopped before the question: nothing moves, no row leaves
    if (!plan.paths.empty() && !kept.cancelled) {
      QStringList notes;
      if (plan.groups_losing_every_copy > 0) {
        notes << QString::fromUtf8("Групп дубликатов, от которых не останется ни одной копии: %1.")
                     .arg(plan.groups_losing_every_copy);
      }
      if (plan.checked_rows_changed > 0) {
        notes << QString::fromUtf8("Отмеченных строк, изменившихся после поиска: %1.").arg(plan.checked_rows_changed);
      }
      // Gives one text per FilesToHoldBack result, in its order. A result that is neither listed
      // reason gets an empty text.
      const auto hold_back = [&] {
        std::vector<QString> reasons;
        for (const HoldBack why : FilesToHoldBack(store_, kind_, plan, kept)) {
          reasons.push_back(
              why == HoldBack::kKeptCopyChanged
                  ? QString::fromUtf8("сохраняемая копия изменилась после вопроса, файл оставлен на месте")
              : why == HoldBack::kFolderInItsPlace
                  ? QString::fromUtf8("на месте файла теперь папка, она оставлена на месте")
                  : QString());
        }
        return reasons;
      };
      // Notes are joined one per line; the hold-back texts are worked out only when MoveToTrash
      // calls hold_back.
      TrashRequest request{plan.paths, plan.stamps, notes.join(QLatin1Char('\n')), hold_back};
      const TrashOutcome outcome = MoveToTrash(this, request, dialogs_.trash);
      moved = outcome.moved;
      if (!outcome.confirmed) plan.rows.clear();  // declined: no row leaves the list
    }
    // moved, as MoveToTrash reported it, decides which rows leave the list.
    ChangeRows([&] { RemoveDeletedRows(store_, plan, moved); });
    runner_.Finish();
  });
}

void TForm1::OnlyDupClick() {
  runner_.WhenIdle([this] {
    // Whether zero-checksum rows are also dropped depends on the kind's traits.
    ChangeRows([this] { KeepOnlyDuplicates(store_, kind_.Traits().only_dup_drops_zero_crc); });
    SetPanel(1, QString::fromUtf8("Всего в списке: %1").arg(store_.size()));
  });
}

void TForm1::Checkdublicate1Click() { ApplyChecks(CheckDuplicates); }
void TForm1::Invert1Click() { ApplyChecks(InvertChecks); }
void TForm1::Checkall1Click() { ApplyChecks(CheckAll); }
void TForm1::Uncheckall1Click() { ApplyChecks(UncheckAll); }
void TForm1::Checkselected1Click() { ApplyChecks(CheckSelected); }
void TForm1::Uncheckselected1Click() { ApplyChecks(UncheckSelected); }

// SelectionToRows runs first because the Checkselected and Uncheckselected commands read the row
// selection flags. ChecksChanged then refreshes the checks without rebuilding the model.
void TForm1::ApplyChecks(void (*command)(RowStore&)) {
  runner_.WhenIdle([this, command] {
    SelectionToRows();
    command(store_);
    model_->ChecksChanged();
  });
}

void TForm1::ListView1ColumnClick(int column) {
  runner_.WhenIdle([this, column] {
    // A million rows take a moment: sort a copy off the UI thread, then swap it in.
    SelectionToRows();
    std::vector<Row> sorted = store_.rows;
    SortState state = sort_;
    // sort_ and the rows change only after RunWork returns; if it throws, both are left as they
    // were.
    runner_.RunWork(QString::fromUtf8("Сортировка"), [&] { ColumnClick(store_.texts, sorted, state, column); });
    sort_ = state;
    model_->Rebuild([&] { store_.rows.swap(sorted); });
    RowsToSelection();
  });
}

// --- Rows and selection ------------------------------------------------------

template <typename Change>
void TForm1::ChangeRows(Change&& change) {
  // The change runs inside Rebuild so the model sees the whole change; the selection flags travel
  // with the rows across it.
  SelectionToRows();
  model_->Rebuild(std::forward<Change>(change));
  RowsToSelection();
}

void TForm1::SelectionToRows() {
  // All flags are cleared first; a range is cut at the store's size, so a row the view shows
  // beyond it is ignored.
  for (Row& row : store_.rows) row.selected = false;
  for (const QItemSelectionRange& range : ListView1->selectionModel()->selection()) {
    for (int r = range.top(); r <= range.bottom() && static_cast<size_t>(r) < store_.size(); ++r) {
      store_.rows[r].selected = true;
    }
  }
}

void TForm1::RowsToSelection() {
  QItemSelection selection;
  const int count = model_->rowCount();
  // Runs of selected rows become single ranges: flags 0,1,1,0,1 give rows 1–2 and 4–4, each over
  // every column.
  for (int r = 0; r < count;) {
    if (!store_.rows[r].selected) {
      ++r;
      continue;
    }
    const int first = r;
    while (r < count && store_.rows[r].selected) ++r;
    selection.select(model_->index(first, 0), model_->index(r - 1, kColumnCount - 1));
  }
  // Replaces the whole selection rather than adding to it.
  ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// `panel` must be 0, 1 or 2.
void TForm1::SetPanel(int panel, const QString& text) { StatusPanels[panel]->setText(text); }

}  // namespace kit::dup
