#include "dupfinder/session/finder_session.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "dupfinder/tests/fake_kind.hpp"
#include "dupfinder/tests/run_at_once.hpp"
#include "dupfinder/tests/scoped_env.hpp"
#include "dupfinder/tests/temp_tree_test.hpp"
#include "platform/error_text.hpp"
#include "platform/hand_off_numbers.hpp"

namespace kit::dup {
namespace {

using testing::FakeKind;
using testing::Names;

// A session on the test kind with a view that writes what it is asked to `log_`.
// Work runs at once, or, with `hold_work_`, waits in `held_` until RunHeld().
// "/a" and "/c" hold a five-byte row each with the same checksum, "/b" one of
// three bytes; any other path cannot be entered.
class FinderSessionTest : public testing::TempTreeTest {
 protected:
  FinderSessionTest() : TempTreeTest("finder_session_") {
    kind_.listings = {{"/a", {{"a1", 5}}}, {"/b", {{"b1", 3}}}, {"/c", {{"c1", 5}}}};
    kind_.sums = {{"/d/a1", {7, {1, 1}}}, {"/d/b1", {8, {2, 2}}}, {"/d/c1", {7, {1, 1}}}};
  }

  SessionView View() {
    return {
        .run_work =
            [this](const std::string& phase, std::function<void()> work, std::function<void(std::exception_ptr)> done) {
              log_.push_back(phase);
              auto run = [work = std::move(work), done = std::move(done)] { testing::RunAtOnce(work, done); };
              if (hold_work_) {
                held_.push_back(std::move(run));
              } else {
                run();
              }
            },
        .change_rows = [](RowsChange, size_t, const std::function<void()>& apply) { apply(); },
        .selection = [this] { return selection_; },
        .select = [this](const Selection& selected) { selection_ = selected; },
        .set_panel = [this](int panel, const std::string& text) { panels_[panel] = text; },
        .set_path_carrier = [this](const std::string& text) { carrier_ = text; },
        .show_error =
            [this](const std::exception_ptr& error) {
              try {
                std::rethrow_exception(error);
              } catch (const std::exception& e) {
                log_.push_back("error " + ErrorBoxText(e.what()));
              }
              if (auto box_open = std::exchange(while_error_shown_, {})) box_open();
            },
        .move_to_trash =
            [this](const TrashAsk& ask, std::function<void(TrashResult)> done) {
              trashed_ = ask.paths;
              note_ = ask.note;
              std::vector<bool> moved(ask.paths.size(), confirm_);
              std::vector<TrashMove> moves(ask.paths.size());
              if (confirm_) {
                const std::vector<std::string> held = ask.hold_back();
                for (size_t i = 0; i < held.size(); ++i) moved[i] = held[i].empty();
              }
              for (size_t i = 0; real_trash_ && i < moves.size(); ++i) {
                if (moved[i]) moves[i] = MoveToTrashCan(ask.paths[i]);
                moved[i] = moved[i] && moves[i].error == 0;
              }
              done({confirm_, moved, moves});
            },
        .became_idle = [this] { log_.push_back("idle"); },
        .show_notice = [this](const std::string& text) { log_.push_back("notice " + text); },
    };
  }

  void RunHeld() {
    while (!held_.empty()) {
      auto run = std::move(held_.front());
      held_.pop_front();
      run();
    }
  }
  void HandOff(const std::vector<std::string>& paths) {
    session_.HandOff(kBeginBatchMessage, {}, [this] { ++acknowledged_; });
    for (const std::string& path : paths) session_.HandOff(kScanPathMessage, path, [this] { ++acknowledged_; });
    session_.HandOff(kFinishBatchMessage, {}, [this] { ++acknowledged_; });
  }
  std::vector<std::string> RowNames() const { return Names(session_.Rows()); }
  std::vector<bool> Checks() const {
    std::vector<bool> checks;
    for (const Row& row : session_.Rows().rows) checks.push_back(row.checked);
    return checks;
  }
  std::string P(const std::string& relative) const { return (root_ / relative).string(); }
  size_t RowOf(const std::string& name) const {
    const std::vector<std::string> names = RowNames();
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  }

