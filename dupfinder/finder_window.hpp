#pragma once
#include <QMainWindow>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dupfinder/finder_kind.hpp"
#include "dupfinder/sort_rules.hpp"
#include "dupfinder/window_layout.hpp"

class QAction;
class QLabel;
class QMenu;
class QProgressDialog;
class QTableView;
class QTimer;

namespace kit {
struct HandOffMessage;
}

namespace kit::dup {

class RowModel;

// The main window of a duplicate finder, `TForm1`, for either finder kind.
// Batches run their scans and checksums on worker threads while the window
// keeps repainting; anything that arrives meanwhile (drops, hand-offs, menu
// commands) waits until the running batch has ended.
class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  TForm1(const FinderKind& kind, const WindowLayout& layout, QWidget* parent = nullptr);
  ~TForm1() override;

  // The start-up batch over the command line.
  void FormCreate(const std::vector<std::string>& arguments);
  // One message of a second start; `done` acknowledges it once handled.
  void HandOff(const HandOffMessage& message, std::function<void()> done);
  // The second start went away; a batch it left open is ended.
  void HandOffEnded();
  // Dropped paths: one batch.
  void DropPaths(const std::vector<std::string>& paths);

  // The commands of the menus and the column click.
  void Clear1Click();
  void Delete1Click();
  void OnlyDupClick();
  void Checkdublicate1Click();
  void Invert1Click();
  void Checkall1Click();
  void Uncheckall1Click();
  void Checkselected1Click();
  void Uncheckselected1Click();
  void ListView1ColumnClick(int column);

  // How failures are shown; tests put a recorder here.
  std::function<void(const QString& message)> ShowError;

  RowStore& Rows() { return store_; }
  const SortState& Sort() const { return sort_; }
  const ScanCursor& Cursor() const { return cursor_; }
  Progress& BatchProgress() { return progress_; }
  bool Idle() const { return depth_ == 0 && level_ == 0 && queued_.empty(); }

  QTableView* ListView1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* Panel1 = nullptr;
  QLabel* StatusPanels[3] = {};
  QMenu* PopupMenu1 = nullptr;

 signals:
  // A batch ended (with or without its pass) and nothing is waiting.
  void BecameIdle();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class Handler;
  enum class Owner { kNone, kHandOff };

  void BuildWindow(const WindowLayout& layout);
  QAction* AddAction(QWidget* menu, const char* name, const char* caption, void (TForm1::*command)());
  void WhenIdle(std::function<void()> job, Owner owner = Owner::kNone);
  void RunQueued();

  void BeginBatch();
  void EndBatchLevel();
  void ScanPath(const std::string& path);
  // Ends the batch level; a failure is reported here.
  void DuplicatePass();
  // Runs `work` on a worker thread; the event loop runs until it ends.
  void RunWork(const QString& phase, const std::function<void()>& work);
  void UpdateProgress();
  void Report(const std::exception_ptr& error);

  // Row order or number changes go through here so the selection follows its rows.
  template <typename Change>
  void ChangeRows(Change&& change);
  void SelectionToRows();
  void RowsToSelection();
  // Runs a check command on the rows once idle, the list's selection synced first.
  void ApplyChecks(void (*command)(RowStore&));
  void SetPanel(int panel, const QString& text);

  const FinderKind& kind_;
  RowStore store_;
  RowModel* model_ = nullptr;
  SortState sort_;
  ScanCursor cursor_;
  Progress progress_;

  uint32_t batch_start_ = 0;
  uint32_t work_start_ = 0;
  int level_ = 0;
  int hand_off_levels_ = 0;
  Owner owner_ = Owner::kNone;
  int depth_ = 0;  // handlers running, nested loops included
  bool busy_ = false;
  bool scan_cancelled_ = false;
  bool close_requested_ = false;
  std::deque<std::pair<Owner, std::function<void()>>> queued_;
  std::string panel_bytes_;  // the path carrier's text as the second start sent it

  QString phase_;
  QProgressDialog* progress_dialog_ = nullptr;
  QTimer* progress_timer_ = nullptr;
};

}  // namespace kit::dup
