#include "dupfinder/session/finder_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dupfinder/session/tests/session_fixture.hpp"
#include "platform/hand_off_numbers.hpp"

namespace kit::dup {
namespace {

using FinderSessionTest = testing::SessionFixture;

// Start-up, a second start, "Check dublicate" and Delete, one after another.
TEST_F(FinderSessionTest, StartUpHandOffCheckDuplicateAndDelete) {
  Write("a1/f", "12345");
  Write("c1/f", "12345");
  kind_.files = {{"/d/a1", {P("a1/f")}}, {"/d/b1", {}}, {"/d/c1", {P("c1/f")}}};

  session_.StartUp({"/a", "/b"});
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Поиск", "Поиск", "Сравнение", "idle"}));
  EXPECT_EQ(view_.panels[1], "Всего в списке: 2");
  EXPECT_EQ(view_.panels[2], "Дубликатов: 0");

  HandOff({"/c"});
  EXPECT_EQ(acknowledged_, 3);
  EXPECT_EQ(view_.carrier, "/c");
  EXPECT_EQ(view_.panels[1], "Всего в списке: 3");
  EXPECT_EQ(view_.panels[2], "Дубликатов: 2");
  EXPECT_TRUE(view_.panels[0].starts_with("Заняло времени: ")) << view_.panels[0];

  session_.CheckDuplicates();
  const std::vector<std::string> order = RowNames();
  ASSERT_EQ(order.size(), 3u);
  // The copy that stands last stays unchecked.
  const std::string kept = order[2] == "b1" ? order[1] : order[2];
  const std::string checked = kept == "a1" ? "c1" : "a1";

  deletes_.Delete();
  EXPECT_EQ(view_.trashed, std::vector<std::string>{P(checked + "/f")});
  EXPECT_EQ(view_.note, "");
  std::vector<std::string> left = RowNames();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"b1", kept}));
  EXPECT_EQ(view_.panels[1], "Всего в списке: 2");
  EXPECT_EQ(view_.panels[2], "Дубликатов: 0");
  EXPECT_TRUE(session_.Idle());
}

// Each way in ends a failed scan by its own rule.
TEST_F(FinderSessionTest, EachWayInEndsAFailedScanByItsOwnRule) {
  // Start-up and drops: the batch ends there, without its other paths and its pass.
  for (bool drop : {false, true}) {
    view_.log.clear();
    if (drop) {
      session_.Drop({"/c", "/missing", "/b"});
    } else {
      session_.StartUp({"/a", "/missing", "/b"});
    }
    EXPECT_EQ(view_.log, (std::vector<std::string>{"Поиск", "Поиск", "error File access denied.", "idle"}));
    EXPECT_EQ(view_.panels[1], "");  // no pass ran
    EXPECT_TRUE(session_.Idle());
  }
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"a1", "c1"}));

  // A second start: only that path is lost, and the box comes once the message's job has ended.
  view_.log.clear();
  HandOff({"/missing", "/b"});
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Поиск", "error File access denied.", "Поиск", "Сравнение", "idle"}));
  EXPECT_EQ(view_.panels[1], "Всего в списке: 3");
  EXPECT_EQ(acknowledged_, 4);

  // A second start that went away inside two nested batches: one pass ends both.
  view_.log.clear();
  session_.HandOff(kBeginBatchMessage, {}, [] {});
  session_.HandOff(kBeginBatchMessage, {}, [] {});
  session_.HandOff(kScanPathMessage, "/a", [] {});
  EXPECT_FALSE(session_.Idle());
  session_.HandOffEnded();
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Поиск", "Сравнение", "idle"}));
  EXPECT_EQ(view_.panels[1], "Всего в списке: 4");
  session_.HandOffEnded();  // nothing left open: no pass
  EXPECT_EQ(std::count(view_.log.begin(), view_.log.end(), "Сравнение"), 1);
}

// Between two messages of a second start, other jobs wait for its batch; its own
// messages go ahead of them, and the waiting jobs then run in the order they came.
TEST_F(FinderSessionTest, WhatArrivesWhileWorkRunsOrAnotherBatchIsOpenWaits) {
  view_.hold_work = true;
  session_.HandOff(kBeginBatchMessage, {}, [this] { ++acknowledged_; });
  session_.HandOff(kScanPathMessage, "/a", [this] { ++acknowledged_; });
  EXPECT_EQ(acknowledged_, 1);  // the scan's acknowledgement waits for its work
  session_.Drop({"/b"});
  session_.CheckAll();
  session_.SortByColumn(0);
  EXPECT_FALSE(session_.SetChecked(0, true));  // no rows yet; and a worker reads them
  view_.RunHeld();
  EXPECT_EQ(acknowledged_, 2);
  EXPECT_EQ(RowNames(), std::vector<std::string>{"a1"});
  EXPECT_TRUE(Checks() == std::vector<bool>{false});  // the check command still waits for the batch

  session_.HandOff(kFinishBatchMessage, {}, [this] { ++acknowledged_; });
  view_.RunHeld();
  EXPECT_EQ(acknowledged_, 3);
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"b1", "a1"}));  // the sort came last: by name, descending
  EXPECT_EQ(Checks(), (std::vector<bool>{true, true}));           // ran after the drop
  EXPECT_TRUE(session_.Idle());
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Поиск", "Сравнение", "Поиск", "Сравнение", "Сортировка", "idle"}));
}

