#include "dupfinder/session/keep_command.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dupfinder/session/tests/session_fixture.hpp"

namespace kit::dup {
namespace {

// Three partner groups in several folders, found by a scan of "/t": f1 and f2,
// g1 and g2, h1 and h2.
class KeepCommandTest : public testing::SessionFixture {
 protected:
  KeepCommandTest() {
    kind_.listings = {{"/t", {}}};
    kind_.on_scan = [this](const std::string&, RowStore& rows, JobProgress&) {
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
  const std::vector<std::tuple<std::string, std::string, int64_t>> copies_{{"/keep", "f1", 5},     {"/other", "f2", 5},
                                                                           {"/keep/sub", "g1", 7}, {"/other", "g2", 7},
                                                                           {"/other", "h1", 9},    {"/x", "h2", 9}};
};

// The rules without the disk: each first unchecks every row, then checks the
// copies that are not kept; groups the rule says nothing about stay unchecked.
TEST_F(KeepCommandTest, FolderAndPathLengthRules) {
  session_.CheckAll();
  view_.selection = {RowOf("f1")};
  RunKeepRule(session_, KeepRule::kInSelectedFolder);
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f2", "g2"}));  // g1 lies below the folder

  RunKeepRule(session_, KeepRule::kShortestPath);
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f2", "g1", "h1"}));

  view_.selection = {};  // no row selected: nothing changes
  RunKeepRule(session_, KeepRule::kInSelectedFolder);
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f2", "g1", "h1"}));
}

// The time rules read the times on the session's worker; a copy whose time cannot
// be read is neither kept nor checked, and a tie keeps the copy that stands last.
TEST_F(KeepCommandTest, TimeRulesReadTheTimesAsWork) {
  const std::map<std::string, ModTime> times{
      {"/keep/f1", 10}, {"/other/f2", 20}, {"/keep/sub/g1", 5}, {"/other/g2", 5}, {"/x/h2", 3}};
  const auto read = [&times](const std::string& path) -> std::optional<ModTime> {
    const auto it = times.find(path);
    if (it == times.end()) return std::nullopt;
    return it->second;
  };
  const std::string g_first = RowOf("g1") < RowOf("g2") ? "g1" : "g2";
  view_.log.clear();
  RunKeepRule(session_, KeepRule::kOldest, read);
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Чтение дат изменения", "idle"}));
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f2", g_first}));

  RunKeepRule(session_, KeepRule::kNewest, read);
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f1", g_first}));

  // Cancel while the times are read: the checks stay as they were.
  session_.CheckAll();
  view_.hold_work = true;
  RunKeepRule(session_, KeepRule::kOldest, read);
  session_.BatchProgress().Cancel();
  view_.RunHeld();
  EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"f1", "f2", "g1", "g2", "h1", "h2"}));
  EXPECT_TRUE(session_.Idle());
}

}  // namespace
}  // namespace kit::dup