  FakeKind kind_;
  std::vector<std::string> log_;
  bool hold_work_ = false;
  std::deque<std::function<void()>> held_;
  Selection selection_;
  std::string panels_[3];
  std::string carrier_;
  std::function<void()> while_error_shown_;
  bool confirm_ = true;
  bool real_trash_ = false;  // Delete's move really moves to the trash of XDG_DATA_HOME
  std::vector<std::string> trashed_;
  std::string note_;
  int acknowledged_ = 0;
  FinderSession session_{kind_, View()};
};

// Start-up, a second start, "Check dublicate" and Delete, one after another.
TEST_F(FinderSessionTest, StartUpHandOffCheckDuplicateAndDelete) {
  Write("a1/f", "12345");
  Write("c1/f", "12345");
  kind_.files = {{"/d/a1", {P("a1/f")}}, {"/d/b1", {}}, {"/d/c1", {P("c1/f")}}};

  session_.StartUp({"/a", "/b"});
  EXPECT_EQ(log_, (std::vector<std::string>{"Поиск", "Поиск", "Сравнение", "idle"}));
  EXPECT_EQ(panels_[1], "Всего в списке: 2");
  EXPECT_EQ(panels_[2], "Дубликатов: 0");

  HandOff({"/c"});
  EXPECT_EQ(acknowledged_, 3);
  EXPECT_EQ(carrier_, "/c");
  EXPECT_EQ(panels_[1], "Всего в списке: 3");
  EXPECT_EQ(panels_[2], "Дубликатов: 2");
  EXPECT_TRUE(panels_[0].starts_with("Заняло времени: ")) << panels_[0];

  session_.CheckDuplicates();
  const std::vector<std::string> order = RowNames();
  ASSERT_EQ(order.size(), 3u);
  // The copy that stands last stays unchecked.
  const std::string kept = order[2] == "b1" ? order[1] : order[2];
  const std::string checked = kept == "a1" ? "c1" : "a1";

  session_.Delete();
  EXPECT_EQ(trashed_, std::vector<std::string>{P(checked + "/f")});
  EXPECT_EQ(note_, "");
  std::vector<std::string> left = RowNames();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"b1", kept}));
  EXPECT_EQ(panels_[1], "Всего в списке: 2");
  EXPECT_EQ(panels_[2], "Дубликатов: 0");
  EXPECT_TRUE(session_.Idle());
}

// Each way in ends a failed scan by its own rule.
TEST_F(FinderSessionTest, EachWayInEndsAFailedScanByItsOwnRule) {
  // Start-up and drops: the batch ends there, without its other paths and its pass.
  for (bool drop : {false, true}) {
    log_.clear();
    if (drop) {
      session_.Drop({"/c", "/missing", "/b"});
    } else {
      session_.StartUp({"/a", "/missing", "/b"});
    }
    EXPECT_EQ(log_, (std::vector<std::string>{"Поиск", "Поиск", "error File access denied.", "idle"}));
    EXPECT_EQ(panels_[1], "");  // no pass ran
    EXPECT_TRUE(session_.Idle());
  }
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"a1", "c1"}));

  // A second start: only that path is lost, and the box comes once the message's job has ended.
  log_.clear();
  HandOff({"/missing", "/b"});
  EXPECT_EQ(log_, (std::vector<std::string>{"Поиск", "error File access denied.", "Поиск", "Сравнение", "idle"}));
  EXPECT_EQ(panels_[1], "Всего в списке: 3");
  EXPECT_EQ(acknowledged_, 4);

  // A second start that went away inside two nested batches: one pass ends both.
  log_.clear();
  session_.HandOff(kBeginBatchMessage, {}, [] {});
  session_.HandOff(kBeginBatchMessage, {}, [] {});
  session_.HandOff(kScanPathMessage, "/a", [] {});
  EXPECT_FALSE(session_.Idle());
  session_.HandOffEnded();
  EXPECT_EQ(log_, (std::vector<std::string>{"Поиск", "Сравнение", "idle"}));
  EXPECT_EQ(panels_[1], "Всего в списке: 4");
  session_.HandOffEnded();  // nothing left open: no pass
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "Сравнение"), 1);

  // Delete of a row whose files cannot be collected removes nothing and skips the pass.
  session_.CheckAll();
  log_.clear();
  session_.Delete();
  EXPECT_EQ(log_, (std::vector<std::string>{"Сбор файлов", "error File access denied.", "idle"}));
  EXPECT_EQ(RowNames().size(), 4u);
  EXPECT_TRUE(trashed_.empty());
}

