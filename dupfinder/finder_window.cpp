#include "dupfinder/finder_window.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <thread>

#include "dupfinder/delete_plan.hpp"
#include "dupfinder/duplicate_pass.hpp"
#include "dupfinder/list_commands.hpp"
#include "dupfinder/row_model.hpp"
#include "dupfinder/worker_threads.hpp"
#include "platform/error_text.hpp"
#include "platform/qt/dropped_paths.hpp"
#include "platform/qt/single_instance.hpp"
#include "platform/qt/trash_service.hpp"
#include "platform/tick_count.hpp"

namespace kit::dup {

// Marks a handler as running; when the last one ends, whatever waited runs.
class TForm1::Handler {
 public:
  explicit Handler(TForm1& form) : form_(form) { ++form_.depth_; }
  ~Handler() {
    if (--form_.depth_ > 0) return;
    if (form_.progress_dialog_) form_.progress_dialog_->hide();
    QTimer::singleShot(0, &form_, [form = &form_] { form->RunQueued(); });
  }
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

 private:
  TForm1& form_;
};

namespace {

QString Megabytes(uint64_t bytes) { return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', 1); }

}  // namespace

TForm1::TForm1(const FinderKind& kind, const WindowLayout& layout, QWidget* parent) : QMainWindow(parent), kind_(kind) {
  ShowError = [this](const QString& message) { QMessageBox::critical(this, windowTitle(), message); };
  BuildWindow(layout);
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
  ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
  ListView1->horizontalHeader()->setSectionsClickable(true);
  ListView1->horizontalHeader()->setHighlightSections(false);
  ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
  Panel1->lower();
  setCentralWidget(central);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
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
  AddAction(PopupMenu1, "Checkdublicate1", layout.check_duplicate_caption.c_str(), &TForm1::Checkdublicate1Click);
  AddAction(PopupMenu1, "Invert1", "Invert", &TForm1::Invert1Click);
  PopupMenu1->addSeparator()->setObjectName("N2");
  AddAction(PopupMenu1, "Checkall1", "Check all", &TForm1::Checkall1Click);
  AddAction(PopupMenu1, "Uncheckall1", "Uncheck all", &TForm1::Uncheckall1Click);
  PopupMenu1->addSeparator()->setObjectName("N3");
  AddAction(PopupMenu1, "Checkselected1", "Check selected", &TForm1::Checkselected1Click);
  AddAction(PopupMenu1, "Uncheckselected1", "Uncheck selected", &TForm1::Uncheckselected1Click);
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });

  progress_timer_ = new QTimer(this);
  connect(progress_timer_, &QTimer::timeout, this, &TForm1::UpdateProgress);
}

QAction* TForm1::AddAction(QWidget* menu, const char* name, const char* caption, void (TForm1::*command)()) {
  auto* action = new QAction(QString::fromUtf8(caption), menu);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, command);
  menu->addAction(action);
  return action;
}

// --- Waiting for the running batch -------------------------------------------

void TForm1::WhenIdle(std::function<void()> job, Owner owner) {
  if (depth_ == 0 && queued_.empty() && (level_ == 0 || owner == owner_)) {
    Handler handler(*this);
    job();
    return;
  }
  queued_.emplace_back(owner, std::move(job));
  // Nothing is running that would pick it up when it ends: a job of the open batch may have
  // to pass the commands waiting for that batch.
  if (depth_ == 0) QTimer::singleShot(0, this, [this] { RunQueued(); });
}

void TForm1::RunQueued() {
  while (depth_ == 0) {
    auto next = std::find_if(queued_.begin(), queued_.end(),
                             [this](const auto& job) { return level_ == 0 || job.first == owner_; });
    if (next == queued_.end()) break;
    std::function<void()> job = std::move(next->second);
    queued_.erase(next);
    Handler handler(*this);
    job();
  }
  if (depth_ > 0) return;
  if (close_requested_) {
    close_requested_ = false;
    close();
    return;
  }
  if (Idle()) emit BecameIdle();
}

// --- Batches -----------------------------------------------------------------

void TForm1::BeginBatch() {
  if (level_ == 0) progress_.Reset();
  batch_start_ = TickCount();
  ++level_;
}

void TForm1::EndBatchLevel() {
  if (level_ > 0) --level_;
  if (level_ == 0) {
    owner_ = Owner::kNone;
    scan_cancelled_ = false;
  }
}