// A failure is shown once its job has ended: a second start's batch runs at once
// while the box is open, instead of waiting until the user has closed it.
TEST_F(FinderSessionTest, HandOffRunsWhileAnErrorIsShown) {
  view_.while_error_shown = [this] { HandOff({"/b"}); };
  session_.StartUp({"/missing"});
  EXPECT_EQ(view_.log,
            (std::vector<std::string>{"Поиск", "error File access denied.", "Поиск", "Сравнение", "idle", "idle"}));
  EXPECT_EQ(RowNames(), std::vector<std::string>{"b1"});
}

// A Cancel skips the rest of its own batch's paths, not its pass, and not the next batch.
TEST_F(FinderSessionTest, CancelSkipsTheRestOfItsBatchOnly) {
  kind_.on_scan = [](const std::string& path, RowStore&, JobProgress& progress) {
    if (path == "/cancel") progress.Cancel();
  };
  session_.StartUp({"/a", "/cancel", "/missing"});  // the path that would fail is not tried
  session_.StartUp({"/cancel", "/c"});
  EXPECT_EQ(RowNames(), std::vector<std::string>{"a1"});
  EXPECT_EQ(view_.panels[1], "Всего в списке: 1");
  EXPECT_FALSE(view_.ShowedAMessage());
  EXPECT_TRUE(session_.Idle());
}

// A command given between the messages of a second start's batch, while nothing runs,
// waits for that batch; the batch's later messages still go ahead of it.
TEST_F(FinderSessionTest, CommandBetweenHandOffMessagesWaitsForTheBatch) {
  struct Case {
    const char* name;
    std::function<void(FinderSession& session)> command;
    std::vector<std::string> log;
    size_t rows;
    size_t checked;
    std::string panel1;
  };
  const std::vector<std::string> batch{"Поиск", "Поиск", "Сравнение"};
  const auto then = [&batch](std::vector<std::string> more) {
    std::vector<std::string> log = batch;
    log.insert(log.end(), more.begin(), more.end());
    return log;
  };
  const Case cases[] = {
      {"Clear", [](FinderSession& s) { s.Clear(); }, then({"idle"}), 0, 0, "Всего в списке: 0"},
      {"Drop", [](FinderSession& s) { s.Drop({"/b"}); }, then({"Поиск", "Сравнение", "idle"}), 3, 0,
       "Всего в списке: 3"},
      {"CheckAll", [](FinderSession& s) { s.CheckAll(); }, then({"idle"}), 2, 2, "Всего в списке: 2"},
      {"SortByColumn", [](FinderSession& s) { s.SortByColumn(0); }, then({"Сортировка", "idle"}), 2, 0,
       "Всего в списке: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_.Clear();
    view_.log.clear();
    acknowledged_ = 0;
    session_.HandOff(kBeginBatchMessage, {}, [this] { ++acknowledged_; });
    session_.HandOff(kScanPathMessage, "/a", [this] { ++acknowledged_; });
    ASSERT_EQ(acknowledged_, 2);  // nothing runs now
    c.command(session_);
    EXPECT_EQ(view_.log, (std::vector<std::string>{"Поиск"}));
    session_.HandOff(kScanPathMessage, "/c", [this] { ++acknowledged_; });
    EXPECT_EQ(acknowledged_, 3);
    session_.HandOff(kFinishBatchMessage, {}, [this] { ++acknowledged_; });
    EXPECT_EQ(acknowledged_, 4);
    EXPECT_EQ(view_.log, c.log);
    EXPECT_EQ(RowNames().size(), c.rows);
    EXPECT_EQ(CheckedNames().size(), c.checked);
    EXPECT_EQ(view_.panels[1], c.panel1);
    EXPECT_TRUE(session_.Idle());
  }
}

// The selection is read when a command runs and follows its rows through a sort, a
// pass and Delete; the commands for selected rows check only those.
TEST_F(FinderSessionTest, SelectionFollowsItsRows) {
  session_.StartUp({"/b", "/a", "/c"});
  const std::vector<std::string> before = RowNames();
  view_.selection = {0, 2};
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
  EXPECT_EQ(names_of(view_.selection), selected);
  session_.StartUp({});
  EXPECT_EQ(names_of(view_.selection), selected);
  for (size_t i = 0; i < RowNames().size(); ++i) {
    const bool is_selected = std::find(view_.selection.begin(), view_.selection.end(), i) != view_.selection.end();
    EXPECT_EQ(session_.Rows().rows[i].checked, is_selected) << RowNames()[i];
    EXPECT_FALSE(session_.Rows().rows[i].carried);
  }
  session_.UncheckSelected();
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false}));
}

}  // namespace
}  // namespace kit::dup