// Between two messages of a second start, other jobs wait for its batch; its own
// messages go ahead of them, and the waiting jobs then run in the order they came.
TEST_F(FinderSessionTest, WhatArrivesWhileWorkRunsOrAnotherBatchIsOpenWaits) {
  hold_work_ = true;
  session_.HandOff(kBeginBatchMessage, {}, [this] { ++acknowledged_; });
  session_.HandOff(kScanPathMessage, "/a", [this] { ++acknowledged_; });
  EXPECT_EQ(acknowledged_, 1);  // the scan's acknowledgement waits for its work
  session_.Drop({"/b"});
  session_.CheckAll();
  session_.SortByColumn(0);
  EXPECT_FALSE(session_.SetChecked(0, true));  // no rows yet; and a worker reads them
  RunHeld();
  EXPECT_EQ(acknowledged_, 2);
  EXPECT_EQ(RowNames(), std::vector<std::string>{"a1"});
  EXPECT_TRUE(Checks() == std::vector<bool>{false});  // the check command still waits for the batch

  session_.HandOff(kFinishBatchMessage, {}, [this] { ++acknowledged_; });
  RunHeld();
  EXPECT_EQ(acknowledged_, 3);
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"b1", "a1"}));  // the sort came last: by name, descending
  EXPECT_EQ(Checks(), (std::vector<bool>{true, true}));           // ran after the drop
  EXPECT_TRUE(session_.Idle());
  EXPECT_EQ(log_, (std::vector<std::string>{"Поиск", "Сравнение", "Поиск", "Сравнение", "Сортировка", "idle"}));
}

// A failure is shown once its job has ended: a second start's batch runs at once
// while the box is open, instead of waiting until the user has closed it.
TEST_F(FinderSessionTest, HandOffRunsWhileAnErrorIsShown) {
  while_error_shown_ = [this] { HandOff({"/b"}); };
  session_.StartUp({"/missing"});
  EXPECT_EQ(log_,
            (std::vector<std::string>{"Поиск", "error File access denied.", "Поиск", "Сравнение", "idle", "idle"}));
  EXPECT_EQ(RowNames(), std::vector<std::string>{"b1"});
}

// A Cancel skips the rest of its own batch's paths, not its pass, and not the next batch.
TEST_F(FinderSessionTest, CancelSkipsTheRestOfItsBatchOnly) {
  kind_.on_scan = [](const std::string& path, RowStore&, Progress& progress) {
    if (path == "/cancel") progress.Cancel();
  };
  session_.StartUp({"/a", "/cancel", "/b"});
  session_.StartUp({"/cancel", "/c"});
  EXPECT_EQ(RowNames(), std::vector<std::string>{"a1"});
  EXPECT_EQ(panels_[1], "Всего в списке: 1");
  EXPECT_TRUE(session_.Idle());
}

// The selection is read when a command runs and follows its rows through a sort, a
// pass and Delete; the commands for selected rows check only those.
TEST_F(FinderSessionTest, SelectionFollowsItsRows) {
  session_.StartUp({"/b", "/a", "/c"});
  const std::vector<std::string> before = RowNames();
  selection_ = {0, 2};
  std::vector<std::string> selected{before[0], before[2]};
  std::sort(selected.begin(), selected.end());
  auto names_of = [this](const Selection& rows) {
    std::vector<std::string> names;
    for (size_t i : rows) names.push_back(RowNames()[i]);
    std::sort(names.begin(), names.end());
    return names;
  };
  session_.CheckSelected();
  session_.SortByColumn(0);
  EXPECT_NE(RowNames(), before);
  EXPECT_EQ(names_of(selection_), selected);
  session_.StartUp({});
  EXPECT_EQ(names_of(selection_), selected);
  for (size_t i = 0; i < RowNames().size(); ++i) {
    const bool is_selected = std::find(selection_.begin(), selection_.end(), i) != selection_.end();
    EXPECT_EQ(session_.Rows().rows[i].checked, is_selected) << RowNames()[i];
    EXPECT_FALSE(session_.Rows().rows[i].carried);
  }
  session_.UncheckSelected();
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false}));
}

