#pragma once
#include <QMainWindow>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dupfinder/rows/sort_rules.hpp"
#include "dupfinder/scan/finder_kind.hpp"
#include "dupfinder/session/delete_command.hpp"
#include "dupfinder/session/finder_session.hpp"
#include "dupfinder/ui/window_layout.hpp"
#include "platform/qt/background_job.hpp"
#include "platform/trash/trash_service.hpp"

class QAction;
class QLabel;
class QMenu;
class QTableView;

namespace kit {
struct HandOffMessage;
}

namespace kit::dup {

class RowModel;

// The main window of a duplicate finder, `TForm1`, for either finder kind: a view
// of a finder session. It shows the session's rows and status texts, forwards the
// ways in (start-up, hand-offs, drops) and the menus' commands to it, runs the
// session's work on a worker thread while the event loop keeps repainting, and
// asks the user what the session needs to know. Over 300 lines because it builds
// its own controls (BuildWindow: the list, the status bar and both menus, each under
// its object name); every rule it shows lives in the session and its commands.
class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  // The dialogs the window asks; tests replace them with fakes.
  struct Dialogs {
    std::function<void(QWidget* parent, const QString& message)> show_error;
    TrashDialogs trash;  // Delete's confirmation and its report of files that did not go
    // The file "Сохранить список..." writes to; empty when cancelled.
    std::function<QString(QWidget* parent)> choose_list_file;
    // A question with the answers yes and no.
    std::function<bool(QWidget* parent, const QString& question)> ask;
    // A message that needs no answer.
    std::function<void(QWidget* parent, const QString& message)> show_message;
    // What the user should know though the command did its part (the files an undo left in the trash).
    std::function<void(QWidget* parent, const QString& message)> show_notice;
  };

  TForm1(const FinderKind& kind, const WindowLayout& layout, QWidget* parent = nullptr);
  ~TForm1() override;

  void SetDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }
  // The dialogs, for commands a finder adds to the window.
  const Dialogs& CurrentDialogs() const { return dialogs_; }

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
  void KeepInFolder1Click();
  void KeepOldest1Click();
  void KeepNewest1Click();
  void KeepShortest1Click();
  void SaveList1Click();
  void ListView1ColumnClick(int column);
  void Undo1Click();

  const SortState& Sort() const { return session_.Sort(); }
  JobProgress& BatchProgress() { return session_.BatchProgress(); }
  bool Idle() const { return session_.Idle(); }
  // The session, for commands a finder adds to the window.
  FinderSession& Session() { return session_; }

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

 private:
  void BuildWindow(const WindowLayout& layout);
  QAction* AddAction(QWidget* menu, const char* name, const char* caption, void (TForm1::*command)());
  SessionView MakeView();

  // The session's work as a job of the window's runner.
  void RunWork(const std::string& phase, std::function<void()> work, std::function<void(std::exception_ptr)> done);
  void Report(const std::exception_ptr& error);
  void MoveDeletedToTrash(const TrashAsk& ask, const std::function<void(TrashResult)>& done);
  Selection ListSelection() const;
  void SelectRows(const Selection& rows);
  void SetPanel(int panel, const std::string& text);
  void ShowNotice(const std::string& text);
  // "Отменить удаление" is offered only while there is a Delete to undo.
  void UpdateUndo();

  const FinderKind& kind_;
  Dialogs dialogs_;
  FinderSession session_;
  DeleteCommands deletes_;  // Delete and its undo, on the session
  RowModel* model_ = nullptr;
  QAction* undo_ = nullptr;
  BackgroundJobs jobs_;  // after the session: goes first, waiting for the work that uses it
};

}  // namespace kit::dup
