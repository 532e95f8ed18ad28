#pragma once
#include <QMainWindow>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dupfinder/batch_runner.hpp"
#include "dupfinder/finder_kind.hpp"
#include "dupfinder/sort_rules.hpp"
#include "dupfinder/window_layout.hpp"
#include "platform/qt/trash_service.hpp"

class QAction;
class QLabel;
class QMenu;
class QTableView;

namespace kit {
struct HandOffMessage;
}

namespace kit::dup {

class RowModel;

// The main window of a duplicate finder, `TForm1`, for either finder kind: the
// list, the menus and their commands, the status bar. Its batch runner runs the
// scans and checksums on worker threads while the window keeps repainting;
// anything that arrives meanwhile (drops, hand-offs, menu commands) waits until
// the running batch has ended.
class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  // The dialogs the window asks; tests replace them with fakes.
  struct Dialogs {
    std::function<void(QWidget* parent, const QString& message)> show_error;
    TrashDialogs trash;  // Delete's confirmation and its report of files that did not go
  };

  TForm1(const FinderKind& kind, const WindowLayout& layout, QWidget* parent = nullptr);
  ~TForm1() override;

  void SetDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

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

  const SortState& Sort() const { return sort_; }
  Progress& BatchProgress() { return runner_.BatchProgress(); }
  bool Idle() const { return runner_.Idle(); }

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
  void BuildWindow(const WindowLayout& layout);
  QAction* AddAction(QWidget* menu, const char* name, const char* caption, void (TForm1::*command)());

  // The window's part of a batch: what a scan found goes into the list, and the
  // pass's outcome replaces the rows and fills the status bar.
  void ScanPath(const std::string& path);
  void DuplicatePass();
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
  Dialogs dialogs_;
  RowStore store_;
  RowModel* model_ = nullptr;
  SortState sort_;
  ScanCursor cursor_;
  std::string panel_bytes_;  // the path carrier's text as the second start sent it
  BatchRunner runner_;
};

}  // namespace kit::dup
