#include "hexview/go_to.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hexview/view_model.hpp"
#include "platform/tests/scratch_file.hpp"

namespace kit::hexview {
namespace {

// A viewed file of 100 rows (1600 bytes) in a view of 27 rows: the last first row is 74.
class GoToTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch::MakeSizedFile(path_, 1600);
    ASSERT_TRUE(model_.OpenViewFile(path_.string(), 411));
    ASSERT_EQ(model_.scroll().max_row(), 74u);
  }
  void TearDown() override { std::filesystem::remove(path_); }

  const std::filesystem::path path_ = scratch::FreshPath("hexview-goto-");
  ViewModel model_;
};

// Every form of an offset brings its row to the top, clamped into the scroll range, and
// highlights its byte.
TEST_F(GoToTest, OffsetFormsShowTheirByte) {
  const struct {
    const char* typed;
    uint64_t top;
    uint64_t offset;
  } cases[] = {
      {"0x1F0", 31, 496}, {"$201", 32, 513}, {"1F2h", 31, 498},
      {"499", 31, 499},   {" 0 ", 0, 0},     {"1599", 74, 1599},  // the last byte: clamped
  };
  for (const auto& c : cases) {
    const GoToOutcome outcome = GoTo(model_, c.typed);
    EXPECT_EQ(outcome.kind, GoToOutcome::kShown) << c.typed;
    EXPECT_EQ(outcome.message, "") << c.typed;
    EXPECT_EQ(model_.top_row(), c.top) << c.typed;
    EXPECT_EQ(model_.highlight().offset, c.offset) << c.typed;
    EXPECT_EQ(model_.highlight().length, 1u) << c.typed;
    EXPECT_FALSE(model_.highlight().match) << c.typed;
  }
}

// No number, or past the end: a message that names what was typed, and nothing changes.
TEST_F(GoToTest, RefusalsNameTheTextAndChangeNothing) {
  ASSERT_EQ(GoTo(model_, "1599").kind, GoToOutcome::kShown);
  const struct {
    const char* typed;
    GoToOutcome::Kind kind;
  } cases[] = {
      {"1F0", GoToOutcome::kNoOffset}, {"0x", GoToOutcome::kNoOffset},
      {"-5", GoToOutcome::kNoOffset},  {"99999999999999999999", GoToOutcome::kNoOffset},
      {"1600", GoToOutcome::kPastEnd}, {"0xFFFFFFFFFFFFFFFF", GoToOutcome::kPastEnd},
  };
  for (const auto& c : cases) {
    const GoToOutcome outcome = GoTo(model_, c.typed);
    EXPECT_EQ(outcome.kind, c.kind) << c.typed;
    EXPECT_NE(outcome.message.find(c.typed), std::string::npos) << outcome.message;
    EXPECT_EQ(model_.top_row(), 74u) << c.typed;
    EXPECT_EQ(model_.highlight().offset, 1599u) << c.typed;
  }
  EXPECT_EQ(GoTo(model_, "1F0").message,
            "«1F0» — не смещение. Введите десятичное число или шестнадцатеричное: 0x1F0, $1F0, 1F0h.");
  EXPECT_EQ(GoTo(model_, "0x640").message, "Смещение 0x640 лежит за концом файла: последнее — 1599 (0x63F).");
}

// A file cut since the view looked: the offset is measured against the file as it is now,
// the view is shortened, and the message gives the new last byte.
TEST_F(GoToTest, PastTheEndOfAFileCutMeanwhile) {
  std::filesystem::resize_file(path_, 100);
  const GoToOutcome outcome = GoTo(model_, "0x100");
  EXPECT_EQ(outcome.kind, GoToOutcome::kPastEnd);
  EXPECT_EQ(outcome.message, "Смещение 0x100 лежит за концом файла: последнее — 99 (0x63).");
  EXPECT_EQ(model_.file_size(), 100u);
  EXPECT_TRUE(model_.TakeShortening());

  std::filesystem::resize_file(path_, 0);
  EXPECT_EQ(GoTo(model_, "0").message, "Смещение 0 лежит за концом файла: файл пуст.");
}

}  // namespace
}  // namespace kit::hexview
