#include "dupfinder/session/delete_command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dupfinder/session/tests/session_fixture.hpp"
#include "dupfinder/tests/scoped_env.hpp"

namespace kit::dup {
namespace {

using DeleteCommandTest = testing::SessionFixture;

// Delete of rows whose files cannot be collected removes nothing and skips the pass.
TEST_F(DeleteCommandTest, DeleteThatCannotCollectTheFilesRemovesNothing) {
  session_.StartUp({"/a", "/c"});
  session_.CheckAll();
  view_.log.clear();
  deletes_.Delete();
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Сбор файлов", "error File access denied.", "idle"}));
  EXPECT_EQ(RowNames().size(), 2u);
  EXPECT_TRUE(view_.trashed.empty());
  EXPECT_FALSE(deletes_.CanUndo());
}

// Delete where the user declines: nothing goes, no row leaves, and the pass runs again.
TEST_F(DeleteCommandTest, DeclinedDeleteKeepsTheRowsAndRunsThePass) {
  Write("a1/f", "12345");
  kind_.files = {{"/d/a1", {P("a1/f")}}};
  session_.StartUp({"/a", "/c"});
  ASSERT_TRUE(session_.SetChecked(RowNames()[0] == "a1" ? 0 : 1, true));
  view_.confirm = false;
  view_.log.clear();
  deletes_.Delete();
  EXPECT_EQ(view_.trashed, std::vector<std::string>{P("a1/f")});
  EXPECT_EQ(RowNames().size(), 2u);
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Сбор файлов", "Сравнение", "idle"}));

  // With no row checked nothing is handed over, the rows stay and the pass runs.
  session_.UncheckAll();
  view_.trashed.clear();
  view_.log.clear();
  deletes_.Delete();
  EXPECT_TRUE(view_.trashed.empty());
  EXPECT_EQ(RowNames().size(), 2u);
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Сбор файлов", "Сравнение", "idle"}));
}

// A second start that arrives while Delete asks waits until the Delete, with its
// pass, has ended; then its whole batch runs.
TEST_F(DeleteCommandTest, HandOffDuringTheQuestionWaitsForTheDelete) {
  Write("a1/f", "12345");
  kind_.files = {{"/d/a1", {P("a1/f")}}};
  session_.StartUp({"/a", "/c"});
  ASSERT_TRUE(session_.SetChecked(RowOf("a1"), true));
  view_.confirm = false;
  view_.while_asked = [this] {
    HandOff({"/b"});
    EXPECT_EQ(acknowledged_, 0);
  };
  view_.log.clear();
  deletes_.Delete();
  EXPECT_EQ(acknowledged_, 3);
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Сбор файлов", "Сравнение", "Поиск", "Сравнение", "idle"}));
  EXPECT_EQ(RowNames().size(), 3u);
  EXPECT_TRUE(session_.Idle());
}

// The pass that follows Delete and cannot read a row names it and says why; a pass the
// user asked for by a batch tells the error as it stands.
TEST_F(DeleteCommandTest, ThePassAfterDeleteNamesTheRowItCannotRead) {
  Write("a1/f", "12345");
  kind_.listings["/e"] = {{"e1", 5}};
  kind_.sums["/d/e1"] = {7, {1, 1}};
  kind_.files = {{"/d/a1", {P("a1/f")}}};
  session_.StartUp({"/a", "/c", "/e"});
  ASSERT_TRUE(session_.SetChecked(RowOf("a1"), true));
  kind_.sums.erase("/d/c1");  // gone since the search
  const std::string c1 = session_.Rows().RowPath(session_.Rows().rows[RowOf("c1")]);
  view_.log.clear();
  deletes_.Delete();
  EXPECT_EQ(view_.trashed, std::vector<std::string>{P("a1/f")});
  EXPECT_EQ(view_.log, (std::vector<std::string>{
                           "Сбор файлов", "Сравнение",
                           "error Сравнение остановлено: не удалось прочитать «" + c1 + "»: файл не найден.", "idle"}));

  view_.log.clear();
  session_.Drop({"/b"});
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Поиск", "Сравнение", "error File not found.", "idle"}));
}

// A Cancel while Delete reads the kept copies again ends it before the question:
// nothing moves and no row leaves, and the pass runs.
TEST_F(DeleteCommandTest, CancelBeforeTheQuestionMovesNothing) {
  Write("a1/f", "12345");
  kind_.files = {{"/d/a1", {P("a1/f")}}};
  session_.StartUp({"/a", "/c"});
  ASSERT_TRUE(session_.SetChecked(RowNames()[0] == "a1" ? 0 : 1, true));
  view_.hold_work = true;
  deletes_.Delete();
  session_.BatchProgress().Cancel();
  view_.RunHeld();
  EXPECT_TRUE(view_.trashed.empty());
  EXPECT_EQ(RowNames().size(), 2u);
  EXPECT_TRUE(session_.Idle());
}

#ifndef _WIN32  // the freedesktop trash
// Delete into a private trash, then its undo: the rows come back as they were,
// the files with their bytes, time and mode, and a file whose place was taken
// meanwhile stays in the trash, named in the notice, its row out of the list.
TEST_F(DeleteCommandTest, UndoDeletePutsBackFilesAndRowsButNeverReplaces) {
  const testing::ScopedEnv data_home("XDG_DATA_HOME", P("data"));
  view_.real_trash = true;
  Write("a1/f", "12345");
  Write("a1/g", "abc");
  Write("b1/f", "xyz");
  Write("c1/f", "12345");
  ASSERT_EQ(::chmod(P("a1/f").c_str(), 0640), 0);
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
  std::filesystem::last_write_time(P("a1/f"), old_time);
  kind_.files = {{"/d/a1", {P("a1/f"), P("a1/g")}}, {"/d/b1", {P("b1/f")}}, {"/d/c1", {P("c1/f")}}};

  session_.StartUp({"/a", "/b", "/c"});
  EXPECT_FALSE(deletes_.CanUndo());
  const std::vector<std::string> names = RowNames();
  std::vector<bool> checks;
  for (size_t i = 0; i < names.size(); ++i) {
    checks.push_back(names[i] != "c1");
    ASSERT_TRUE(session_.SetChecked(i, checks.back()));
  }
  const Row a1_before = session_.Rows().rows[std::find(names.begin(), names.end(), "a1") - names.begin()];

  deletes_.Delete();
  EXPECT_EQ(RowNames(), std::vector<std::string>{"c1"});
  EXPECT_FALSE(std::filesystem::exists(P("a1/f")));
  ASSERT_TRUE(deletes_.CanUndo());
  view_.confirm = false;  // a Delete that moves nothing leaves the last one to undo
  session_.CheckAll();
  deletes_.Delete();
  session_.UncheckAll();
  view_.confirm = true;
  EXPECT_TRUE(deletes_.CanUndo());

  Write("b1/f", "new b1");  // takes the place of the file in the trash
  view_.log.clear();
  deletes_.UndoDelete();
  EXPECT_FALSE(deletes_.CanUndo());
  ASSERT_EQ(view_.log.size(), 4u);
  EXPECT_EQ(view_.log[0], "Восстановление");
  EXPECT_EQ(view_.log[1], "Сравнение");
  EXPECT_EQ(view_.log[2], "notice Не удалось вернуть на место файлов: 1\n\n" + P("b1/f") + ": его место уже занято");
  EXPECT_EQ(view_.log[3], "idle");

  // a1 is back where it stood, checked, with its cells; b1's file stayed out, and so did its row.
  std::vector<std::string> back = names;
  back.erase(std::find(back.begin(), back.end(), "b1"));
  EXPECT_EQ(RowNames(), back);
  const Row& a1 = session_.Rows().rows[std::find(back.begin(), back.end(), "a1") - back.begin()];
  EXPECT_TRUE(a1.checked);
  EXPECT_EQ(a1.size, a1_before.size);
  EXPECT_EQ(a1.crc, a1_before.crc);
  EXPECT_EQ(a1.has_crc, a1_before.has_crc);
  EXPECT_EQ(view_.panels[2], "Дубликатов: 2");  // the pass ran over the rows put back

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

  view_.log.clear();
  deletes_.UndoDelete();  // nothing left to undo
  EXPECT_EQ(view_.log, std::vector<std::string>{"idle"});
}
#endif

}  // namespace
}  // namespace kit::dup
