// Helpers for run.sh: make a test tree, time a scan, measure the window's memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "dupfinder/ui/finder_window.hpp"
#include "dupfinder/ui/row_model.hpp"
#include "foldertwin/folder_kind.hpp"
#include "foldertwin/folder_window.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// `folders` folders, ten to a parent, holding `files` small files between them.
int MakeTree(const std::string& root, long folders, long files) {
  // A fixed seed gives the same file sizes on every run, so trees built with the same arguments
  // match.
  std::mt19937_64 random(7);
  ::mkdir(root.c_str(), 0755);
  // paths[0] is the root; folder i hangs under paths[(i - 1) / 10], so d1 to d10 sit in the root,
  // d11 to d20 in d1, and so on (i = 11 gives paths[1], the root's d1).
  std::vector<std::string> paths{root};
  for (long i = 1; i < folders; ++i) {
    const std::string path = paths[(i - 1) / 10] + "/d" + std::to_string(i);
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return std::perror(path.c_str()), 1;
    paths.push_back(path);
  }
  char bytes[64];
  for (long i = 0; i < files; ++i) {
    // Files go round-robin over all folders, the root included: with 100 folders, file 205 lands
    // in paths[5].
    const std::string path = paths[i % folders] + "/f" + std::to_string(i);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return std::perror(path.c_str()), 1;
    // Sizes run from 0 to 63 bytes, each file one repeated letter, so any two files with the same
    // size and indices equal mod 26 have the same bytes.
    const size_t size = random() % sizeof bytes;
    std::memset(bytes, static_cast<int>('a' + i % 26), size);
    if (::write(fd, bytes, size) < 0) return std::perror(path.c_str()), 1;
    ::close(fd);
  }
  return 0;
}

int Scan(const std::string& root) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // Raises the soft cap on open descriptors to the hard cap before the timed scan starts.
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  kit::dup::ScanCursor cursor("/");
  kit::dup::RowStore rows;
  kit::JobProgress progress;
  const auto start = Clock::now();
  kit::foldertwin::ScanFolderTree(root, cursor, rows, progress);
  // The file count comes from the progress counter the scan fills, beside the rows it stored.
  std::printf("%.1f ms %zu rows %llu files\n", Ms(start), rows.size(),
              static_cast<unsigned long long>(progress.files.load()));
  return 0;
}

long PeakRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is a peak in kilobytes on Linux, so the later reading can only grow.
  return usage.ru_maxrss;
}

// The window holding `count` rows, offscreen; prints what it costs per row
// beyond the cell texts themselves.
int Memory(long count, int argc, char** argv) {
  // Must be set before QApplication is built, so the window runs with no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kit::foldertwin::FolderKind kind;
  kit::dup::TForm1 form(kind, kit::foldertwin::kFolderWindow);
  form.show();
  QApplication::processEvents();
  // Taken after the empty window has been shown and drawn, so its own setup is left out of the
  // growth.
  const long before_kb = PeakRssKb();
  std::mt19937_64 random(3);
  kit::dup::RowStore more;
  std::string path;
  for (long i = 0; i < count; ++i) {
    path = "/home/user/data/set" + std::to_string(i / 1000) + "/folder" + std::to_string(i);
    const kit::dup::TextRef whole = more.texts.Add(path);
    kit::dup::Row row;
    row.folder = whole;
    // The folder and name both point into the one stored path; for "/home/user/data/set0/folder5"
    // the slash is at 20, giving folder length 20 and a name at offset 21 of length 7.
    row.folder.length = path.rfind('/');
    row.name = whole;
    row.name.offset = whole.offset + path.rfind('/') + 1;
    row.name.length = path.size() - path.rfind('/') - 1;
    row.size = static_cast<int64_t>(random() % 100000);
    row.has_crc = random() % 2;
    row.crc = static_cast<uint32_t>(random());
    more.rows.push_back(row);
  }
  const size_t text_bytes = more.texts.bytes();
  // Rows enter through the session's list command, as the window adds them; the local store is
  // cleared afterwards.
  form.Session().RunListCommand([&more](kit::dup::RowStore& rows, const kit::dup::Selection&) { rows.Append(more); });
  more.Clear();
  // Sorting by name and waiting until the window is idle makes the sort's memory part of the peak.
  form.ListView1ColumnClick(kit::dup::kNameColumn);
  while (!form.Idle()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Scrolling to the end makes the view produce the last rows' cells too.
  form.ListView1->scrollToBottom();
  QApplication::processEvents();
  const long after_kb = PeakRssKb();
  // Growth of 100,000 KB is 102,400,000 bytes; less 52,400,000 text bytes over 1,000,000 rows
  // leaves 50 bytes a row.
  const double per_row = (static_cast<double>(after_kb - before_kb) * 1024 - static_cast<double>(text_bytes)) / count;
  std::printf("rows %ld text_bytes %zu peak_rss_growth_kb %ld bytes_per_row_beyond_texts %.0f\n", count, text_bytes,
              after_kb - before_kb, per_row);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  // Each command runs only with its exact argument count; anything else prints the usage.
  if (command == "maketree" && argc == 5) return MakeTree(argv[2], std::stol(argv[3]), std::stol(argv[4]));
  if (command == "scan" && argc == 3) return Scan(argv[2]);
  if (command == "memory" && argc == 3) return Memory(std::stol(argv[2]), argc, argv);
  std::fprintf(stderr, "usage: %s maketree DIR FOLDERS FILES | scan DIR | memory ROWS\n", argv[0]);
  return 2;
}
