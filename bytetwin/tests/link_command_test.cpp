#include "bytetwin/link_command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bytetwin/file_kind.hpp"
#include "bytetwin/link_report.hpp"
#include "dupfinder/tests/recording_view.hpp"
#include "dupfinder/tests/temp_tree_test.hpp"

namespace kit::bytetwin {
namespace {

// A file finder's session over a real tree, its work run at once: "a", "b" and
// "c" hold the same bytes, "x" and "y" other ones, "p" and "q" a third.
class LinkCommandTest : public dup::testing::TempTreeTest {
 protected:
  LinkCommandTest() : TempTreeTest("link_command_") {}

  void SetUp() override {
    TempTreeTest::SetUp();
    for (const char* name : {"a", "b", "c"}) Write(name, "hello");
    for (const char* name : {"x", "y"}) Write(name, "world!");
    for (const char* name : {"p", "q"}) Write(name, "12345");
    session_.StartUp({root_.string()});
  }

  void CheckOnly(const std::vector<std::string>& names) {
    const dup::RowStore& rows = session_.Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string name(rows.Name(rows.rows[i]));
      ASSERT_TRUE(session_.SetChecked(i, std::find(names.begin(), names.end(), name) != names.end()));
    }
  }
  std::vector<std::string> Checked() const {
    std::vector<std::string> names;
    for (const dup::Row& row : session_.Rows().rows) {
      if (row.checked) names.emplace_back(session_.Rows().Name(row));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  ino_t Inode(const std::string& name) const {
    struct stat st {};
    return ::stat((root_ / name).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  void Replace(bool allow) {
    ReplaceCheckedWithLinks(session_, {.allow_hard_links =
                                           [this, allow] {
                                             ++questions_;
                                             return allow;
                                           },
                                       .report_left = [this](const std::string& text) { reports_.push_back(text); }});
  }

  FileKind kind_;
  dup::testing::RecordingView view_;
  int questions_ = 0;
  std::vector<std::string> reports_;
  dup::FinderSession session_{kind_, view_.View()};
};

// Each checked copy with a kept partner of the same bytes becomes that copy; a
// group with every copy checked, and a copy whose kept partner changed since the
// search, stay checked and are reported with the reason.
TEST_F(LinkCommandTest, ReplacesWhatItCanAndReportsTheRest) {
  CheckOnly({"a", "b", "x", "y", "p"});
  Write("q", "54321");  // same size, other bytes
  const ino_t p_before = Inode("p");

  Replace(false);
  const bool hard_links = questions_ > 0;  // else the file system shares data
  if (hard_links) {
    EXPECT_EQ(Checked(), (std::vector<std::string>{"a", "b", "p", "x", "y"}));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find(root_.string() + "/a: нужна жёсткая ссылка"), std::string::npos) << reports_[0];
    EXPECT_EQ(view_.panels[2], FreedText(0));
    reports_.clear();
    Replace(true);
  }

  EXPECT_EQ(Checked(), (std::vector<std::string>{"p", "x", "y"}));
  ASSERT_EQ(reports_.size(), 1u);
  const std::string& report = reports_[0];
  EXPECT_TRUE(report.starts_with("Не удалось заменить ссылками файлов: 3\n")) << report;
  EXPECT_NE(report.find(root_.string() + "/x: нет неотмеченной копии"), std::string::npos) << report;
  EXPECT_NE(report.find(root_.string() + "/p: содержимое изменилось"), std::string::npos) << report;
  EXPECT_EQ(Inode("p"), p_before);
  if (hard_links) {
    EXPECT_EQ(Inode("a"), Inode("c"));
    EXPECT_EQ(Inode("b"), Inode("c"));
    EXPECT_NE(view_.panels[2], FreedText(0));
  }
  // The command reports through the status bar and `report_left`, never as an error or a notice.
  EXPECT_FALSE(view_.ShowedAMessage());
  EXPECT_TRUE(session_.Idle());
}

}  // namespace
}  // namespace kit::bytetwin
