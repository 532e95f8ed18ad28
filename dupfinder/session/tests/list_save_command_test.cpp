#include "dupfinder/session/list_save_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dupfinder/session/tests/session_fixture.hpp"

namespace kit::dup {
namespace {

using ListSaveCommandTest = testing::SessionFixture;

// "Сохранить список...": the rows in list order with their check box, as work; a
// file that cannot be written is reported and leaves nothing behind.
TEST_F(ListSaveCommandTest, SaveListWritesTheRowsAsShown) {
  session_.StartUp({"/a", "/b"});
  session_.SortByColumn(0);
  ASSERT_TRUE(session_.SetChecked(RowOf("a1"), true));
  view_.log.clear();
  SaveList(session_, P("list.csv"), {{kNameColumn, "Имя"}, {kSizeColumn, "Размер (байт)"}});
  EXPECT_EQ(view_.log, (std::vector<std::string>{"Сохранение списка", "idle"}));
  std::ifstream in(root_ / "list.csv", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string a1 = "да,a1,5\r\n", b1 = "нет,b1,3\r\n";
  EXPECT_EQ(text, "\xEF\xBB\xBFОтмечено,Имя,Размер (байт)\r\n" + (RowOf("a1") == 0 ? a1 + b1 : b1 + a1));

  view_.log.clear();
  SaveList(session_, P("missing/list.csv"), {{kNameColumn, "Имя"}});
  ASSERT_EQ(view_.log.size(), 3u);
  EXPECT_TRUE(view_.log[1].starts_with("error ")) << view_.log[1];
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));
}

}  // namespace
}  // namespace kit::dup