void TForm1::ScanPath(const std::string& path) {
  if (scan_cancelled_) return;  // Cancel during a scan skips the batch's other paths
  RowStore found;
  std::exception_ptr error;
  try {
    RunWork(QString::fromUtf8("Поиск"), [&] { kind_.ScanPath(path, cursor_, found, progress_); });
  } catch (...) {
    error = std::current_exception();
  }
  model_->AppendRows(found);  // what was found before a failure or Cancel stays
  if (progress_.Cancelled()) scan_cancelled_ = true;
  if (error) std::rethrow_exception(error);
}

void TForm1::DuplicatePass() {
  progress_.Reset();
  PassOutcome outcome;
  SelectionToRows();  // the pass works on a copy of the rows, flags included
  try {
    RunWork(QString::fromUtf8("Сравнение"),
            [&] { outcome = dup::DuplicatePass(store_, sort_, kind_, progress_, WorkerThreads()); });
  } catch (...) {
    EndBatchLevel();
    Report(std::current_exception());
    return;
  }
  sort_ = outcome.sort;
  model_->Rebuild([&] { store_.rows = std::move(outcome.rows); });
  RowsToSelection();
  if (outcome.cursor) cursor_.MoveTo(*outcome.cursor);
  EndBatchLevel();
  if (outcome.error) {
    Report(outcome.error);
    return;
  }
  if (outcome.cancelled) return;  // ends as a failed pass ends, without a message
  const uint32_t elapsed = TickCount() - batch_start_;
  SetPanel(0, QString::fromUtf8("Заняло времени: %1 ms").arg(elapsed));
  SetPanel(1, QString::fromUtf8("Всего в списке: %1").arg(store_.size()));
  SetPanel(2, QString::fromUtf8("Дубликатов: %1").arg(outcome.duplicates));
}

void TForm1::RunWork(const QString& phase, const std::function<void()>& work) {
  phase_ = phase;
  work_start_ = TickCount();
  busy_ = true;
  model_->SetLocked(true);
  std::exception_ptr error;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  progress_timer_->start(100);
  loop.exec();
  worker.join();
  progress_timer_->stop();
  busy_ = false;
  model_->SetLocked(false);
  if (error) std::rethrow_exception(error);
}

void TForm1::UpdateProgress() {
  if (!busy_ || static_cast<uint32_t>(TickCount() - (level_ > 0 ? batch_start_ : work_start_)) < 500) return;
  if (!progress_dialog_) {
    progress_dialog_ = new QProgressDialog(this);
    progress_dialog_->setObjectName("ProgressDialog");
    progress_dialog_->setWindowTitle(windowTitle());
    progress_dialog_->setCancelButtonText(QString::fromUtf8("Отмена"));
    progress_dialog_->setAutoClose(false);
    progress_dialog_->setAutoReset(false);
    progress_dialog_->setMinimumDuration(0);
    progress_dialog_->setMinimumWidth(420);
    progress_dialog_->setWindowModality(Qt::WindowModal);
    connect(progress_dialog_, &QProgressDialog::canceled, this, [this] { progress_.Cancel(); });
  }
  QString text = phase_ + QString::fromUtf8("…");
  const uint64_t total = progress_.bytes_total;
  if (total > 0) {
    text += QString::fromUtf8("\nПрочитано: %1 из %2 МБ").arg(Megabytes(progress_.bytes_done), Megabytes(total));
    progress_dialog_->setRange(0, 1000);
    progress_dialog_->setValue(static_cast<int>(std::min<uint64_t>(1000, progress_.bytes_done * 1000 / total)));
  } else {
    text += QString::fromUtf8("\nПапок: %1, файлов: %2").arg(progress_.folders).arg(progress_.files);
    progress_dialog_->setRange(0, 0);
  }
  const QString current = QString::fromUtf8(progress_.Current());
  text += QLatin1Char('\n') + fontMetrics().elidedText(current, Qt::ElideMiddle, 400);
  progress_dialog_->setLabelText(text);
  if (progress_.Cancelled()) progress_dialog_->setLabelText(QString::fromUtf8("Отмена…"));
  if (!progress_dialog_->isVisible()) progress_dialog_->show();
}

void TForm1::Report(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    ShowError(QString::fromUtf8(ErrorBoxText("Out of memory").c_str()));
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(ErrorBoxText(e.what()).c_str()));
  }
}

// --- Ways in: start-up, hand-off, drop ---------------------------------------

void TForm1::FormCreate(const std::vector<std::string>& arguments) {
  WhenIdle([this, arguments] {
    BeginBatch();
    try {
      for (const std::string& path : arguments) ScanPath(path);
    } catch (...) {
      EndBatchLevel();  // the rest of the paths and the pass are skipped
      Report(std::current_exception());
      return;
    }
    DuplicatePass();
  });
}

