#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "hexview/byte_matcher.hpp"
#include "hexview/fd_source.hpp"
#include "hexview/file_search.hpp"
#include "hexview/scan_paths.hpp"
#include "hexview/search_pattern.hpp"
#include "platform/tests/scratch_file.hpp"
#include "platform/unique_fd.hpp"

namespace kit::hexview {
namespace scan_internal {

// Test names and messages show the path by name.
void PrintTo(const ScanPath& path, std::ostream* os) { *os << path.name; }

}  // namespace scan_internal
namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

ByteMatcher Matcher(std::string_view text, PatternKind kind, bool ignore_case = false) {
  PatternParse parse = ParsePattern(text, kind, ignore_case);
  EXPECT_TRUE(parse.pattern) << text << ": " << parse.error;
  return ByteMatcher(parse.pattern ? *parse.pattern : SearchPattern{});
}

// A file of `size` bytes (sparse where nothing is written), removed at the end.
class SparseFile {
 public:
  explicit SparseFile(uint64_t size) : path_(scratch::FreshPath("hexview-search-")) {
    scratch::MakeSizedFile(path_, size);
    fd_.reset(::open(path_.string().c_str(), O_RDONLY | kBinary));
    EXPECT_TRUE(fd_) << path_;
  }
  ~SparseFile() {
    fd_.reset();  // Windows removes no file that is still open
    std::filesystem::remove(path_);
  }
  void Write(uint64_t offset, const Bytes& bytes) { scratch::WriteAt(path_, offset, bytes.data(), bytes.size()); }
  int fd() const { return fd_.get(); }

 private:
#ifdef _WIN32
  static constexpr int kBinary = O_BINARY;
#else
  static constexpr int kBinary = 0;
#endif
  std::filesystem::path path_;
  UniqueFd fd_;
};

// Counts what is read, and can fail or stop the search at a chosen offset.
class WatchedSource : public FdSource {
 public:
  using FdSource::FdSource;
  ssize_t ReadAt(uint64_t offset, std::span<unsigned char> buffer) override {
    if (offset >= fail_at) {
      errno = EIO;
      return -1;
    }
    if (offset >= cancel_at && progress != nullptr) progress->Cancel();
    if (offset >= data_end) return 0;
    const ssize_t got = FdSource::ReadAt(offset, buffer);
    if (got > 0) bytes_read += static_cast<uint64_t>(got);
    return got;
  }
  uint64_t fail_at = UINT64_MAX;
  uint64_t cancel_at = UINT64_MAX;
  uint64_t data_end = UINT64_MAX;  // reads end here, whatever the file's size says
  JobProgress* progress = nullptr;
  uint64_t bytes_read = 0;
};

SearchOutcome Search(SearchSource& source, uint64_t size, const ByteMatcher& matcher, uint64_t first = 0,
                     uint64_t last = UINT64_MAX, size_t block = 64) {
  JobProgress progress;
  return SearchFile(source, size, matcher, first, last, progress, block);
}

TEST(ParseOffset, Forms) {
  const struct {
    const char* text;
    std::optional<uint64_t> offset;
  } cases[] = {
      {"496", 496},
      {"0x1F0", 496},
      {"0X1f0", 496},
      {"$1F0", 496},
      {"1F0h", 496},
      {"1f0H", 496},
      {" 42\t", 42},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"0xFFFFFFFFFFFFFFFF", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"0x10000000000000000", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"1F0", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"h", std::nullopt},
      {"-1", std::nullopt},
      {"1 2", std::nullopt},
      {"12.5", std::nullopt},
      {"0x1G", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOffset(c.text), c.offset) << '"' << c.text << '"';
}

TEST(ParsePattern, GoodAndBad) {
  const struct {
    const char* text;
    PatternKind kind;
    const char* bytes;  // nullptr: refused
    size_t length;
  } cases[] = {
      {"DE AD BE EF", PatternKind::kHexBytes, "\xDE\xAD\xBE\xEF", 4},
      {"deadbeef", PatternKind::kHexBytes, "\xDE\xAD\xBE\xEF", 4},
      {" 0 0 ff", PatternKind::kHexBytes, "\x00\xFF", 2},
      {"DEA", PatternKind::kHexBytes, nullptr, 0},
      {"DE AD B", PatternKind::kHexBytes, nullptr, 0},
      {"XY", PatternKind::kHexBytes, nullptr, 0},
      {"0x41", PatternKind::kHexBytes, nullptr, 0},
      {"  ", PatternKind::kHexBytes, nullptr, 0},
      {"", PatternKind::kCp1251Text, nullptr, 0},
      {"Привет", PatternKind::kCp1251Text, "\xCF\xF0\xE8\xE2\xE5\xF2", 6},
      {"№ €", PatternKind::kCp1251Text, "\xB9\x20\x88", 3},
      {"漢", PatternKind::kCp1251Text, nullptr, 0},
      {"Привет", PatternKind::kUtf8Text, "Привет", 12},
      {"a漢", PatternKind::kUtf8Text, "a漢", 4},
  };
  for (const auto& c : cases) {
    const PatternParse parse = ParsePattern(c.text, c.kind, false);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(parse.pattern) << c.text;
      EXPECT_FALSE(parse.error.empty()) << c.text;
      continue;
    }
    ASSERT_TRUE(parse.pattern) << c.text << ": " << parse.error;
    std::string bytes;
    for (const auto& unit : parse.pattern->units) bytes += unit.front();
    EXPECT_EQ(bytes, std::string(c.bytes, c.length)) << c.text;
  }
  EXPECT_NE(ParsePattern("DEA", PatternKind::kHexBytes, false).error.find("Нечётное"), std::string::npos);
}