// Delete where the user declines: nothing goes, no row leaves, and the pass runs again.
TEST_F(FinderSessionTest, DeclinedDeleteKeepsTheRowsAndRunsThePass) {
  Write("a1/f", "12345");
  kind_.files = {{"/d/a1", {P("a1/f")}}};
  session_.StartUp({"/a", "/c"});
  ASSERT_TRUE(session_.SetChecked(RowNames()[0] == "a1" ? 0 : 1, true));
  confirm_ = false;
  log_.clear();
  session_.Delete();
  EXPECT_EQ(trashed_, std::vector<std::string>{P("a1/f")});
  EXPECT_EQ(RowNames().size(), 2u);
  EXPECT_EQ(log_, (std::vector<std::string>{"Сбор файлов", "Сравнение", "idle"}));

  // With no row checked nothing is handed over, the rows stay and the pass runs.
  session_.UncheckAll();
  trashed_.clear();
  log_.clear();
  session_.Delete();
  EXPECT_TRUE(trashed_.empty());
  EXPECT_EQ(RowNames().size(), 2u);
  EXPECT_EQ(log_, (std::vector<std::string>{"Сбор файлов", "Сравнение", "idle"}));
}

// The pass that follows Delete and cannot read a row names it and says why; a pass the
// user asked for by a batch tells the error as it stands.
TEST_F(FinderSessionTest, ThePassAfterDeleteNamesTheRowItCannotRead) {
  Write("a1/f", "12345");
  kind_.listings["/e"] = {{"e1", 5}};
  kind_.sums["/d/e1"] = {7, {1, 1}};
  kind_.files = {{"/d/a1", {P("a1/f")}}};
  session_.StartUp({"/a", "/c", "/e"});
  ASSERT_TRUE(session_.SetChecked(RowOf("a1"), true));
  kind_.sums.erase("/d/c1");  // gone since the search
  const std::string c1 = session_.Rows().RowPath(session_.Rows().rows[RowOf("c1")]);
  log_.clear();
  session_.Delete();
  EXPECT_EQ(trashed_, std::vector<std::string>{P("a1/f")});
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Сбор файлов", "Сравнение",
                      "error Сравнение остановлено: не удалось прочитать «" + c1 + "»: файл не найден.", "idle"}));

  log_.clear();
  session_.Drop({"/b"});
  EXPECT_EQ(log_, (std::vector<std::string>{"Поиск", "Сравнение", "error File not found.", "idle"}));
}

// A Cancel while Delete reads the kept copies again ends it before the question:
// nothing moves and no row leaves, and the pass runs.
TEST_F(FinderSessionTest, CancelBeforeTheQuestionMovesNothing) {
  Write("a1/f", "12345");
  kind_.files = {{"/d/a1", {P("a1/f")}}};
  session_.StartUp({"/a", "/c"});
  ASSERT_TRUE(session_.SetChecked(RowNames()[0] == "a1" ? 0 : 1, true));
  hold_work_ = true;
  session_.Delete();
  session_.BatchProgress().Cancel();
  RunHeld();
  EXPECT_TRUE(trashed_.empty());
  EXPECT_EQ(RowNames().size(), 2u);
  EXPECT_TRUE(session_.Idle());
}

