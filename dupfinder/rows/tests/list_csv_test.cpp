#include "dupfinder/rows/list_csv.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "dupfinder/tests/temp_tree_test.hpp"
#include "platform/io_error.hpp"
#include "platform/replacing_file.hpp"

namespace kit::dup {
namespace {

namespace fs = std::filesystem;

class ListCsvTest : public testing::TempTreeTest {
 protected:
  ListCsvTest() : TempTreeTest("kit-list-csv-") {}

  Row& Add(const std::string& folder, const std::string& name, int64_t size, bool checked) {
    Row row;
    row.folder = store_.texts.Add(folder);
    row.name = store_.texts.Add(name);
    row.size = size;
    row.checked = checked;
    return store_.rows.emplace_back(row);
  }

  std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Every field Python's csv module reads from `path`, hex-encoded UTF-8, a row a line.
  std::string ReadWithPython(const std::filesystem::path& path) {
    const std::string command =
        "python3 -c 'import csv,sys\n"
        "with open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\") as f:\n"
        "  for row in csv.reader(f): print(\" \".join(x.encode().hex() for x in row))' " +
        path.string();
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
      EXPECT_EQ(::pclose(pipe), 0);
    }
    return out;
  }

  static std::string Hex(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) {
      if (!line.empty()) line += ' ';
      for (const char c : field) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        line += two;
      }
    }
    return line + "\n";
  }

  RowStore store_;
  const std::vector<CsvColumn> columns_ = {
      {kNameColumn, "Имя"},           {kFolderColumn, "Папка"},         {kCrcColumn, "CRC32"},
      {kSizeColumn, "Размер (байт)"}, {kMarkColumn, "Have duplicates"},
  };
};

#ifndef _WIN32  // python3 and mounts are the Linux build's
TEST_F(ListCsvTest, PythonReadsBackTheRowsAsShown) {
  Add("/home/юзер", "отчёт, \"финал\".txt", 12, true).has_crc = true;
  Add("/tmp", "line\nbreak\rand\r\nboth", -1, false).marked = true;
  Add("/tmp", std::string("bad\xff\xfe") + "name\xd0", 0, false);
  const std::filesystem::path path = root_ / "список.csv";
  SaveListCsv(path.string(), store_, {2, 0, 1}, columns_);

  const std::string bytes = Read(path);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(ReadWithPython(path), Hex({"Отмечено", "Имя", "Папка", "CRC32", "Размер (байт)", "Have duplicates"}) +
                                      Hex({"нет", "bad\uFFFD\uFFFDname\uFFFD", "/tmp", "", "0", ""}) +
                                      Hex({"да", "отчёт, \"финал\".txt", "/home/юзер", "00000000", "12", ""}) +
                                      Hex({"нет", "line\nbreak\rand\r\nboth", "/tmp", "", "-1", "True"}));
  // Only the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 1);
}
#endif

TEST_F(ListCsvTest, ColumnsFollowTheViewsOrder) {
  Add("/d", "a", 5, false);
  const std::string csv = ListCsv(store_, {0}, {{kSizeColumn, "Размер (байт)"}, {kNameColumn, "Имя"}});
  EXPECT_EQ(csv, "\xEF\xBB\xBFОтмечено,Размер (байт),Имя\r\nнет,5,a\r\n");
}

// A cell a spreadsheet would run as a formula is written as text, behind an apostrophe
// (inside the quotes where the field needs them); numbers and other cells stay as they are.
TEST_F(ListCsvTest, CellsThatReadAsFormulasAreWrittenAsText) {
  const struct {
    std::string name, field;
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"=1+2", "'=1+2"},
      {"+1", "'+1"},
      {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"=a,b", "\"'=a,b\""},
      {"-", "'-"},
      {"-1", "-1"},  // a number, as the size column writes it
      {"-12a", "'-12a"},
      {"a=b", "a=b"},
      {"'=x", "'=x"},
      {" =x", " =x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    store_ = RowStore();
    Add("/d", c.name, 1, false);
    EXPECT_EQ(ListCsv(store_, {0}, {{kNameColumn, "Имя"}}), "\xEF\xBB\xBFОтмечено,Имя\r\nнет," + c.field + "\r\n")
        << c.name;
  }
}

