// Writes a reproducible tree of files for the duplicate-file benchmark.
//
//   make_tree ROOT mixed FILES DUP_PERCENT MAX_SIZE
//       FILES files of mixed sizes from 0 to MAX_SIZE bytes (nine in ten log-uniform up to
//       MAX_SIZE/16, one in ten log-uniform up to MAX_SIZE), about DUP_PERCENT of them in
//       groups of 2 to 4 identical copies, spread over folders of 100 files.
//   make_tree ROOT samesize FILES DUP_PERCENT SIZE
//       FILES files of SIZE bytes each; about DUP_PERCENT of them are copies of one another
//       (pairs), the others have contents of their own.
//
// Contents come from a fast generator seeded per content, so copies are written from the
// same seed and every run writes the same bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Content {
  uint64_t seed;
  uint64_t size;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_tree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void WriteFile(const std::string& path, const Content& content, std::vector<uint64_t>& buffer) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(path);
  uint64_t state = content.seed;
  uint64_t left = content.size;
  const uint64_t block = buffer.size() * sizeof(uint64_t);
  while (left > 0) {
    const uint64_t now = std::min(left, block);
    for (size_t i = 0; i < (now + 7) / 8; ++i) buffer[i] = SplitMix(state);
    const char* p = reinterpret_cast<const char*>(buffer.data());
    for (uint64_t done = 0; done < now;) {
      const ssize_t wrote = ::write(fd, p + done, now - done);
      if (wrote < 0) Fail(path);
      done += static_cast<uint64_t>(wrote);
    }
    left -= now;
  }
  if (::close(fd) != 0) Fail(path);
}

uint64_t LogUniform(std::mt19937_64& rng, uint64_t max) {
  const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  return std::min<uint64_t>(max, static_cast<uint64_t>(std::exp(u * std::log(static_cast<double>(max) + 1.0))) - 1);
}

// One content per file: unique contents first, then the groups of copies.
std::vector<Content> PlanContents(bool mixed, uint64_t files, uint64_t dup_percent, uint64_t size,
                                  std::mt19937_64& rng) {
  std::vector<Content> plan;
  plan.reserve(files);
  const uint64_t copies = files * dup_percent / 100;
  uint64_t seed = 1;
  const auto size_of_new = [&] {
    if (!mixed) return size;
    return rng() % 10 == 0 ? LogUniform(rng, size) : LogUniform(rng, size / 16);
  };
  for (uint64_t group = 0; plan.size() < copies; ++group) {
    const uint64_t k = std::min<uint64_t>(mixed ? 2 + group % 3 : 2, copies - plan.size());
    const Content c{seed++, size_of_new()};
    for (uint64_t i = 0; i < k; ++i) plan.push_back(c);
  }
  while (plan.size() < files) plan.push_back({seed++, size_of_new()});
  std::shuffle(plan.begin(), plan.end(), rng);
  return plan;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_tree ROOT mixed|samesize FILES DUP_PERCENT SIZE\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string kind = argv[2];
  const uint64_t files = std::strtoull(argv[3], nullptr, 10);
  const uint64_t dup_percent = std::strtoull(argv[4], nullptr, 10);
  const uint64_t size = std::strtoull(argv[5], nullptr, 10);
  if (kind != "mixed" && kind != "samesize") {
    std::fprintf(stderr, "make_tree: unknown kind %s\n", kind.c_str());
    return 2;
  }
  std::mt19937_64 rng(20240101);
  const std::vector<Content> plan = PlanContents(kind == "mixed", files, dup_percent, size, rng);

  if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) Fail(root);
  std::vector<uint64_t> buffer(1 << 17);
  constexpr uint64_t kPerFolder = 100;
  constexpr uint64_t kFoldersPerGroup = 100;
  std::string folder;
  for (uint64_t i = 0; i < plan.size(); ++i) {
    if (i % kPerFolder == 0) {
      const uint64_t n = i / kPerFolder;
      const std::string group = root + "/g" + std::to_string(n / kFoldersPerGroup);
      if (n % kFoldersPerGroup == 0 && ::mkdir(group.c_str(), 0755) != 0 && errno != EEXIST) Fail(group);
      folder = group + "/d" + std::to_string(n % kFoldersPerGroup);
      if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) Fail(folder);
    }
    WriteFile(folder + "/f" + std::to_string(i) + ".bin", plan[i], buffer);
  }
  return 0;
}
