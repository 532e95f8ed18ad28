// CRC-32 throughput in GB/s (10^9 bytes a second):
//  - UpdateCrc, each of its paths and the byte-wise loop over a 1 MiB buffer, against
//    zlib's crc32 and libdeflate_crc32 on the same buffer;
//  - FileCrc of a cached 1 GiB file against UpdateCrc over the same bytes in memory,
//    and the bare reads FileCrc makes.
// After the usual table, a summary gives the best and the median of the repetitions
// and the ratios the goals are set in. Rates are over wall time, since FileCrc reads
// large files on a second thread: run it on an otherwise idle machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "checksum/crc32.hpp"
#include "checksum/crc_paths.hpp"
#include "platform/unique_fd.hpp"

namespace {

constexpr size_t kBufferBytes = size_t{1} << 20;
constexpr size_t kFileBytes = size_t{1} << 30;

std::vector<unsigned char> RandomBytes(size_t n) {
  std::vector<unsigned char> bytes(n);
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < n; i += 8) {
    uint64_t z = (state += 0x9E3779B97F4A7C15u);  // splitmix64
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    for (size_t k = 0; k < 8 && i + k < n; ++k) bytes[i + k] = static_cast<unsigned char>(z >> (8 * k));
  }
  return bytes;
}

const std::vector<unsigned char>& Buffer() {
  static const std::vector<unsigned char> buffer = RandomBytes(kBufferBytes);
  return buffer;
}

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// A 1 GiB file of random bytes, written out and left in the page cache. It is
// unlinked at once and opened by its /proc/self/fd name, so nothing is left behind
// however the run ends.
struct CachedFile {
  std::vector<unsigned char> bytes = RandomBytes(kFileBytes);
  kit::UniqueFd fd;
  std::string path;

  CachedFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/crc_bench_XXXXXX";
    fd.reset(::mkstemp(name.data()));
    if (!fd) Fail("mkstemp " + name);
    ::unlink(name.c_str());
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) Fail("write " + name);
      done += static_cast<size_t>(wrote);
    }
    // Written back now, so the writeback does not run during the measurement.
    if (::fdatasync(fd.get()) != 0) Fail("fdatasync " + name);
    path = "/proc/self/fd/" + std::to_string(fd.get());
    kit::FileCrc(path);  // every page in the cache
  }
};

const CachedFile& File() {
  static const CachedFile file;
  return file;
}

// Bytes each iteration covers, by benchmark name.
std::map<std::string, double>& BytesPerIteration() {
  static std::map<std::string, double> bytes;
  return bytes;
}

template <class Fn>
void Register(const std::string& name, size_t bytes, Fn fn) {
  BytesPerIteration()[name] = static_cast<double>(bytes);
  benchmark::RegisterBenchmark(name.c_str(),
                               [fn](benchmark::State& state) {
                                 for (auto _ : state) benchmark::DoNotOptimize(fn());
                               })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
}

// The kernel's copy out of the page cache alone, in the blocks FileCrc reads: the
// floor under FileCrc.
uint32_t ReadOnly(const std::string& path) {
  const kit::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) Fail("open " + path);
  static std::vector<unsigned char> block(kBufferBytes);
  uint32_t sum = 0;
  ssize_t got;
  while ((got = ::read(fd.get(), block.data(), block.size())) > 0) sum += block[0];
  return sum;
}

uint32_t OurCrc(const unsigned char* p, size_t n) { return kit::UpdateCrc(0xFFFFFFFFu, p, int64_t(n)) ^ 0xFFFFFFFFu; }

void RegisterAll() {
  const unsigned char* buffer = Buffer().data();
  Register("crc_1MiB/UpdateCrc", kBufferBytes, [=] { return OurCrc(buffer, kBufferBytes); });
  Register("crc_1MiB/libdeflate", kBufferBytes, [=] { return libdeflate_crc32(0, buffer, kBufferBytes); });
  Register("crc_1MiB/zlib", kBufferBytes, [=] { return crc32(0, buffer, kBufferBytes); });
  for (const auto& path : kit::crc_internal::AvailableCrcPaths())
    Register("crc_1MiB/path_" + std::string(path.name), kBufferBytes,
             [=, update = path.update] { return update(0xFFFFFFFFu, buffer, kBufferBytes); });
  Register("crc_1MiB/bytewise", kBufferBytes,
           [=] { return kit::UpdateCrcBytewise(0xFFFFFFFFu, buffer, kBufferBytes); });
  Register("crc_1GiB/FileCrc", kFileBytes, [] { return kit::FileCrc(File().path); });
  Register("crc_1GiB/read_only_no_crc", kFileBytes, [] { return ReadOnly(File().path); });
  Register("crc_1GiB/UpdateCrc_in_memory", kFileBytes, [] { return OurCrc(File().bytes.data(), kFileBytes); });
}

// The peers must compute the same function, or the race means nothing.
void CheckPeersAgree() {
  const auto& b = Buffer();
  const uint32_t ours = OurCrc(b.data(), b.size());
  if (ours != libdeflate_crc32(0, b.data(), b.size()) || ours != crc32(0, b.data(), uInt(b.size()))) {
    std::fprintf(stderr, "CRC-32 results differ from the peers'\n");
    std::exit(1);
  }
}

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.real_accumulated_time <= 0) continue;
      rates_[name].push_back(BytesPerIteration()[name] * double(run.iterations) / run.real_accumulated_time / 1e9);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-36s %10s %10s\n", "GB/s", "best", "median");
    for (const auto& [name, rates] : rates_)
      std::printf("%-36s %10.2f %10.2f\n", name.c_str(), Best(name), Median(name));
    std::printf("\n");
    PrintRatio("UpdateCrc / libdeflate, 1 MiB", "crc_1MiB/UpdateCrc", "crc_1MiB/libdeflate", 1.0);
    PrintRatio("UpdateCrc / zlib, 1 MiB", "crc_1MiB/UpdateCrc", "crc_1MiB/zlib", 0);
    PrintRatio("FileCrc / UpdateCrc in memory, 1 GiB", "crc_1GiB/FileCrc", "crc_1GiB/UpdateCrc_in_memory", 0.8);
    PrintRatio("read alone / UpdateCrc in memory", "crc_1GiB/read_only_no_crc", "crc_1GiB/UpdateCrc_in_memory", 0);
  }

 private:
  double Best(const std::string& name) const {
    const auto& r = rates_.at(name);
    return *std::max_element(r.begin(), r.end());
  }
  double Median(const std::string& name) const {
    auto r = rates_.at(name);
    std::sort(r.begin(), r.end());
    return r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
  }
  void PrintRatio(const char* what, const std::string& ours, const std::string& theirs, double goal) const {
    if (!rates_.count(ours) || !rates_.count(theirs)) return;
    std::printf("%-36s %9.2fx %9.2fx", what, Best(ours) / Best(theirs), Median(ours) / Median(theirs));
    if (goal > 0) std::printf("   (goal %.1fx)", goal);
    std::printf("\n");
  }

  std::map<std::string, std::vector<double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CheckPeersAgree();
  RegisterAll();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
