#include <windows.h>

// Stands in for the file manager in the tests: registered as the folder "open" verb, it
// appends its command line (UTF-16, one line each) to the file named by KIT_OPEN_LOG.
int wmain() {
  wchar_t log[MAX_PATH];
  if (GetEnvironmentVariableW(L"KIT_OPEN_LOG", log, MAX_PATH) == 0) return 1;
  const HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const wchar_t* line = GetCommandLineW();
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
  WriteFile(file, L"\n", sizeof(wchar_t), &written, nullptr);
  CloseHandle(file);
  return 0;
}
