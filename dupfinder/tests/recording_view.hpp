#pragma once
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dupfinder/session/delete_command.hpp"
#include "dupfinder/session/finder_session.hpp"
#include "dupfinder/tests/run_at_once.hpp"
#include "platform/error_text.hpp"
#include "platform/trash/trash_can.hpp"

namespace kit::dup::testing {

// A window for a session's tests: it writes to `log` each phase of work, "error <box text>",
// "notice <text>" and "idle", keeps the status panels, the path carrier and the selection,
// and plays Delete's move to the trash. Work runs at once or, with `hold_work`, waits
// in `held` until RunHeld().
struct RecordingView {
  SessionView View() {
    return {
        .run_work =
            [this](const std::string& phase, std::function<void()> work, std::function<void(std::exception_ptr)> done) {
              log.push_back(phase);
              auto run = [work = std::move(work), done = std::move(done)] { RunAtOnce(work, done); };
              if (hold_work) {
                held.push_back(std::move(run));
              } else {
                run();
              }
            },
        .change_rows = [](RowsChange, size_t, const std::function<void()>& apply) { apply(); },
        .selection = [this] { return selection; },
        .select = [this](const Selection& selected) { selection = selected; },
        .set_panel = [this](int panel, const std::string& text) { panels[panel] = text; },
        .set_path_carrier = [this](const std::string& text) { carrier = text; },
        .show_error =
            [this](const std::exception_ptr& error) {
              try {
                std::rethrow_exception(error);
              } catch (const std::exception& e) {
                log.push_back("error " + ErrorBoxText(e.what()));
              }
              if (auto box_open = std::exchange(while_error_shown, {})) box_open();
            },
        .became_idle = [this] { log.push_back("idle"); },
        .show_notice = [this](const std::string& text) { log.push_back("notice " + text); },
    };
  }

  // Delete's move: records what it was asked, then moves all or nothing as `confirm`
  // says, holding back what the command asks to; with `real_trash` into the trash
  // of XDG_DATA_HOME.
  TrashMover Trash() {
    return [this](const TrashAsk& ask, std::function<void(TrashResult)> done) {
      trashed = ask.paths;
      note = ask.note;
      if (while_asked) while_asked();
      std::vector<bool> moved(ask.paths.size(), confirm);
      std::vector<TrashMove> moves(ask.paths.size());
      if (confirm) {
        const std::vector<std::string> kept = ask.hold_back();
        for (size_t i = 0; i < kept.size(); ++i) moved[i] = kept[i].empty();
      }
      for (size_t i = 0; real_trash && i < moves.size(); ++i) {
        if (moved[i]) moves[i] = MoveToTrashCan(ask.paths[i]);
        moved[i] = moved[i] && moves[i].error == 0;
      }
      done({confirm, moved, moves});
    };
  }

  void RunHeld() {
    while (!held.empty()) {
      auto run = std::move(held.front());
      held.pop_front();
      run();
    }
  }

  // Whether an error or a notice was shown.
  bool ShowedAMessage() const {
    for (const std::string& line : log) {
      if (line.starts_with("error ") || line.starts_with("notice ")) return true;
    }
    return false;
  }

  std::vector<std::string> log;
  bool hold_work = false;
  std::deque<std::function<void()>> held;
  Selection selection;
  std::string panels[3];
  std::string carrier;
  std::function<void()> while_error_shown;  // called once, while the next error's box is open
  std::function<void()> while_asked;        // called while Delete's question is open
  bool confirm = true;
  bool real_trash = false;
  std::vector<std::string> trashed;
  std::string note;
};

}  // namespace kit::dup::testing