void TForm1::DropPaths(const std::vector<std::string>& paths) { FormCreate(paths); }

void TForm1::HandOff(const HandOffMessage& message, std::function<void()> done) {
  WhenIdle(
      [this, message, done] {
        switch (message.number) {
          case kBeginBatchMessage:
            if (level_ == 0) owner_ = Owner::kHandOff;
            BeginBatch();
            ++hand_off_levels_;
            break;
          case kScanPathMessage:
            panel_bytes_ = message.text.toStdString();
            Panel1->setText(QString::fromUtf8(message.text));
            try {
              ScanPath(panel_bytes_);
            } catch (...) {
              Report(std::current_exception());  // only this path is lost
            }
            break;
          case kFinishBatchMessage:
            if (hand_off_levels_ > 0) --hand_off_levels_;
            DuplicatePass();
            break;
          default: break;
        }
        done();
      },
      Owner::kHandOff);
}

void TForm1::HandOffEnded() {
  WhenIdle(
      [this] {
        if (hand_off_levels_ == 0) return;
        // A second start that went away mid-batch: end its levels with one pass.
        level_ -= hand_off_levels_ - 1;
        hand_off_levels_ = 0;
        DuplicatePass();
      },
      Owner::kHandOff);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = DroppedPaths(*event->mimeData());
  event->acceptProposedAction();
  DropPaths(paths);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (depth_ > 0) {
    // Close once the running batch has stopped.
    progress_.Cancel();
    close_requested_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

// --- Commands ----------------------------------------------------------------

void TForm1::Clear1Click() {
  WhenIdle([this] {
    ChangeRows([this] { store_.Clear(); });
    SetPanel(1, QString::fromUtf8("Всего в списке: 0"));
    SetPanel(2, QString::fromUtf8("Дубликатов: 0"));
  });
}

void TForm1::Delete1Click() {
  WhenIdle([this] {
    BeginBatch();
    DeletePlan plan;
    try {
      RunWork(QString::fromUtf8("Сбор файлов"), [&] { plan = PlanDelete(store_, kind_, cursor_); });
    } catch (...) {
      EndBatchLevel();  // nothing deleted, no row removed
      Report(std::current_exception());
      return;
    }
    if (progress_dialog_) progress_dialog_->hide();
    std::vector<bool> moved(plan.paths.size(), true);
    if (!plan.paths.empty()) {
      QString note;
      if (plan.groups_losing_every_copy > 0) {
        note = QString::fromUtf8("Групп дубликатов, от которых не останется ни одной копии: %1.")
                   .arg(plan.groups_losing_every_copy);
      }
      const TrashOutcome outcome = MoveToTrash(this, plan.paths, note);
      moved = outcome.moved;
      if (!outcome.confirmed) plan.rows.clear();  // declined: no row leaves the list
    }
    ChangeRows([&] { RemoveDeletedRows(store_, plan, moved); });
    DuplicatePass();
  });
}

void TForm1::OnlyDupClick() {
  WhenIdle([this] {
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

void TForm1::ApplyChecks(void (*command)(RowStore&)) {
  WhenIdle([this, command] {
    SelectionToRows();
    command(store_);
    model_->ChecksChanged();
  });
}

void TForm1::ListView1ColumnClick(int column) {
  WhenIdle([this, column] {
    // A million rows take a moment: sort a copy off the UI thread, then swap it in.
    SelectionToRows();
    std::vector<Row> sorted = store_.rows;
    SortState state = sort_;
    RunWork(QString::fromUtf8("Сортировка"), [&] { ColumnClick(store_.texts, sorted, state, column); });
    sort_ = state;
    model_->Rebuild([&] { store_.rows.swap(sorted); });
    RowsToSelection();
  });
}

// --- Rows and selection ------------------------------------------------------

template <typename Change>
void TForm1::ChangeRows(Change&& change) {
  SelectionToRows();
  model_->Rebuild(std::forward<Change>(change));
  RowsToSelection();
}

void TForm1::SelectionToRows() {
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
  for (int r = 0; r < count;) {
    if (!store_.rows[r].selected) {
      ++r;
      continue;
    }
    const int first = r;
    while (r < count && store_.rows[r].selected) ++r;
    selection.select(model_->index(first, 0), model_->index(r - 1, kColumnCount - 1));
  }
  ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TForm1::SetPanel(int panel, const QString& text) { StatusPanels[panel]->setText(text); }

}  // namespace kit::dup
