/*
 * Starts the built programs from the bin folder beside the test folder and checks what they leave
 * behind: clipboard text, shell open requests, window titles and exit codes. Program wraps
 * CreateProcessW and can send the child's error stream to a file. On destruction it asks a
 * still-running child to close its window before terminating it. The ParentOpen fixture points the
 * folder open verb at open_recorder.exe and restores the saved key afterwards, so Opened can read
 * one command line per shell request from the log.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/file_bytes.hpp"

namespace {

using kit::test_files::WriteBytes;

namespace fs = std::filesystem;
using kit::test_files::ReadBytes;
using namespace std::chrono_literals;

// The folder of the running test executable; BinDir is the bin folder beside it.
fs::path TestsDir() {
  wchar_t path[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return fs::path(path).parent_path();
}

fs::path BinDir() { return TestsDir().parent_path() / L"bin"; }

// A started program; ended at the latest when this goes.
class Program {
 public:
  // `arguments` is the command-line text after the program's quoted path. With
  // `error_out`, the program's error stream goes to that file.
  Program(const std::wstring& name, const std::wstring& arguments, const fs::path& error_out = {}) {
    // The program path is quoted so a folder with spaces stays one argument; the arguments are
    // appended as given, so quoting them is the caller's job.
    std::wstring line = L"\"" + (BinDir() / name).wstring() + L"\" " + arguments;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    HANDLE err = INVALID_HANDLE_VALUE;
    if (!error_out.empty()) {
      // The error file's handle is made inheritable, and handles are inherited only when that file
      // opened, which is how the child gets it as its error stream.
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      err = CreateFileW(error_out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
      start.dwFlags = STARTF_USESTDHANDLES;
      start.hStdError = err;
    }
    // The working directory is the bin folder. started_ keeps whether creation succeeded; the
    // destructor and ExitCode check it before touching process_.
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, err != INVALID_HANDLE_VALUE, 0, nullptr,
                              BinDir().c_str(), &start, &process_);
    // The child holds its own inherited copy, so the parent's handle is not needed after creation.
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  }
  ~Program() {
    if (!started_) return;
    // A zero wait shows whether the program still runs. A running one is sent WM_CLOSE through its
    // window and given five seconds before it is terminated.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      if (HWND window = Window()) PostMessageW(window, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(process_.hProcess, 5000) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 9);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  bool started() const { return started_; }

  // The exit status, or -1 when it did not end within `limit`.
  long ExitCode(std::chrono::milliseconds limit = 60s) {
    // The limit is passed as milliseconds; 0s turns this into a poll, which the finder test uses
    // to see that a program is still running.
    if (!started_ || WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
      return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
  }

  // The program's visible top-level window, if it has one.
  HWND Window() const {
    struct Search {
      DWORD pid;
      HWND found;
    } search{process_.dwProcessId, nullptr};
    // The capture-less lambda is called for each top-level window and skips windows of other
    // processes, hidden ones and owned ones. It returns FALSE on the first match, which stops the
    // enumeration.
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          DWORD pid = 0;
          GetWindowThreadProcessId(window, &pid);
          if (pid != s->pid || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // The title of the main window once it shows `expected` (or what it showed at the deadline).
  std::wstring AwaitTitle(const std::wstring& expected, std::chrono::seconds limit = 60s) {
    std::wstring title = L"<no window>";
    // Polls about every 200 ms, reading the title each round and stopping once it matches. It
    // returns <ended> as soon as the process exits, so a program that quits fails at once instead
    // of waiting out the limit.
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (HWND window = Window()) {
        wchar_t text[512] = {};
        GetWindowTextW(window, text, 512);
        title = text;
        if (title == expected) break;
      }
      if (WaitForSingleObject(process_.hProcess, 200) == WAIT_OBJECT_0) return L"<ended>";
    }
    return title;
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
};

std::wstring ClipboardUnicode() {
  std::wstring text;
  // The program that just wrote may still hold the clipboard, so opening is retried up to 50
  // times, 100 ms apart, about five seconds in all.
  for (int attempt = 0; attempt < 50 && !OpenClipboard(nullptr); ++attempt) Sleep(100);
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  } else {
    text = L"<none>";
  }
  CloseClipboard();
  return text;
}

std::string ClipboardAnsi() {
  std::string text;
  for (int attempt = 0; attempt < 50 && !OpenClipboard(nullptr); ++attempt) Sleep(100);
  // Same as ClipboardUnicode, but reads the ANSI format CF_TEXT as narrow bytes.
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    text = static_cast<const char*>(GlobalLock(data));
    GlobalUnlock(data);
  } else {
    text = "<none>";
  }
  CloseClipboard();
  return text;
}

TEST(Namecopy, PutsEachArgumentWithACrOnTheClipboardAsUnicodeAndWindows1251) {
  Program namecopy(L"namecopy.exe", L"\"C:\\Мои документы\\отчёт.txt\" D:\\a\\b \"\"x \"");
  ASSERT_EQ(namecopy.ExitCode(), 0);
  // A pair of quotes before an argument is skipped; a lone quote at the end is an empty
  // argument, where the list ends.
  EXPECT_EQ(ClipboardUnicode(), L"C:\\Мои документы\\отчёт.txt\rD:\\a\\b\rx\r");
  // The ANSI text is written as byte escapes, so the expectation does not depend on how the
  // compiler encodes narrow literals.
  EXPECT_EQ(ClipboardAnsi(),
            "C:\\\xCC\xEE\xE8 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB\\\xEE\xF2\xF7\xB8\xF2.txt\rD:\\a\\b\rx\r");

  Program empty(L"namecopy.exe", L"");
  ASSERT_EQ(empty.ExitCode(), 0);
  // With no arguments the clipboard is still replaced, by an empty string rather than the earlier
  // text.
  EXPECT_EQ(ClipboardUnicode(), L"");
}

TEST(Namecopy, ReportsAClipboardHeldOpenAndLeavesItAsItWas) {
  Program first(L"namecopy.exe", L"before");
  ASSERT_EQ(first.ExitCode(), 0);
  // A message-only window holds the clipboard open, so the next namecopy run cannot open it.
  HWND holder = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(OpenClipboard(holder));
  const fs::path err = fs::temp_directory_path() / L"namecopy-err.txt";
  {
    // The scope ends the Program before the clipboard is released and the error file is read.
    Program blocked(L"namecopy.exe", L"after", err);
    EXPECT_EQ(blocked.ExitCode(), 1);
  }
  CloseClipboard();
  DestroyWindow(holder);
  // rfind from position 0 checks that the message starts the file.
  EXPECT_EQ(ReadBytes(err).rfind("namecopy: Cannot open clipboard\r\n", 0), 0u) << ReadBytes(err);
  // The first run's text survives, so the failed run changed nothing.
  EXPECT_EQ(ClipboardUnicode(), L"before\r");
  fs::remove(err);
}

// Makes the recorder the "open" verb of folders for the test, in place of the shell's
// own handler (a DDE request in Wine's prefix), which is put back afterwards.
class ParentOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / L"parentopen тест";
    fs::remove_all(dir_);
    fs::create_directories(dir_ / L"папка");
    log_ = dir_ / L"opened.log";
    SetEnvironmentVariableW(L"KIT_OPEN_LOG", log_.c_str());
    HKEY open, backup;
    // Opens or creates both keys, then copies the whole open subtree into the backup before
    // anything in it changes.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kOpen, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &open, nullptr), 0);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kBackup, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &backup, nullptr), 0);
    RegCopyTreeW(open, nullptr, backup);
    // Without ddeexec, the shell runs the command value instead of sending a DDE request.
    RegDeleteTreeW(open, L"ddeexec");
    // %1 becomes the folder being opened, so each log line ends with that folder in quotes.
    const std::wstring command = L"\"" + (TestsDir() / L"open_recorder.exe").wstring() + L"\" \"%1\"";
    // The byte count includes the terminating null of the string.
    RegSetKeyValueW(open, L"command", nullptr, REG_SZ, command.c_str(),
                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(backup);
    RegCloseKey(open);
  }
  void TearDown() override {
    // The changed key is deleted and rebuilt from the backup, so the command set in SetUp does not
    // survive; without a backup the key comes back empty.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kOpen);
    HKEY open, backup;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kOpen, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &open, nullptr) == 0) {
      if (RegOpenKeyExW(HKEY_CURRENT_USER, kBackup, 0, KEY_READ, &backup) == 0) {
        RegCopyTreeW(backup, nullptr, open);
        RegCloseKey(backup);
      }
      RegCloseKey(open);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, kBackup);
    RegDeleteKeyW(HKEY_CURRENT_USER, kBackup);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // The recorded command lines, once `count` came or the time is up.
  std::vector<std::wstring> Opened(size_t count) {
    std::vector<std::wstring> lines;
    // Rereads the whole log every 100 ms for up to 300 tries, about 30 seconds. The bytes are
    // taken as raw UTF-16, and only lines that end in a newline count, so a half-written last line
    // waits for the next round.
    for (int attempt = 0; attempt < 300 && lines.size() < count; ++attempt) {
      Sleep(100);
      const std::string bytes = ReadBytes(log_);
      const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
      lines.clear();
      for (size_t at = 0, end; (end = text.find(L'\n', at)) != std::wstring::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }
  static constexpr const wchar_t* kOpen = L"Folder\\shell\\open";
  static constexpr const wchar_t* kBackup = L"Software\\kit-tests\\folder-open";
  fs::path dir_, log_;
};

TEST_F(ParentOpen, AsksTheShellToOpenTheFolderOfEachArgumentInOrder) {
  const std::wstring dir = dir_.wstring();
  // Three arguments: a file in the subfolder, the subfolder, and the subfolder with a trailing
  // backslash. After sorting, the expected requests are the subfolder twice and the test folder
  // once.
  const std::wstring arguments = L"\"" + dir + L"\\папка\\файл.txt\" \"" + dir + L"\\папка\" \"" + dir + L"\\папка\\\"";
  Program parentopen(L"parentopen.exe", arguments);
  ASSERT_EQ(parentopen.ExitCode(), 0);
  const std::vector<std::wstring> opened = Opened(3);
  ASSERT_EQ(opened.size(), 3u);
  const std::wstring recorder = L"\"" + (TestsDir() / L"open_recorder.exe").wstring() + L"\" ";
  // The shell starts the openers on its own; their order is not ours to keep.
  std::vector<std::wstring> expected = {recorder + L"\"" + dir + L"\\папка\"", recorder + L"\"" + dir + L"\"",
                                        recorder + L"\"" + dir + L"\\папка\""};
  // Sorting both lists compares only which requests came and how often each came.
  std::sort(expected.begin(), expected.end());
  std::vector<std::wstring> got = opened;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

TEST(WindowedPrograms, StartAndShowTheirFirstState) {
  const fs::path dir = fs::temp_directory_path() / L"kit окна";
  fs::create_directories(dir);
  const fs::path sample = dir / L"образец.bin";
  WriteBytes(sample, "0123456789abcdef0123");
  {
    // The title is the file's name only once the file was opened.
    Program hexview(L"hexview.exe", L"\"" + sample.wstring() + L"\"");
    // AwaitTitle returns what it last saw, so a failure shows the real title, <no window> or
    // <ended>.
    EXPECT_EQ(hexview.AwaitTitle(L"образец.bin"), L"образец.bin");
  }
  {
    Program fitcalc(L"fitcalc.exe", L"");
    EXPECT_EQ(fitcalc.AwaitTitle(L"Form1"), L"Form1");
  }
  {
    // Without a file filecipher ends at once; with one it asks for the key.
    Program nothing(L"filecipher.exe", L"");
    // The default limit of 60 seconds applies to this wait.
    EXPECT_EQ(nothing.ExitCode(), 0);
    Program filecipher(L"filecipher.exe", L"\"" + sample.wstring() + L"\"");
    // Only a visible window is required here, not a particular title.
    EXPECT_NE(filecipher.AwaitTitle(L"filecipher"), L"<no window>");
  }
  fs::remove_all(dir);
}

TEST(WindowedPrograms, FindersStartOnAFolderAndTakeOverTheNextStart) {
  const fs::path dir = fs::temp_directory_path() / L"kit поиск";
  fs::create_directories(dir);
  WriteBytes(dir / L"один.txt", "same");
  WriteBytes(dir / L"два.txt", "same");
  {
    Program files(L"bytetwin.exe", L"\"" + dir.wstring() + L"\"");
    EXPECT_EQ(files.AwaitTitle(L"CRC файла"), L"CRC файла");
    // The second start hands its path to the running window over the user's pipe and ends.
    Program second(L"bytetwin.exe", L"\"" + (dir / L"один.txt").wstring() + L"\"");
    // The second start must end by itself with 0 within 30 seconds, while a 0s poll of the first
    // must still give -1, meaning it runs on.
    EXPECT_EQ(second.ExitCode(30s), 0);
    EXPECT_EQ(files.ExitCode(0s), -1);
  }
  {
    Program folders(L"foldertwin.exe", L"\"" + dir.wstring() + L"\"");
    EXPECT_EQ(folders.AwaitTitle(L"CRC папки"), L"CRC папки");
  }
  fs::remove_all(dir);
}

}  // namespace