TEST(ByteMatcher, IgnoreCaseInBothEncodings) {
  const struct {
    const char* pattern;
    PatternKind kind;
    std::string hay;
    bool found;
  } cases[] = {
      {"привет", PatternKind::kCp1251Text, "xx\xCF\xD0\xC8\xC2\xC5\xD2", true},  // ПРИВЕТ
      {"ёЖ Hello", PatternKind::kCp1251Text, "\xA8\xE6 hELLO", true},            // Ёж hELLO
      {"ґ", PatternKind::kCp1251Text, "\xA5", true},                             // Ґ
      {"я", PatternKind::kCp1251Text, "\xDF", true},                             // Я
      {"я", PatternKind::kCp1251Text, "\xFE", false},                            // ю
      {"Привет", PatternKind::kUtf8Text, "..пРИВЕТ..", true},
      {"ЁЛКА", PatternKind::kUtf8Text, "ёлка", true},
      {"straße", PatternKind::kUtf8Text, "STRAßE", true},
      {"αβγ", PatternKind::kUtf8Text, "ΑΒΓ", true},
      // Case pairs are matched whole: the lead byte of one with the trail byte of the
      // other is another letter (U+0460), no match.
      {"р", PatternKind::kUtf8Text, "\xD1\xA0", false},
      {"р", PatternKind::kUtf8Text, "\xD0\xA0", true},
      // Beyond the basic alphabets: Latin Extended, Greek with tonos and final sigma, the
      // Cyrillic of other languages, and the titlecase letters.
      {"Ł Ő Ž Ÿ", PatternKind::kUtf8Text, "ł ő ž ÿ", true},
      {"ł ő ž ÿ", PatternKind::kUtf8Text, "Ł Ő Ž Ÿ", true},
      {"ǆ", PatternKind::kUtf8Text, "Ǆ", true},
      {"Ǆ", PatternKind::kUtf8Text, "ǅ", true},
      {"ΣΟΦΊΑ", PatternKind::kUtf8Text, "σοφία", true},
      {"σοφίας", PatternKind::kUtf8Text, "ΣΟΦΊΑΣ", true},
      {"Ә Ӂ Ӏ", PatternKind::kUtf8Text, "ә ӂ ӏ", true},
      {"ЎЇЂ", PatternKind::kCp1251Text, "\xA2\xBF\x90", true},  // ўїђ
      // Cases of another length in UTF-8: the Kelvin sign, the long s, the capital sharp s.
      {"kelvin", PatternKind::kUtf8Text, "\u212AELVIN", true},
      {"\u212A", PatternKind::kUtf8Text, "k", true},
      {"SS", PatternKind::kUtf8Text, "ſs", true},
      {"ß", PatternKind::kUtf8Text, "\u1E9E", true},
      {"\u1C80", PatternKind::kUtf8Text, "В", true},  // the rounded ve of old texts
      // İ and ı fold only in Turkish.
      {"i", PatternKind::kUtf8Text, "İ", false},
      {"I", PatternKind::kUtf8Text, "ı", false},
      {"Ł", PatternKind::kUtf8Text, "L", false},
  };
  for (const auto& c : cases) {
    const ByteMatcher matcher = Matcher(c.pattern, c.kind, true);
    const Bytes hay = BytesOf(c.hay);
    EXPECT_EQ(matcher.Find(hay, 0) != ByteMatcher::npos, c.found) << c.pattern;
  }
}