TEST(ValidUtf8, ReplacesEachIllFormedStretch) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"Ёж\U0001F600", "Ёж\U0001F600"},
      {"a\x80\x80z", "a\uFFFDz"},      // stray continuation bytes
      {"\xC0\xAF", "\uFFFD"},          // overlong
      {"\xED\xA0\x80", "\uFFFD"},      // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD"},  // above U+10FFFF
      {"\xE2\x82"
       "A",
       "\uFFFDA"},         // cut short
      {"\xD0", "\uFFFD"},  // cut at the end
  };
  for (const auto& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
}

#ifndef _WIN32
// A tiny file system of our own that fills up: the old list stays whole and no
// temporary file is left beside it.
TEST_F(ListCsvTest, AFullDiskLeavesTheOldFileAsItWas) {
  const std::filesystem::path small = root_ / "small";
  std::filesystem::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::filesystem::path path = small / "list.csv";
  std::ofstream(path) << "old";
  for (int i = 0; i < 20000; ++i) Add("/a/long/enough/folder", "name" + std::to_string(i), i, i % 2);
  std::vector<size_t> order(store_.rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  try {
    SaveListCsv(path.string(), store_, order, columns_);
    ADD_FAILURE() << "a full disk went unreported";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), 101);
    EXPECT_EQ(error.what(), "Не удалось сохранить список в «" + path.string() + "»: диск заполнен");
  }
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(small), {}), 1);
  ::umount2(small.c_str(), MNT_DETACH);

  EXPECT_THROW(SaveListCsv((root_ / "gone" / "list.csv").string(), store_, {}, columns_), IoError);
}

// A list that cannot be saved is reported with the file's name and the reason.
TEST_F(ListCsvTest, FailuresNameTheFileAndTheReason) {
  Add("/d", "a", 1, false);
  std::ofstream(root_ / "read-only.csv") << "old";
  fs::permissions(root_ / "read-only.csv", fs::perms::owner_read);
  fs::create_directory(root_ / "folder.csv");
  fs::create_symlink(root_ / "nowhere" / "list.csv", root_ / "link.csv");
  const struct {
    fs::path path;
    std::string reason;
  } cases[] = {
      {root_ / "read-only.csv", "нет прав"},
      {root_ / "folder.csv", "нет прав"},
      {root_ / "gone" / "list.csv", "файл не найден"},
      {root_ / "link.csv", "ссылка ведёт в папку «" + (root_ / "nowhere").string() + "», которой нет"},
  };
  for (const auto& c : cases) {
    try {
      SaveListCsv(c.path.string(), store_, {0}, columns_);
      ADD_FAILURE() << c.path << " was written";
    } catch (const IoError& error) {
      EXPECT_EQ(error.what(), "Не удалось сохранить список в «" + c.path.string() + "»: " + c.reason);
    }
  }
  EXPECT_EQ(Read(root_ / "read-only.csv"), "old");
}

// The file's access rights in octal, and its access list as the kernel keeps it (empty
// without one).
std::string Rights(const std::filesystem::path& path) {
  struct stat st {};
  char octal[8] = "";
  if (::stat(path.c_str(), &st) == 0) std::snprintf(octal, sizeof octal, "%o", st.st_mode & 07777u);
  return octal;
}
std::string AccessList(const std::filesystem::path& path) {
  char list[1024];
  const ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", list, sizeof list);
  return n > 0 ? std::string(list, static_cast<size_t>(n)) : std::string();
}

