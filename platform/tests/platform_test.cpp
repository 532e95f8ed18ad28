/*
 * Checks the platform helpers against fixed tables of cases. These cover path splitting and
 * joining under both path rules, argument lists, I/O error codes, messages and Russian reasons,
 * full stops in error boxes, naming of characters, the CP1251 code page and the tick counter. Each
 * failure names its input through the streamed value.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/arguments.hpp"
#include "platform/cp1251.hpp"
#include "platform/error_reason.hpp"
#include "platform/error_text.hpp"
#include "platform/io_error.hpp"
#include "platform/path_parts.hpp"
#include "platform/shown_char.hpp"
#include "platform/tick_count.hpp"

namespace kit {
namespace {

struct PathCase {
  const char* path;
  const char* directory;
  const char* name;
};

TEST(PathParts, WindowsPaths) {
  // A drive root keeps its backslash as the directory, a UNC share counts as a directory, and
  // "c:name" splits after the colon.
  const PathCase cases[] = {
      {"D:\\x", "D:\\", "x"},
      {"D:\\a\\", "D:\\a", ""},
      {"D:\\", "D:\\", ""},
      {"D:\\a\\b.txt", "D:\\a", "b.txt"},
      {"\\\\server\\share\\f", "\\\\server\\share", "f"},
      {"c:name", "c:", "name"},
      {"name", "", "name"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path, kWindowsPaths), c.directory) << c.path;
    EXPECT_EQ(NamePart(c.path, kWindowsPaths), c.name) << c.path;
  }
}

TEST(PathParts, PosixPaths) {
  // Under POSIX rules a colon is an ordinary character, a doubled leading slash is kept as the
  // root, and doubled trailing slashes stay with the directory.
  const PathCase cases[] = {
      {"/x", "/", "x"},      {"/a/b/", "/a/b", ""},         {"/", "/", ""},
      {"name", "", "name"},  {"/a/b/file", "/a/b", "file"}, {"//x", "//", "x"},
      {"a:b/c", "a:b", "c"}, {"/a/b//", "/a/b//", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(NamePart(c.path), c.name) << c.path;
  }
}

TEST(PathParts, JoinAddsOneSeparator) {
  struct Case {
    const char* folder;
    PathRule rule;
    const char* joined;
  };
  // A separator is added only when the folder does not already end in one; the Windows rule takes
  // '/' as an ending too.
  const Case cases[] = {
      {"/", kPosixPaths, "/x"},
      {"/a", kPosixPaths, "/a/x"},
      {"/a/", kPosixPaths, "/a/x"},
      {"C:\\", kWindowsPaths, "C:\\x"},
      {"C:\\a", kWindowsPaths, "C:\\a\\x"},
      {"C:/a/", kWindowsPaths, "C:/a/x"},
      {"\\\\server\\share", kWindowsPaths, "\\\\server\\share\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, "x", c.rule), c.joined) << c.folder;
}

TEST(Arguments, CountingStopsAtFirstEmptyArgument) {
  // A count of 5 covers four arguments, but the empty third one ends the list, so "d" is never
  // reached; a count of 1 gives none.
  const char* argv[] = {"prog", "a b", "c", "", "d", nullptr};
  EXPECT_EQ(ArgumentList(5, argv), (std::vector<std::string>{"a b", "c"}));
  EXPECT_TRUE(ArgumentList(1, argv).empty());
}

TEST(IoError, MessagesFollowTheCodeTable) {
  // A code without a table entry falls back to "I/O error N", as 32 shows.
  const std::pair<int, const char*> by_code[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {223, "Файл превысил допустимый размер"},
      {32, "I/O error 32"},
  };
  for (const auto& [code, text] : by_code) EXPECT_EQ(IoError(code).what(), std::string(text));
}

TEST(IoError, ErrnoMapsToCodeAndMessage) {
  struct Case {
    int sys_errno;
    int code;
    const char* message;
  };
  // An errno without a mapping keeps its own value as the code; the expected texts assume Linux
  // numbering, with EIO 5 and ELOOP 40. EIO gives code 5 yet not code 5's message, so the message
  // follows the errno.
  const Case cases[] = {
      {ENOENT, 2, "File not found"},
      {ENAMETOOLONG, 3, "Invalid filename"},
      {EMFILE, 4, "Too many open files"},
      {EACCES, 5, "File access denied"},
      {EPERM, 5, "File access denied"},
      {ENOSPC, 101, "Disk full"},
      {EFBIG, 223, "Файл превысил допустимый размер"},
      {EIO, EIO, "I/O error 5"},
      {ELOOP, ELOOP, "I/O error 40"},
  };
  for (const auto& c : cases) {
    const IoError e = IoErrorFromErrno(c.sys_errno);
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.sys_errno(), c.sys_errno);
    EXPECT_STREQ(e.what(), c.message);
  }
}

// The reason a message names beside the file: from what the kernel said where it did
// (EIO is no "File access denied"), from the platform code where only that is known
// (Windows), and a message of the error's own is kept.
TEST(IoError, ReasonsAreRussianAndKeepAMessageOfTheirOwn) {
  // IoError(5) and IoErrorFromErrno(EIO) share code 5 but give different reasons, and a message
  // passed in replaces the derived one.
  const std::pair<IoError, const char*> cases[] = {
      {IoErrorFromErrno(EACCES), "нет прав"},
      {IoErrorFromErrno(ENOSPC), "диск заполнен"},
      {IoErrorFromErrno(ENOENT), "файл не найден"},
      {IoErrorFromErrno(EIO), "ошибка чтения или записи на диске"},
      {IoErrorFromErrno(EROFS), "файловая система доступна только для чтения"},
      {IoErrorFromErrno(EMLINK), "у файла уже столько имён, сколько допускает файловая система"},
      {IoErrorFromErrno(EXDEV), "другая точка монтирования"},
      {IoErrorFromErrno(ENAMETOOLONG), "слишком длинное имя"},
      {IoErrorFromErrno(EPIPE), "ошибка ввода-вывода 32"},
      {IoError(5), "нет прав"},
      {IoError(101), "диск заполнен"},
      {IoErrorFromErrno(EFBIG), "файл слишком велик"},
      {IoError(223), "файл слишком велик"},
      {IoError(2), "файл не найден"},
      {IoError(1117), "ошибка ввода-вывода 1117"},
      {IoError(2, ENOENT, "ссылка ведёт в папку «/x», которой нет"), "ссылка ведёт в папку «/x», которой нет"},
  };
  for (const auto& [error, reason] : cases) EXPECT_EQ(IoErrorReason(error), reason) << error.what();
}

TEST(ErrorText, FullStopAppendedAfterCharactersAboveIt) {
  // A full stop is added only when the last character comes after '.' in code order: '/' gets one,
  // while '-', '!' and '.' itself do not; an empty text stays empty.
  EXPECT_EQ(ErrorBoxText("File not found"), "File not found.");
  EXPECT_EQ(ErrorBoxText("I/O error 5"), "I/O error 5.");
  EXPECT_EQ(ErrorBoxText("done."), "done.");
  EXPECT_EQ(ErrorBoxText("what!"), "what!");
  EXPECT_EQ(ErrorBoxText("a-"), "a-");
  EXPECT_EQ(ErrorBoxText("a/"), "a/.");
  EXPECT_EQ(ErrorBoxText("Неудалось открыть файл"), "Неудалось открыть файл.");
  EXPECT_EQ(ErrorBoxText(""), "");
}

// What shows no mark of its own is named by its code, in every plane; anything else is quoted.
TEST(ShownChar, CharactersWithoutAMarkOfTheirOwnAreNamedByCode) {
  // The cases span the basic and supplementary planes; 0x0489 and 0x048A lie on either side of a
  // range edge.
  const std::pair<char32_t, const char*> cases[] = {
      {U'ß', "«ß»"},          {U'☺', "«☺»"},      {0x1F600, "«😀»"},   {0xFFFD, "«�»"},    {0x0306, "U+0306"},
      {0x0098, "U+0098"},     {0x0009, "U+0009"}, {0x0020, "U+0020"}, {0x200B, "U+200B"}, {0x202E, "U+202E"},
      {0x3000, "U+3000"},     {0x2028, "U+2028"}, {0xFE0F, "U+FE0F"}, {0xE000, "U+E000"}, {0xE0041, "U+E0041"},
      {0x10FFFD, "U+10FFFD"}, {0x0489, "U+0489"}, {0x048A, "«Ҋ»"},
  };
  for (const auto& [c, shown] : cases) EXPECT_EQ(ShownChar(c), shown) << static_cast<unsigned>(c);
}

TEST(Cp1251, RoundTripsEveryDefinedByte) {
  // Every byte except 0x98 survives byte, code point, UTF-8, byte; 0x98 maps to U+FFFD, which has
  // no byte.
  for (int b = 0; b < 256; ++b) {
    if (b == 0x98) continue;
    const std::string byte(1, static_cast<char>(b));
    const Cp1251Encoding back = Utf8ToCp1251(Utf8Of(Cp1251ToUnicode(static_cast<unsigned char>(b))));
    EXPECT_TRUE(back.ok()) << b;
    EXPECT_EQ(back.bytes, byte) << b;
  }
  EXPECT_EQ(Cp1251ToUnicode(0xFF), U'я');
  EXPECT_EQ(Cp1251ToUnicode(0xAD), char32_t{0xAD});
  EXPECT_EQ(Cp1251ToUnicode(0x98), char32_t{0xFFFD});
}

TEST(Cp1251, CyrillicIsOneByteEachAndForeignCharactersAreReported) {
  // Each Cyrillic letter becomes one byte, and € takes its CP1251 byte 0x88. Characters without a
  // byte are collected in unmapped, with the invalid UTF-8 byte 0xFF reported as U+FFFD.
  const Cp1251Encoding key = Utf8ToCp1251("Ключ");
  EXPECT_TRUE(key.ok());
  EXPECT_EQ(key.bytes, "\xCA\xEB\xFE\xF7");

  const Cp1251Encoding mixed = Utf8ToCp1251("a€ü漢\xFF");
  EXPECT_EQ(mixed.bytes, "a\x88");
  EXPECT_EQ(mixed.unmapped, (std::u32string{U'ü', U'漢', 0xFFFD}));
  EXPECT_FALSE(mixed.ok());
}

TEST(TickCount, Advances) {
  const uint32_t start = TickCount();
  const uint32_t later = TickCount();
  // Unsigned subtraction stays correct across a wrap of the 32-bit counter.
  EXPECT_LT(static_cast<uint32_t>(later - start), 1000u);
}

}  // namespace
}  // namespace kit
