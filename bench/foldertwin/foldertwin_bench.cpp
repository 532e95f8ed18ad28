// Sorting the result list, and the checksum stage of the duplicate pass against
// FileCrc alone over the same files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "checksum/crc32.hpp"
#include "dupfinder/content/duplicate_pass.hpp"
#include "dupfinder/scan/worker_threads.hpp"
#include "foldertwin/folder_kind.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kit;

constexpr size_t kRows = 1'000'000;

const dup::RowStore& MillionRows() {
  // Built once on first use from seed 11, so each benchmark sorts the same million rows.
  static const dup::RowStore store = [] {
    dup::RowStore s;
    std::mt19937_64 random(11);
    std::string path;
    for (size_t i = 0; i < kRows; ++i) {
      // About 5000 folder names are shared by all rows, and names are 6 to 19 characters from the
      // 31 listed, so many folders repeat while names rarely do.
      path = std::string("/home/user/set").append(std::to_string(random() % 5000)) + "/";
      const size_t name_length = 6 + random() % 14;
      for (size_t k = 0; k < name_length; ++k)
        path += static_cast<char>("abcdefghijABCDEFGHIJ0123456789_"[random() % 31]);
      const dup::TextRef whole = s.texts.Add(path);
      dup::Row row;
      const size_t slash = path.rfind('/');
      row.folder = whole;
      row.folder.length = slash;
      row.name = whole;
      row.name.offset = whole.offset + slash + 1;
      row.name.length = path.size() - slash - 1;
      // Sizes span -1 to 199998; three rows in four have a checksum, drawn from only 100,000
      // values so equal checksums occur.
      row.size = static_cast<int64_t>(random() % 200000) - 1;
      row.has_crc = random() % 4 != 0;
      row.crc = static_cast<uint32_t>(random() % 100000);
      row.marked = random() % 3 == 0;
      s.rows.push_back(row);
    }
    return s;
  }();
  return store;
}

void BM_SortRows(benchmark::State& state) {
  const dup::RowStore& store = MillionRows();
  // The argument picks the column; DenseRange(0, 4) runs columns 0 to 4.
  const dup::SortState sort{static_cast<int>(state.range(0)), true};
  for (auto _ : state) {
    // The copy is untimed, so every iteration sorts the same unsorted order.
    state.PauseTiming();
    std::vector<dup::Row> rows = store.rows;
    state.ResumeTiming();
    dup::SortRows(store.texts, rows, sort);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SortRows)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The reference: std::stable_sort over the same column's texts as strings.
void BM_StdStableSortStrings(benchmark::State& state) {
  const dup::RowStore& store = MillionRows();
  std::vector<std::string> texts;
  texts.reserve(kRows);
  // Builds each row's cell text for the same column, so the baseline sorts the strings the column
  // shows.
  for (const dup::Row& row : store.rows) texts.push_back(store.CellText(row, static_cast<int>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> copy = texts;
    state.ResumeTiming();
    std::stable_sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StdStableSortStrings)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// A tree under /tmp, removed at exit.
class Tree {
 public:
  // The process id keeps parallel runs apart; removing first clears what an earlier run left.
  explicit Tree(const std::string& name) : root_(fs::temp_directory_path() / (name + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~Tree() { fs::remove_all(root_); }
  void Write(const fs::path& relative, const std::string& bytes) {
    fs::create_directories((root_ / relative).parent_path());
    const int fd = ::open((root_ / relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed open or short write aborts, since a partial tree would skew the timings.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
  }
  std::string Path() const { return root_.string(); }
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    return files;
  }

 private:
  fs::path root_;
};

std::string RandomBytes(std::mt19937_64& random, size_t size) {
  std::string bytes(size, '\0');
  // Only whole 8-byte words are filled; a size not a multiple of 8 keeps zero trailing bytes, but
  // 4096 and 128 KiB are.
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t v = random();
    std::memcpy(&bytes[i], &v, 8);
  }
  return bytes;
}

// 240 folders, most in twin pairs, each with 8 files of 128 KiB: 240 MiB.
Tree& TwinTree() {
  // Pairs 0, 4, ..., 116 (30 of them) differ in one file, leaving 90 identical pairs, the 180
  // folders the pass benchmark expects.
  static Tree tree = [] {
    Tree t("foldertwin_bench_twins_");
    std::mt19937_64 random(5);
    for (int pair = 0; pair < 120; ++pair) {
      for (int file = 0; file < 8; ++file) {
        const std::string bytes = RandomBytes(random, 128 << 10);
        t.Write(std::string("p").append(std::to_string(pair)).append("a/f").append(std::to_string(file)), bytes);
        // Every fourth folder's twin differs in one file of the same size.
        t.Write(std::string("p").append(std::to_string(pair)).append("b/g").append(std::to_string(file)),
                pair % 4 == 0 && file == 0 ? RandomBytes(random, 128 << 10) : bytes);
      }
    }
    return t;
  }();
  return tree;
}

void BM_FileCrcAlone(benchmark::State& state) {
  const std::vector<std::string> files = TwinTree().Files();
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& file : files) benchmark::DoNotOptimize(FileCrc(file));
    // 1920 files of 131,072 bytes: 240 MiB read per iteration.
    bytes += static_cast<int64_t>(files.size()) * (128 << 10);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FileCrcAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PassOverTwinTree(benchmark::State& state) {
  foldertwin::FolderKind kind;
  dup::RowStore store;
  dup::ScanCursor cursor("/");
  kit::JobProgress progress;
  // Scanned once, untimed; each iteration runs the pass over the same rows with a fresh SortState.
  kind.ScanPath(TwinTree().Path(), cursor, store, progress);
  // Runs with one and two threads.
  const unsigned threads = static_cast<unsigned>(state.range(0));
  int64_t bytes = 0;
  for (auto _ : state) {
    dup::SortState sort;
    const dup::PassOutcome out = dup::DuplicatePass(store, sort, kind, progress, threads);
    if (!out.ok() || out.duplicates != 180) state.SkipWithError("unexpected pass result");
    // Adds the progress total as it stands after each pass.
    bytes += static_cast<int64_t>(progress.total.load());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PassOverTwinTree)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// N folders of one size (one 4 KiB file each): the pass reads each once.
void BM_PassOneSizeRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The tree is made per run and removed when this function returns, so each N has its own
  // folders.
  Tree tree("foldertwin_bench_run_");
  std::mt19937_64 random(9);
  for (int i = 0; i < n; ++i) tree.Write(std::string("d").append(std::to_string(i)) + "/f", RandomBytes(random, 4096));
  foldertwin::FolderKind kind;
  dup::RowStore store;
  dup::ScanCursor cursor("/");
  kit::JobProgress progress;
  kind.ScanPath(tree.Path(), cursor, store, progress);
  for (auto _ : state) {
    dup::SortState sort;
    benchmark::DoNotOptimize(dup::DuplicatePass(store, sort, kind, progress, dup::WorkerThreads()));
  }
  // N feeds the oN fit, which reports how pass time grows with the number of same-size folders.
  state.SetComplexityN(n);
}
BENCHMARK(BM_PassOneSizeRun)
    ->RangeMultiplier(2)
    ->Range(1250, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
