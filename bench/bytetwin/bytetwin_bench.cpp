// One batch of the duplicate-file finder without a window: scan the paths, run
// the duplicate pass, print what the status bar would show and where the time went.
//
//   bytetwin-bench [--threads N] PATH...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bytetwin/file_kind.hpp"
#include "dupfinder/duplicate_pass.hpp"
#include "dupfinder/worker_threads.hpp"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = kit::dup::WorkerThreads();
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      paths.emplace_back(argv[i]);
    }
  }
  const kit::bytetwin::FileKind kind;
  kit::dup::RowStore store;
  kit::dup::ScanCursor cursor;
  kit::dup::Progress progress;
  kit::dup::SortState sort;

  const auto start = std::chrono::steady_clock::now();
  for (const std::string& path : paths) kind.ScanPath(path, cursor, store, progress);
  const double scan_ms = MillisecondsSince(start);
  const auto pass_start = std::chrono::steady_clock::now();
  kit::dup::PassOutcome outcome = kit::dup::DuplicatePass(store, sort, kind, progress, threads);
  const double pass_ms = MillisecondsSince(pass_start);
  if (!outcome.ok()) {
    std::fprintf(stderr, "bytetwin-bench: the duplicate pass did not finish\n");
    return 1;
  }
  store.rows = std::move(outcome.rows);
  size_t marked = 0;
  for (const kit::dup::Row& row : store.rows) marked += row.marked;
  std::printf("rows %zu marked %zu duplicates %lld read %.1f MiB scan %.0f ms pass %.0f ms threads %u\n",
              store.rows.size(), marked, static_cast<long long>(outcome.duplicates),
              static_cast<double>(progress.bytes_done.load()) / (1 << 20), scan_ms, pass_ms, threads);
  return 0;
}
