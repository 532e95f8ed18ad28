#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "dupfinder/session/delete_command.hpp"
#include "dupfinder/session/finder_session.hpp"
#include "dupfinder/tests/fake_kind.hpp"
#include "dupfinder/tests/recording_view.hpp"
#include "dupfinder/tests/temp_tree_test.hpp"
#include "platform/hand_off_numbers.hpp"

namespace kit::dup::testing {

// A session on the test kind, with Delete and its undo, shown in a RecordingView.
// "/a" and "/c" hold a five-byte row each with the same checksum, "/b" one of three
// bytes; any other path cannot be entered.
class SessionFixture : public TempTreeTest {
 protected:
  SessionFixture() : TempTreeTest("finder_session_") {
    kind_.listings = {{"/a", {{"a1", 5}}}, {"/b", {{"b1", 3}}}, {"/c", {{"c1", 5}}}};
    kind_.sums = {{"/d/a1", {7, {1, 1}}}, {"/d/b1", {8, {2, 2}}}, {"/d/c1", {7, {1, 1}}}};
  }

  // A second start that hands over `paths` in one batch, each message acknowledged.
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
  std::vector<std::string> CheckedNames() const {
    std::vector<std::string> names;
    for (const Row& row : session_.Rows().rows) {
      if (row.checked) names.emplace_back(session_.Rows().Name(row));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string P(const std::string& relative) const { return (root_ / relative).string(); }
  size_t RowOf(const std::string& name) const {
    const std::vector<std::string> names = RowNames();
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  }

  FakeKind kind_;
  RecordingView view_;
  int acknowledged_ = 0;
  FinderSession session_{kind_, view_.View()};
  DeleteCommands deletes_{session_, view_.Trash()};
};

}  // namespace kit::dup::testing
