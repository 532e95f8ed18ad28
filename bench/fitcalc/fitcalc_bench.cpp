// A search that yields 1,000,000 rows (time, bytes a row held, peak memory a row), and sorting those
// rows by each column beside std::stable_sort over the same keys (remainders, sizes texts).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "fitcalc/fit_search.hpp"

namespace {

constexpr size_t kRows = 1'000'000;
constexpr int32_t kCapacity = 122;

// 24 items of sizes 1 to 23 with repeats; with the capacity they give a little over a million rows.
std::vector<int32_t> Sizes() {
  std::vector<int32_t> sizes;
  for (int i = 0; i < 24; ++i) sizes.push_back(1 + (i * 7919) % 23);
  return sizes;
}

kit::fitcalc::FitRows Search() {
  kit::fitcalc::FitRows rows(Sizes(), kRows);
  kit::fitcalc::FitSearch search(Sizes(), kCapacity);
  search.Run(rows, UINT64_MAX);
  return rows;
}

const kit::fitcalc::FitRows& Found() {
  static const kit::fitcalc::FitRows rows = Search();
  return rows;
}

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM").
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Starts a new peak resident size (Linux 4.0 and later); false where that is not allowed.
bool ResetPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

void BM_Search(benchmark::State& state) {
  size_t rows = 0, bytes = 0;
  long peak_kb = -1;
  for (auto _ : state) {
    state.PauseTiming();
    const bool peak_known = ResetPeak();
    const long before_kb = StatusKb("VmRSS");
    state.ResumeTiming();
    kit::fitcalc::FitRows found = Search();
    state.PauseTiming();
    rows = found.size();
    bytes = found.MemoryBytes();
    if (peak_known) peak_kb = StatusKb("VmHWM") - before_kb;
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["bytes_per_row"] = static_cast<double>(bytes) / static_cast<double>(rows);
  if (peak_kb >= 0) state.counters["peak_bytes_per_row"] = peak_kb * 1024.0 / static_cast<double>(rows);
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

// Each iteration sorts the rows in the order found.
void BM_SortRows(benchmark::State& state) {
  const int column = static_cast<int>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kit::fitcalc::FitRows rows = Found();
    state.ResumeTiming();
    rows.Sort(column, false);
    benchmark::DoNotOptimize(rows.Remainder(0));
    state.PauseTiming();
    bytes = rows.MemoryBytes();
    state.ResumeTiming();
  }
  state.counters["bytes_per_row"] = static_cast<double>(bytes) / static_cast<double>(Found().size());
}
BENCHMARK(BM_SortRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

template <typename Key>
void StableSortKeys(benchmark::State& state, Key (*key)(const kit::fitcalc::FitRows&, size_t)) {
  const kit::fitcalc::FitRows& found = Found();
  std::vector<Key> keys;
  for (size_t i = 0; i < found.size(); ++i) keys.push_back(key(found, i));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Key> sorted = keys;
    state.ResumeTiming();
    std::stable_sort(sorted.begin(), sorted.end());
    benchmark::DoNotOptimize(sorted.data());
  }
}

void BM_StableSortRemainders(benchmark::State& state) {
  StableSortKeys<int64_t>(state, [](const kit::fitcalc::FitRows& rows, size_t i) { return rows.Remainder(i); });
}
BENCHMARK(BM_StableSortRemainders)->Unit(benchmark::kMillisecond);

void BM_StableSortSizesTexts(benchmark::State& state) {
  StableSortKeys<std::string>(state, [](const kit::fitcalc::FitRows& rows, size_t i) { return rows.SizesText(i); });
}
BENCHMARK(BM_StableSortSizesTexts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