// The vector scan against a byte-by-byte search, at every start and length around the
// vector widths, with patterns of common and rare bytes.
TEST(ByteMatcher, AgreesWithAPlainSearch) {
  std::mt19937 random(7);
  Bytes hay(300);
  for (auto& b : hay) b = "ab\0 "[random() % 4];
  const std::string needles[] = {"ab", "b a", "\xFF", "a", std::string("ba\0b", 4), "zz"};
  for (const std::string& needle : needles) {
    for (const size_t at : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{31}, size_t{32}, size_t{33},
                            size_t{150}, 300 - needle.size()}) {
      Bytes with = hay;
      std::copy(needle.begin(), needle.end(), with.begin() + static_cast<long>(at));
      SearchPattern pattern;
      for (const char b : needle) pattern.units.push_back({std::string(1, b)});
      const ByteMatcher matcher(pattern);
      for (size_t from = 0; from < with.size(); from += 7) {
        for (const size_t end : {with.size(), with.size() - 1, at + needle.size(), size_t{40}}) {
          if (end > with.size() || end < from) continue;
          const std::string_view view(reinterpret_cast<const char*>(with.data()), end);
          const size_t plain = view.find(needle, from);
          EXPECT_EQ(matcher.Find(std::span(with.data(), end), from),
                    plain == std::string_view::npos ? ByteMatcher::npos : plain)
              << needle << " at " << at << " from " << from << " end " << end;
        }
      }
    }
  }
}

// Every scan path against a start-by-start check with the whole pattern, on random bytes
// of a small alphabet (so probes often agree), with probes of one, two and four bytes, the
// first position alone, and alternatives of different lengths; random starts and ends.
class ScanPathTest : public testing::TestWithParam<scan_internal::ScanPath> {};