// Saved over a name that is already there, the list replaces what the name stands for: a
// link stays and the file at its end takes the list (made there for a link that points to
// nothing yet), and a replaced file keeps its rights and its access list.
TEST_F(ListCsvTest, SavingOverANameKeepsItsLinkAndRights) {
  Add("/d", "a", 1, true);
  const std::string list = ListCsv(store_, {0}, columns_);
  fs::create_directory(root_ / "synced");
  struct Case {
    const char* saved_as;
    fs::path link_to;  // a symbolic link's contents; empty for a plain file
    const char* file;  // where the list lands
    bool exists;       // as a private file
    const char* acl;   // setfacl's entry for the file, or none
  };
  const Case cases[] = {
      {"link.csv", root_ / "synced" / "list.csv", "synced/list.csv", true, nullptr},
      {"dangling.csv", "synced/new.csv", "synced/new.csv", false, nullptr},
      {"private.csv", {}, "private.csv", true, nullptr},
      {"shared.csv", {}, "shared.csv", true, "u:nobody:r"},
  };
  // The rights a plain rewrite would give, so that it shows.
  const mode_t mask = ::umask(022);
  for (const Case& c : cases) {
    const fs::path saved = root_ / c.saved_as, file = root_ / c.file;
    if (c.exists) {
      std::ofstream(file) << "old";
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    if (!c.link_to.empty()) fs::create_symlink(c.link_to, saved);
    if (c.acl && std::system(("setfacl -m " + std::string(c.acl) + " " + file.string() + " 2>/dev/null").c_str())) {
      std::cout << "[ SKIPPED  ] " << c.saved_as << ": no setfacl, or no access lists here\n";
      continue;
    }
    const std::string rights = Rights(file);
    const std::string acl = AccessList(file);

    SaveListCsv(saved.string(), store_, {0}, columns_);
    EXPECT_EQ(Read(file), list) << c.saved_as;
    EXPECT_EQ(fs::is_symlink(saved), !c.link_to.empty()) << c.saved_as;
    if (c.exists) {
      EXPECT_EQ(Rights(file), rights) << c.saved_as;
    }
    EXPECT_EQ(AccessList(file), acl) << c.saved_as;
  }
  ::umask(mask);
}

// A list saved over a file with other names would leave them with the old contents, and
// one over another user's file could not keep its owner: both are refused and left as
// they were. So is a name another program takes while the list is written.
TEST_F(ListCsvTest, AFileItCannotReplaceWholeIsLeftAsItWas) {
  Add("/a", "x", 1, false);
  const fs::path file = root_ / "list.csv", other = root_ / "other name";
  std::ofstream(file) << "old";
  fs::create_hard_link(file, other);
  EXPECT_THROW(SaveListCsv(file.string(), store_, {0}, columns_), IoError);
  EXPECT_EQ(Read(other), "old");
  EXPECT_EQ(Read(file), "old");
  fs::remove(other);

  SetBeforeReplaceForTesting([&] { std::ofstream(root_ / "new.csv") << "theirs"; });
  EXPECT_THROW(SaveListCsv((root_ / "new.csv").string(), store_, {0}, columns_), IoError);
  SetBeforeReplaceForTesting({});
  EXPECT_EQ(Read(root_ / "new.csv"), "theirs");

  // Its folder swapped meanwhile for a link to another folder: nothing lands there.
  fs::create_directories(root_ / "sub");
  fs::create_directories(root_ / "decoy");
  SetBeforeReplaceForTesting([&] {
    fs::rename(root_ / "sub", root_ / "sub.old");
    fs::create_directory_symlink(root_ / "decoy", root_ / "sub");
  });
  EXPECT_THROW(SaveListCsv((root_ / "sub" / "list.csv").string(), store_, {0}, columns_), IoError);
  SetBeforeReplaceForTesting({});
  EXPECT_TRUE(fs::is_empty(root_ / "decoy"));
  EXPECT_TRUE(fs::is_empty(root_ / "sub.old"));

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
  fs::permissions(file, fs::perms::all);
  fs::permissions(root_, fs::perms::all);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    try {
      SaveListCsv(file.string(), store_, {0}, columns_);
      _exit(0);
    } catch (const IoError&) {
      _exit(3);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  EXPECT_EQ(Read(file), "old");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
}
#endif

}  // namespace
}  // namespace kit::dup
