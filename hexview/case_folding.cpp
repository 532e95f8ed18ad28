/*
 * Looks up simple case foldings in the kCaseFolds table and gathers every character that shares a
 * folding with a given one.
 */
#include "hexview/case_folding.hpp"

#include <algorithm>

namespace kit::hexview {

char32_t SimpleFold(char32_t c) {
  const CaseFold* end = kCaseFolds + kCaseFoldCount;
  // The binary search relies on kCaseFolds being sorted by letter.
  const CaseFold* at =
      std::lower_bound(kCaseFolds, end, c, [](const CaseFold& fold, char32_t letter) { return fold.letter < letter; });
  return at != end && at->letter == c ? at->folded : c;
}

std::u32string CaseVariants(char32_t c) {
  const char32_t folded = SimpleFold(c);
  std::u32string variants(1, c);
  if (folded != c) variants.push_back(folded);
  // The whole table is scanned, because several letters can fold to the same target.
  for (size_t i = 0; i < kCaseFoldCount; ++i) {
    const char32_t letter = kCaseFolds[i].letter;
    if (kCaseFolds[i].folded == folded && letter != c) variants.push_back(letter);
  }
  return variants;
}

}  // namespace kit::hexview
