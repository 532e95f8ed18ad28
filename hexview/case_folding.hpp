#pragma once
#include <cstddef>
#include <string>

namespace kit::hexview {

// One entry of Unicode's simple case folding: a letter and the letter it folds to.
struct CaseFold {
  char16_t letter;
  char16_t folded;
};

// The simple case folding of the Latin, Greek and Cyrillic letters, ordered by letter
// (case_folding_table.cpp, made by make_case_folding.py).
extern const CaseFold kCaseFolds[];
extern const size_t kCaseFoldCount;

// What `c` folds to; `c` itself where it has no folding (İ has none: its only folding
// is Turkish or to two characters).
char32_t SimpleFold(char32_t c);

// `c` and every other character that folds to what `c` folds to: Ω, ω and the ohm sign;
// K, k and the Kelvin sign. `c` comes first.
std::u32string CaseVariants(char32_t c);

}  // namespace kit::hexview
