// Search throughput of the viewer's find over a whole file, and the time to find the one
// match in the last MiB of a 1 TiB sparse file.
//   hexview_search_bench scan FILE TEXT [RUNS [HOW]]   best of RUNS searches for TEXT, HOW being
//       cp1251 (the default), cp1251-nocase or utf8-nocase
//   hexview_search_bench sparse DIR              1 TiB sparse file in DIR, one match near its end
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "hexview/byte_matcher.hpp"
#include "hexview/fd_source.hpp"
#include "hexview/file_search.hpp"
#include "hexview/search_pattern.hpp"

namespace {

using kit::JobProgress;
using kit::hexview::ByteMatcher;
using kit::hexview::FdSource;
using kit::hexview::SearchOutcome;

// The outcome of one search with its wall and CPU time, both measured around SearchFile alone.
struct Timed {
  SearchOutcome outcome;
  double seconds;      // wall
  double cpu_seconds;  // user and system
};

// User plus system time of the whole process from getrusage; callers subtract two readings, so
// only the work between them counts.
double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A fresh FdSource and JobProgress for each run; the clocks start after they are built, so only
// the search is timed.
Timed SearchWhole(int fd, uint64_t size, const ByteMatcher& matcher) {
  FdSource source(fd);
  JobProgress progress;
  const double cpu = CpuSeconds();
  const auto begin = std::chrono::steady_clock::now();
  const SearchOutcome outcome = kit::hexview::SearchFile(source, size, matcher, 0, UINT64_MAX, progress);
  return {outcome, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), CpuSeconds() - cpu};
}

// Only "utf8-nocase" picks UTF-8; any other string, unknown ones included, picks cp1251. The last
// argument is true for every value but exactly "cp1251". A pattern that fails to parse prints its
// error and exits with 2.
ByteMatcher MatcherFor(const std::string& text, const std::string& how = "cp1251") {
  const auto kind =
      how == "utf8-nocase" ? kit::hexview::PatternKind::kUtf8Text : kit::hexview::PatternKind::kCp1251Text;
  const kit::hexview::PatternParse parse = kit::hexview::ParsePattern(text, kind, how != "cp1251");
  if (!parse.pattern) {
    std::fprintf(stderr, "%s\n", parse.error.c_str());
    std::exit(2);
  }
  return ByteMatcher(*parse.pattern);
}

int Scan(const char* path, const std::string& text, int runs, const std::string& how) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    std::perror(path);
    return 1;
  }
  const ByteMatcher matcher = MatcherFor(text, how);
  // Wall and CPU minima are kept apart, so the two best times may come from different runs; the
  // outcome printed is the last run's.
  double best = 1e30;
  double best_cpu = 1e30;
  SearchOutcome outcome;
  for (int i = 0; i < runs; ++i) {
    const Timed t = SearchWhole(fd, static_cast<uint64_t>(st.st_size), matcher);
    outcome = t.outcome;
    if (t.seconds < best) best = t.seconds;
    if (t.cpu_seconds < best_cpu) best_cpu = t.cpu_seconds;
  }
  // Bytes over 2^30: a 3221225472-byte file is 3.00 GiB, and a best wall time of 1.5 s prints 2.00
  // GiB/s.
  const double gib = static_cast<double>(st.st_size) / 1073741824.0;
  std::printf("hexview find: %s over %.2f GiB, best of %d: wall %.3f s (%.2f GiB/s), CPU %.3f s (%.2f GiB/s)\n",
              outcome.kind == SearchOutcome::kFound ? "found" : "not found", gib, runs, best, gib / best, best_cpu,
              gib / best_cpu);
  ::close(fd);
  return 0;
}

// A 2^40-byte file made by ftruncate with only its last MiB written, so the search must cross
// about a TiB of hole before the match.
int Sparse(const std::string& dir) {
  const std::string path = dir + "/sparse-1TiB.bin";
  const uint64_t size = uint64_t{1} << 40;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  // The last MiB holds random bytes with the pattern in the middle of it.
  std::vector<unsigned char> tail(1 << 20);
  // A fixed seed gives the same tail bytes on every run.
  std::mt19937 random(1);
  for (auto& b : tail) b = static_cast<unsigned char>(random());
  const std::string text = "needle in the last MiB";
  // at is 524288, so the match is expected at 1099511627776 - 1048576 + 524288 = 1099511103488.
  const size_t at = tail.size() / 2;
  std::copy(text.begin(), text.end(), tail.begin() + static_cast<long>(at));
  const uint64_t tail_start = size - tail.size();
  if (::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(tail_start)) != static_cast<ssize_t>(tail.size())) {
    std::perror("pwrite");
    return 1;
  }
  const Timed t = SearchWhole(fd, size, MatcherFor(text));
  // Only the exact expected offset counts; a match found anywhere else is reported as not found
  // and returns 1.
  const bool right = t.outcome.kind == SearchOutcome::kFound && t.outcome.offset == tail_start + at;
  std::printf("hexview find in a 1 TiB sparse file, one match in its last MiB: %s in %.3f s (goal < 3 s)\n",
              right ? "found" : "NOT FOUND", t.seconds);
  ::close(fd);
  ::unlink(path.c_str());
  return right ? 0 : 1;
}

}  // namespace

// scan takes 4 to 6 arguments: RUNS defaults to 3 and is read with atoi, so a non-number gives 0;
// HOW defaults to cp1251. Any other form prints the usage and returns 2.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "scan" && argc >= 4 && argc <= 6)
    return Scan(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 3, argc > 5 ? argv[5] : "cp1251");
  if (mode == "sparse" && argc == 3) return Sparse(argv[2]);
  std::fprintf(stderr, "usage: %s scan FILE TEXT [RUNS [cp1251|cp1251-nocase|utf8-nocase]] | sparse DIR\n", argv[0]);
  return 2;
}
