// One batch of the duplicate-file finder without a window: scan the paths, run
// the duplicate pass, print what the status bar would show and where the time went.
// With --delete-check, then "check duplicate" and what Delete does before its
// question: the plan and the check of the kept copies, with the bytes it read beside
// those of the kept copies (it is to read them once, and the checked rows only when
// they changed since the pass; nothing is moved).
//
//   bytetwin-bench [--threads N] [--delete-check] PATH...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bytetwin/file_kind.hpp"
#include "dupfinder/content/duplicate_pass.hpp"
#include "dupfinder/delete/delete_check.hpp"
#include "dupfinder/delete/delete_plan.hpp"
#include "dupfinder/rows/list_commands.hpp"
#include "dupfinder/scan/worker_threads.hpp"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = kit::dup::WorkerThreads();
  bool delete_check = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--delete-check") == 0) {
      delete_check = true;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      paths.emplace_back(argv[i]);
    }
  }
  const kit::bytetwin::FileKind kind;
  kit::dup::RowStore store;
  kit::dup::ScanCursor cursor;
  kit::JobProgress progress;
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
              static_cast<double>(progress.done.load()) / (1 << 20), scan_ms, pass_ms, threads);
  if (delete_check) {
    store.checksums_taken_ns = outcome.started_ns;
    kit::dup::CheckDuplicates(store);
    const auto plan_start = std::chrono::steady_clock::now();
    kit::dup::DeletePlan plan = kit::dup::PlanDelete(store, kind, cursor);
    const double plan_ms = MillisecondsSince(plan_start);
    kit::JobProgress check_progress;
    const auto check_start = std::chrono::steady_clock::now();
    const kit::dup::KeptCopies kept = kit::dup::CheckKeptCopies(store, kind, plan, check_progress);
    const double check_ms = MillisecondsSince(check_start);
    uint64_t kept_bytes = 0, checked_bytes = 0, verified = 0;
    for (size_t g = 0; g < plan.kept_groups.size(); ++g) {
      const int64_t size = store.rows[plan.kept_groups[g].checked.front()].size;
      kept_bytes += static_cast<uint64_t>(size);
      checked_bytes += static_cast<uint64_t>(size) * plan.kept_groups[g].checked.size();
      verified += kept.verified[g] != kit::dup::KeptCopies::kNoCopy;
    }
    constexpr double kMiB = 1 << 20;
    std::printf(
        "delete: %zu files, %zu groups keeping a copy (%llu verified, %lld losing every copy); kept copies %.1f MiB, "
        "checked rows %.1f MiB; the check read %.1f MiB; plan %.0f ms check %.0f ms\n",
        plan.paths.size(), plan.kept_groups.size(), static_cast<unsigned long long>(verified),
        static_cast<long long>(plan.groups_losing_every_copy), kept_bytes / kMiB, checked_bytes / kMiB,
        static_cast<double>(check_progress.done.load()) / kMiB, plan_ms, check_ms);
  }
  return 0;
}
