#include "hexview/search_session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "hexview/view_model.hpp"
#include "platform/tests/file_bytes.hpp"
#include "platform/tests/scratch_file.hpp"

namespace kit::hexview {
namespace {

using kit::test_files::WriteBytes;

// A viewed file of 64 rows of dots with "ab" at two offsets, and the session over it.
class SearchSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string bytes(64 * 16, '.');
    bytes.replace(16, 2, "ab");
    bytes.replace(700, 2, "ab");
    WriteBytes(path_, bytes);
    ASSERT_TRUE(model_.OpenViewFile(path_, 411));
  }
  void TearDown() override { std::filesystem::remove(path_); }

  SearchEnd Search(std::unique_ptr<SearchPass> pass) {
    EXPECT_NE(pass, nullptr);
    if (!pass) return {};
    pass->Run();
    return session_.End(*pass);
  }

  std::string path_ = scratch::FreshPath("hexview-session-").string();
  ViewModel model_;
  SearchSession session_{model_};
};

// A search goes on after its match; at the end of the file it asks to go on from the
// top, and that pass stops where the search began.
TEST_F(SearchSessionTest, FindsOnFromTheMatchAndWrapsOnceToWhereItBegan) {
  ASSERT_FALSE(session_.Ask({"AB", PatternKind::kCp1251Text, true}));
  EXPECT_EQ(Search(session_.FromView()).kind, SearchEnd::kShowMatch);
  EXPECT_EQ(model_.highlight().offset, 16u);
  EXPECT_EQ(model_.highlight().length, 2u);
  EXPECT_EQ(Search(session_.FromView()).kind, SearchEnd::kShowMatch);
  EXPECT_EQ(model_.highlight().offset, 700u);

  const SearchEnd at_end = Search(session_.FromView());
  EXPECT_EQ(at_end.kind, SearchEnd::kAskWrap);
  EXPECT_EQ(at_end.text, "«AB» не найдено до конца файла. Продолжить поиск с начала?");
  std::unique_ptr<SearchPass> wrap = session_.Wrap();
  EXPECT_EQ(wrap->first, 0u);
  EXPECT_EQ(wrap->last, 701u);
  EXPECT_EQ(Search(std::move(wrap)).kind, SearchEnd::kShowMatch);
  EXPECT_EQ(model_.highlight().offset, 16u);

  // Absent: asked once, then told; from the top, told at once.
  ASSERT_FALSE(session_.Ask({"zz", PatternKind::kCp1251Text, false}));
  EXPECT_EQ(Search(session_.FromView()).kind, SearchEnd::kAskWrap);
  const SearchEnd after_wrap = Search(session_.Wrap());
  EXPECT_EQ(after_wrap.kind, SearchEnd::kInform);
  EXPECT_EQ(after_wrap.text, "«zz» не найдено.");
  ASSERT_TRUE(model_.OpenViewFile(path_, 411));
  EXPECT_EQ(Search(session_.FromView()).kind, SearchEnd::kInform);
}

// A file cut before the search began is searched as it is now: the search does not
// take the cut for one made during it, and the view is shortened to tell it.
TEST_F(SearchSessionTest, AFileCutBeforeTheSearchIsSearchedAsItIs) {
  std::filesystem::resize_file(path_, 650);  // the "ab" at 700 goes
  ASSERT_FALSE(session_.Ask({"ab", PatternKind::kCp1251Text, false}));
  EXPECT_EQ(Search(session_.FromView()).kind, SearchEnd::kShowMatch);
  EXPECT_EQ(model_.highlight().offset, 16u);
  EXPECT_EQ(model_.file_size(), 650u);
  const std::optional<Shortening> told = model_.TakeShortening();
  ASSERT_TRUE(told);
  EXPECT_EQ(told->old_size, 64u * 16);
  EXPECT_EQ(Search(session_.FromView()).kind, SearchEnd::kAskWrap);
}

// A bad pattern is refused with its reason and the last request stays; a pass made
// before the view's file changed ends without touching the view.
TEST_F(SearchSessionTest, BadPatternKeepsTheLastAndAStalePassChangesNothing) {
  ASSERT_FALSE(session_.Ask({"ab", PatternKind::kCp1251Text, false}));
  EXPECT_TRUE(session_.Ask({"ABC", PatternKind::kHexBytes, false}).has_value());
  EXPECT_EQ(session_.last_request().text, "ab");
  EXPECT_EQ(session_.last_request().kind, PatternKind::kCp1251Text);

  std::unique_ptr<SearchPass> pass = session_.FromView();
  pass->Run();
  EXPECT_EQ(pass->outcome.kind, SearchOutcome::kFound);
  session_.Forget();
  EXPECT_EQ(session_.End(*pass).kind, SearchEnd::kNothing);
  EXPECT_EQ(model_.highlight().length, 0u);
}

// Files of /sys give a size of a page and hold fewer bytes: the search says that the
// data ended before the size, not that a read failed.
TEST(SearchSessionShortFile, DataEndingBeforeTheSizeIsToldSo) {
  const std::string path = "/sys/kernel/uevent_seqnum";
  std::error_code error;
  if (std::filesystem::file_size(path, error) < 64 || error) GTEST_SKIP() << "no file of /sys to read";
  ViewModel model;
  ASSERT_TRUE(model.OpenViewFile(path, 411));
  SearchSession session(model);
  ASSERT_FALSE(session.Ask({"kit: absent", PatternKind::kCp1251Text, false}));
  std::unique_ptr<SearchPass> pass = session.FromView();
  pass->Run();
  EXPECT_EQ(pass->outcome.kind, SearchOutcome::kEndsBeforeSize);
  const SearchEnd end = session.End(*pass);
  EXPECT_EQ(end.kind, SearchEnd::kFail);
  EXPECT_EQ(end.text.find("I/O error"), std::string::npos) << end.text;
  EXPECT_EQ(end.text.rfind("Данные файла кончились раньше его размера", 0), 0u) << end.text;
}

}  // namespace
}  // namespace kit::hexview
