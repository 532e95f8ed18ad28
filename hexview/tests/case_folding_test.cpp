// The case-insensitive search against the C library's own Unicode case tables: every
// letter of the Latin, Greek and Cyrillic blocks finds its lower and its upper case, in
// UTF-8 and, where the code page has both, in Windows-1251.
#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "hexview/byte_matcher.hpp"
#include "hexview/search_pattern.hpp"
#include "platform/cp1251.hpp"

namespace kit::hexview {
namespace {

#ifdef _WIN32
TEST(IgnoreCase, EveryCasePairOfLatinGreekAndCyrillic) {
  GTEST_SKIP() << "the Windows C runtime's case tables go no further than ASCII";
}
#else
// The blocks the search folds (as in make_case_folding.py).
constexpr std::pair<char32_t, char32_t> kBlocks[] = {
    {0x0000, 0x024F}, {0x0250, 0x02AF}, {0x0370, 0x03FF}, {0x0400, 0x052F}, {0x1C80, 0x1C8F},
    {0x1D00, 0x1DBF}, {0x1E00, 0x1FFF}, {0x2100, 0x218F}, {0x2C60, 0x2C7F}, {0x2DE0, 0x2DFF},
    {0xA640, 0xA69F}, {0xA720, 0xA7FF}, {0xAB30, 0xAB6F}, {0xFF21, 0xFF5A},
};

// Where `text` finds itself in `hay` without regard to case; npos for nowhere.
size_t FindIgnoringCase(const std::string& text, PatternKind kind, const std::string& hay) {
  const PatternParse parse = ParsePattern(text, kind, true);
  if (!parse.pattern) return ByteMatcher::npos;
  const ByteMatcher matcher(*parse.pattern);
  return matcher.Find(std::span(reinterpret_cast<const unsigned char*>(hay.data()), hay.size()), 0);
}

// The single Windows-1251 byte of `c`, or nothing.
std::string Cp1251Byte(char32_t c) {
  const Cp1251Encoding encoded = Utf8ToCp1251(Utf8Of(c));
  return encoded.ok() && encoded.bytes.size() == 1 ? encoded.bytes : std::string();
}

TEST(IgnoreCase, EveryCasePairOfLatinGreekAndCyrillic) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  int pairs = 0;
  for (const auto& [block_first, block_last] : kBlocks) {
    for (char32_t c = block_first; c <= block_last; ++c) {
      for (const auto other : {static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))),
                               static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)))}) {
        // İ and ı have no simple folding: their cases are the Turkish ones.
        if (other == c || c == U'İ' || c == U'ı') continue;
        ++pairs;
        const std::string letter = Utf8Of(c);
        const std::string partner = Utf8Of(other);
        EXPECT_EQ(FindIgnoringCase(letter, PatternKind::kUtf8Text, "." + partner), 1u)
            << "U+" << std::hex << static_cast<uint32_t>(c) << " does not find U+" << static_cast<uint32_t>(other);
        EXPECT_EQ(FindIgnoringCase(partner, PatternKind::kUtf8Text, "." + letter), 1u)
            << "U+" << std::hex << static_cast<uint32_t>(other) << " does not find U+" << static_cast<uint32_t>(c);
        const std::string letter_byte = Cp1251Byte(c);
        const std::string partner_byte = Cp1251Byte(other);
        if (letter_byte.empty() || partner_byte.empty()) continue;
        EXPECT_EQ(FindIgnoringCase(letter, PatternKind::kCp1251Text, "." + partner_byte), 1u)
            << "Windows-1251: " << letter << " does not find " << partner;
        EXPECT_EQ(FindIgnoringCase(partner, PatternKind::kCp1251Text, "." + letter_byte), 1u)
            << "Windows-1251: " << partner << " does not find " << letter;
      }
    }
  }
  EXPECT_GT(pairs, 1000);  // the C library knows the scripts' cases
  std::setlocale(LC_CTYPE, "C");
}
#endif

}  // namespace
}  // namespace kit::hexview
