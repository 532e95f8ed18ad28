// The keep rules over a million rows, each with its share of the disk's work
// taken out: the times come from memory, so what is measured is the rule's own.
#include <benchmark/benchmark.h>

#include <random>

#include "dupfinder/rows/keep_rules.hpp"

namespace {

using namespace kit;

constexpr size_t kRows = 1'000'000;

// A million file rows in 5000 folders, three in four of them in partner groups
// of two to six copies.
const dup::RowStore& MillionRows() {
  static const dup::RowStore store = [] {
    dup::RowStore s;
    std::mt19937_64 random(5);
    std::vector<dup::TextRef> folders;
    for (int f = 0; f < 5000; ++f) folders.push_back(s.texts.Add("/home/user/фото/set" + std::to_string(f)));
    uint32_t group = 0;
    for (size_t i = 0; i < kRows;) {
      const size_t copies = random() % 4 == 0 ? 1 : 2 + random() % 5;
      ++group;
      for (size_t c = 0; c < copies && i < kRows; ++c, ++i) {
        dup::Row row;
        row.folder = folders[random() % folders.size()];
        row.name = s.texts.Add("img_" + std::to_string(random() % 100000) + ".jpg");
        row.size = 1000 + group;
        row.has_crc = copies > 1;
        row.crc = group;
        row.digest = {group, group};
        s.rows.push_back(row);
      }
    }
    return s;
  }();
  return store;
}

// A kind whose rows stand for one file each, the row path itself.
class OneFileKind : public dup::FinderKind {
 public:
  const dup::KindTraits& Traits() const override { return traits_; }
  void ScanPath(const std::string&, dup::ScanCursor&, dup::RowStore&, kit::JobProgress&) const override {}
  dup::RowChecksum Checksum(const std::string&, kit::JobProgress&) const override { return {}; }
  std::vector<std::string> DeletePaths(const std::string& row_path, dup::ScanCursor&) const override {
    return {row_path};
  }

 private:
  dup::KindTraits traits_;
};

template <typename Rule>
void RunRule(benchmark::State& state, Rule rule) {
  const dup::RowStore& store = MillionRows();
  for (auto _ : state) {
    state.PauseTiming();
    dup::RowStore rows = store;
    state.ResumeTiming();
    benchmark::DoNotOptimize(rule(rows));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

void BM_KeepInFolder(benchmark::State& state) {
  // The folders of a hundred selected rows.
  std::vector<size_t> selected;
  for (size_t i = 0; i < 100; ++i) selected.push_back(i * 9973);
  RunRule(state, [&](dup::RowStore& rows) { return dup::KeepInFoldersOf(rows, selected); });
}

void BM_KeepShortestPath(benchmark::State& state) {
  RunRule(state, [](dup::RowStore& rows) { return dup::KeepShortestPath(rows); });
}

// Reading the rows' times through the kind, then keeping the oldest.
void BM_KeepOldest(benchmark::State& state) {
  const OneFileKind kind;
  const dup::ModTimeReader from_memory = [](const std::string& path) -> std::optional<dup::ModTime> {
    return static_cast<dup::ModTime>(path.size() * 1000 + static_cast<unsigned char>(path.back()));
  };
  RunRule(state, [&](dup::RowStore& rows) {
    dup::ScanCursor cursor("/");
    const auto times = dup::ReadRowTimes(rows, kind, cursor, from_memory);
    return dup::KeepByTime(rows, dup::KeepAge::kOldest, times);
  });
}

BENCHMARK(BM_KeepInFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepShortestPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepOldest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