TEST_P(ScanPathTest, FindsWhatAStartByStartCheckFinds) {
  const ByteMatcher::ProbeScan scan = GetParam().scan;
  const std::vector<std::vector<std::string>> units_of[] = {
      {{"a"}, {"b"}},
      {{"a", "A"}, {"b"}, {" ", "B"}},
      {{"a", "A", "b"}, {"b", std::string(1, '\0')}},
      {{"a", "b", "A", "B", " "}, {"b"}},
      {{"ab", "A"}, {"b"}},
      {{"a"}, {"b", "ba"}, {"a"}},
  };
  std::mt19937 random(32);
  Bytes hay(2000);
  for (const auto& units : units_of) {
    const ByteMatcher matcher(SearchPattern{units});
    for (int round = 0; round < 300; ++round) {
      for (auto& b : hay) b = "abAB \0"[random() % 6];
      const size_t end = random() % (hay.size() + 1);
      const size_t from = random() % (end + 1);
      const std::span<const unsigned char> bytes(hay.data(), end);
      size_t expected = ByteMatcher::npos;
      for (size_t s = from; s < end && expected == ByteMatcher::npos; ++s)
        if (matcher.MatchLength(hay.data() + s, end - s) != 0) expected = s;
      ASSERT_EQ(matcher.FindOn(scan, bytes, from), expected)
          << units.size() << " units, from " << from << " end " << end;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, ScanPathTest, testing::ValuesIn(scan_internal::AvailableScanPaths()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScanPaths, FindTakesAvx2WhereTheProcessorHasIt) {
  const auto paths = scan_internal::AvailableScanPaths();
#ifdef KIT_X86_64_KERNELS
  EXPECT_EQ(paths.front().name, ThisCpu().avx2 ? "avx2" : "sse2");
#endif
  EXPECT_EQ(paths.back().name, "none");
}

TEST(SearchFile, BlockBoundariesAndEnds) {
  Bytes bytes(1000, 'x');
  const std::string pattern = "NEEDLE";
  for (const uint64_t at : {0ul, 60ul, 61ul, 64ul, 500ul, 994ul}) {
    SparseFile file(bytes.size());
    Bytes with = bytes;
    std::copy(pattern.begin(), pattern.end(), with.begin() + static_cast<long>(at));
    file.Write(0, with);
    FdSource source(file.fd());
    const ByteMatcher matcher = Matcher(pattern, PatternKind::kCp1251Text);
    SearchOutcome outcome = Search(source, with.size(), matcher);
    EXPECT_EQ(outcome.kind, SearchOutcome::kFound) << at;
    EXPECT_EQ(outcome.offset, at);
    // A range that starts after it misses it; wrapped round, the range before finds it,
    // even where the match runs past that range's end.
    EXPECT_EQ(Search(source, with.size(), matcher, at + 1).kind, SearchOutcome::kNotFound) << at;
    EXPECT_EQ(Search(source, with.size(), matcher, 0, at + 1).offset, at);
    EXPECT_EQ(Search(source, with.size(), matcher, 0, at).kind, SearchOutcome::kNotFound);
    // The size the view took at the open bounds the search.
    EXPECT_EQ(Search(source, at + pattern.size() - 1, matcher).kind, SearchOutcome::kNotFound);
  }
}

// A letter with a case of another length in UTF-8 gives matches of two lengths; each is
// found whole, also across the ends of blocks and of the range searched.
TEST(SearchFile, MatchesOfEitherLengthAcrossBlocks) {
  const ByteMatcher matcher = Matcher("Kelvin", PatternKind::kUtf8Text, true);
  for (const std::string form : {"\u212AELVIN", "kELVIN"}) {
    for (const uint64_t at : std::initializer_list<uint64_t>{0, 56, 57, 58, 59, 63, 64, 122, 1000 - form.size()}) {
      Bytes with(1000, 'x');
      std::copy(form.begin(), form.end(), with.begin() + static_cast<long>(at));
      SparseFile file(with.size());
      file.Write(0, with);
      FdSource source(file.fd());
      const SearchOutcome outcome = Search(source, with.size(), matcher);
      EXPECT_EQ(outcome.kind, SearchOutcome::kFound) << form << " at " << at;
      EXPECT_EQ(outcome.offset, at) << form;
      EXPECT_EQ(outcome.length, form.size()) << form << " at " << at;
      EXPECT_EQ(Search(source, with.size(), matcher, at + 1).kind, SearchOutcome::kNotFound) << form << " at " << at;
      EXPECT_EQ(Search(source, with.size(), matcher, 0, at + 1).offset, at) << form << " at " << at;
      EXPECT_EQ(Search(source, at + form.size() - 1, matcher).kind, SearchOutcome::kNotFound) << form << " at " << at;
    }
  }
}

TEST(SearchFile, SparseHolesAndData) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build is told no holes, so it would read all 64 GiB";
#endif
  constexpr uint64_t kSize = uint64_t{1} << 36;  // 64 GiB, nearly all hole
  SparseFile file(kSize);
  const uint64_t middle = kSize / 2 + 12345;
  file.Write(0, BytesOf("head"));
  file.Write(middle, BytesOf("\x01\x02MARK\x03"));
  file.Write(kSize - 5, BytesOf("TAIL!"));
  WatchedSource source(file.fd());

  const auto find = [&](std::string_view text, PatternKind kind, uint64_t first = 0) {
    return Search(source, kSize, Matcher(text, kind), first, UINT64_MAX, size_t{1} << 20);
  };
  EXPECT_EQ(find("MARK", PatternKind::kCp1251Text).offset, middle + 2);
  EXPECT_EQ(find("TAIL!", PatternKind::kCp1251Text).offset, kSize - 5);
  EXPECT_LT(source.bytes_read, uint64_t{64} << 20);  // the holes were not read

  // Zeros are found in holes, also where the pattern reaches into data on either side.
  EXPECT_EQ(find("00 00 00", PatternKind::kHexBytes).offset, 4u);
  EXPECT_EQ(find("00 00 01 02", PatternKind::kHexBytes).offset, middle - 2);
  EXPECT_EQ(find("03 00", PatternKind::kHexBytes).offset, middle + 6);
  EXPECT_EQ(find("00 00", PatternKind::kHexBytes, middle).offset, middle + 7);
  EXPECT_EQ(find("64 00 00", PatternKind::kHexBytes).offset, 3u);
  EXPECT_EQ(find("00 54 41", PatternKind::kHexBytes, 10).offset, kSize - 6);
  EXPECT_EQ(find("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 54", PatternKind::kHexBytes).offset,
            kSize - 5 - 22);
  EXPECT_EQ(find("4D 00", PatternKind::kHexBytes).kind, SearchOutcome::kNotFound);
}

TEST(SearchFile, ReadErrorShrinkShortDataAndCancel) {
  Bytes bytes(4096, 'x');
  SparseFile file(bytes.size());
  file.Write(0, bytes);
  const ByteMatcher matcher = Matcher("y", PatternKind::kCp1251Text);

  WatchedSource failing(file.fd());
  failing.fail_at = 1000;
  const SearchOutcome failed = Search(failing, bytes.size(), matcher, 0, UINT64_MAX, 512);
  EXPECT_EQ(failed.kind, SearchOutcome::kReadError);
  EXPECT_EQ(failed.offset, 1024u);
  EXPECT_EQ(failed.error, EIO);

  // The view took 8192 bytes at the open; the file holds 4096 now.
  FdSource shrunk(file.fd());
  const SearchOutcome ended = Search(shrunk, 8192, matcher, 0, UINT64_MAX, 512);
  EXPECT_EQ(ended.kind, SearchOutcome::kShrunk);
  EXPECT_EQ(ended.offset, 4096u);

  // A file whose reads end before the size it still gives (as files of /sys do) did not
  // fail a read: it is told apart.
  WatchedSource short_data(file.fd());
  short_data.data_end = 1000;
  const SearchOutcome short_ended = Search(short_data, bytes.size(), matcher, 0, UINT64_MAX, 512);
  EXPECT_EQ(short_ended.kind, SearchOutcome::kEndsBeforeSize);
  EXPECT_EQ(short_ended.offset, 1024u);

  WatchedSource stopping(file.fd());
  JobProgress progress;
  stopping.progress = &progress;
  stopping.cancel_at = 1024;
  const SearchOutcome cancelled = SearchFile(stopping, bytes.size(), matcher, 0, UINT64_MAX, progress, 512);
  EXPECT_EQ(cancelled.kind, SearchOutcome::kCancelled);
  EXPECT_EQ(cancelled.offset, 1536u);
  EXPECT_LE(stopping.bytes_read, 1536u);
}

// The search runs on a thread of its own: memory it cannot have ends it with a
// message, not the program.
TEST(SearchFile, MemoryItCannotHaveEndsTheSearch) {
#ifdef KIT_ALLOCATOR_TAKEN
  GTEST_SKIP() << "the sanitizer's allocator does not fail a request";
#else
  Bytes bytes(64, 'x');
  SparseFile file(bytes.size());
  file.Write(0, bytes);
  FdSource source(file.fd());
  JobProgress progress;
  const SearchOutcome outcome = SearchFile(source, bytes.size(), Matcher("y", PatternKind::kCp1251Text), 0, UINT64_MAX,
                                           progress, size_t{1} << 62);
  EXPECT_EQ(outcome.kind, SearchOutcome::kOutOfMemory);
#endif
}

}  // namespace
}  // namespace kit::hexview