// Three partner groups in several folders, found by a scan of "/t": f1 and f2,
// g1 and g2, h1 and h2.
class KeepRulesSessionTest : public FinderSessionTest {
 protected:
  KeepRulesSessionTest() {
    kind_.listings = {{"/t", {}}};
    kind_.on_scan = [this](const std::string&, RowStore& rows, Progress&) {
      for (const auto& [folder, name, size] : copies_) {
        Row row;
        row.folder = rows.texts.Add(folder);
        row.name = rows.texts.Add(name);
        row.size = size;
        rows.rows.push_back(row);
      }
    };
    for (const auto& [folder, name, size] : copies_) {
      const std::string path = folder + "/" + name;
      kind_.sums[path] = {static_cast<uint32_t>(size), {static_cast<uint64_t>(size), 1}};
      kind_.files[path] = {path};
    }
    session_.StartUp({"/t"});
  }
  std::vector<std::string> CheckedNames() const {
    std::vector<std::string> names;
    for (const Row& row : session_.Rows().rows) {
      if (row.checked) names.emplace_back(session_.Rows().Name(row));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  const std::vector<std::tuple<std::string, std::string, int64_t>> copies_{{"/keep", "f1", 5},     {"/other", "f2", 5},
                                                                           {"/keep/sub", "g1", 7}, {"/other", "g2", 7},
                                                                           {"/other", "h1", 9},    {"/x", "h2", 9}};
};

// The rules without the disk: each first unchecks every row, then checks the
// copies that are not kept; groups the rule says nothing about stay unchecked.
TEST_F(KeepRulesSessionTest, FolderAndPathLengthRules) {
  session_.CheckAll();
  selection_ = {RowOf("f1")};
  session_.KeepInSelectedFolder();
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f2", "g2"}));  // g1 lies below the folder

  session_.KeepShortestPath();
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f2", "g1", "h1"}));

  selection_ = {};  // no row selected: nothing changes
  session_.KeepInSelectedFolder();
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f2", "g1", "h1"}));
}

// The time rules read the times on the session's worker; a copy whose time cannot
// be read is neither kept nor checked, and a tie keeps the copy that stands last.
TEST_F(KeepRulesSessionTest, TimeRulesReadTheTimesAsWork) {
  const std::map<std::string, ModTime> times{
      {"/keep/f1", 10}, {"/other/f2", 20}, {"/keep/sub/g1", 5}, {"/other/g2", 5}, {"/x/h2", 3}};
  const auto read = [&times](const std::string& path) -> std::optional<ModTime> {
    const auto it = times.find(path);
    if (it == times.end()) return std::nullopt;
    return it->second;
  };
  const std::string g_first = RowOf("g1") < RowOf("g2") ? "g1" : "g2";
  log_.clear();
  session_.KeepOldest(read);
  EXPECT_EQ(log_, (std::vector<std::string>{"Чтение дат изменения", "idle"}));
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f2", g_first}));

  session_.KeepNewest(read);
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f1", g_first}));

  // Cancel while the times are read: the checks stay as they were.
  session_.CheckAll();
  hold_work_ = true;
  session_.KeepOldest(read);
  session_.BatchProgress().Cancel();
  RunHeld();
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f1", "f2", "g1", "g2", "h1", "h2"}));
  EXPECT_TRUE(session_.Idle());
}

// "Сохранить список...": the rows in list order with their check box, as work; a
// file that cannot be written is reported and leaves nothing behind.
TEST_F(FinderSessionTest, SaveListWritesTheRowsAsShown) {
  session_.StartUp({"/a", "/b"});
  session_.SortByColumn(0);
  ASSERT_TRUE(session_.SetChecked(RowOf("a1"), true));
  log_.clear();
  session_.SaveList(P("list.csv"), {{kNameColumn, "Имя"}, {kSizeColumn, "Размер (байт)"}});
  EXPECT_EQ(log_, (std::vector<std::string>{"Сохранение списка", "idle"}));
  std::ifstream in(root_ / "list.csv", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string a1 = "да,a1,5\r\n", b1 = "нет,b1,3\r\n";
  EXPECT_EQ(text, "\xEF\xBB\xBFОтмечено,Имя,Размер (байт)\r\n" + (RowOf("a1") == 0 ? a1 + b1 : b1 + a1));

  log_.clear();
  session_.SaveList(P("missing/list.csv"), {{kNameColumn, "Имя"}});
  ASSERT_EQ(log_.size(), 3u);
  EXPECT_TRUE(log_[1].starts_with("error ")) << log_[1];
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));
}
#ifndef _WIN32  // the freedesktop trash
// Delete into a private trash, then its undo: the rows come back as they were,
// the files with their bytes, time and mode, and a file whose place was taken
// meanwhile stays in the trash, named in the notice, its row out of the list.
TEST_F(FinderSessionTest, UndoDeletePutsBackFilesAndRowsButNeverReplaces) {
  const testing::ScopedEnv data_home("XDG_DATA_HOME", P("data"));
  real_trash_ = true;
  Write("a1/f", "12345");
  Write("a1/g", "abc");
  Write("b1/f", "xyz");
  Write("c1/f", "12345");
  ASSERT_EQ(::chmod(P("a1/f").c_str(), 0640), 0);
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
  std::filesystem::last_write_time(P("a1/f"), old_time);
  kind_.files = {{"/d/a1", {P("a1/f"), P("a1/g")}}, {"/d/b1", {P("b1/f")}}, {"/d/c1", {P("c1/f")}}};

  session_.StartUp({"/a", "/b", "/c"});
  EXPECT_FALSE(session_.CanUndo());
  const std::vector<std::string> names = RowNames();
  std::vector<bool> checks;
  for (size_t i = 0; i < names.size(); ++i) {
    checks.push_back(names[i] != "c1");
    ASSERT_TRUE(session_.SetChecked(i, checks.back()));
  }
  const Row a1_before = session_.Rows().rows[std::find(names.begin(), names.end(), "a1") - names.begin()];

  session_.Delete();
  EXPECT_EQ(RowNames(), std::vector<std::string>{"c1"});
  EXPECT_FALSE(std::filesystem::exists(P("a1/f")));
  ASSERT_TRUE(session_.CanUndo());
  confirm_ = false;  // a Delete that moves nothing leaves the last one to undo
  session_.CheckAll();
  session_.Delete();
  session_.UncheckAll();
  confirm_ = true;
  EXPECT_TRUE(session_.CanUndo());

  Write("b1/f", "new b1");  // takes the place of the file in the trash
  log_.clear();
  session_.UndoDelete();
  EXPECT_FALSE(session_.CanUndo());
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_EQ(log_[0], "Восстановление");
  EXPECT_EQ(log_[1], "Сравнение");
  EXPECT_EQ(log_[2], "notice Не удалось вернуть на место файлов: 1\n\n" + P("b1/f") + ": его место уже занято");
  EXPECT_EQ(log_[3], "idle");

  // a1 is back where it stood, checked, with its cells; b1's file stayed out, and so did its row.
  std::vector<std::string> back = names;
  back.erase(std::find(back.begin(), back.end(), "b1"));
  EXPECT_EQ(RowNames(), back);
  const Row& a1 = session_.Rows().rows[std::find(back.begin(), back.end(), "a1") - back.begin()];
  EXPECT_TRUE(a1.checked);
  EXPECT_EQ(a1.size, a1_before.size);
  EXPECT_EQ(a1.crc, a1_before.crc);
  EXPECT_EQ(a1.has_crc, a1_before.has_crc);
  EXPECT_EQ(panels_[2], "Дубликатов: 2");  // the pass ran over the rows put back

  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_EQ(read(P("a1/f")), "12345");
  EXPECT_EQ(read(P("a1/g")), "abc");
  EXPECT_EQ(read(P("b1/f")), "new b1");
  struct stat st {};
  ASSERT_EQ(::stat(P("a1/f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::filesystem::last_write_time(P("a1/f")), old_time);
  // Only b1's file is left in the trash, with its info file, for the desktop to restore.
  const auto entries = [this](const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(P(folder))) found.push_back(entry.path().string());
    return found;
  };
  ASSERT_EQ(entries("data/Trash/files").size(), 1u);
  EXPECT_EQ(read(entries("data/Trash/files")[0]), "xyz");
  EXPECT_EQ(entries("data/Trash/info").size(), 1u);

  log_.clear();
  session_.UndoDelete();  // nothing left to undo
  EXPECT_EQ(log_, std::vector<std::string>{"idle"});
}
#endif

}  // namespace
}  // namespace kit::dup
