#!/usr/bin/python3
"""Writes hexview/case_folding_table.cpp: Unicode's simple case folding (statuses C and S of CaseFolding.txt)
for the letters of the Latin, Greek and Cyrillic blocks, and for the letters elsewhere that fold into them
(the Kelvin and Ångström signs, the Roman numerals, the fullwidth Latin letters).

    make_case_folding.py [CaseFolding.txt] > hexview/case_folding_table.cpp

The file comes with Debian's unicode-data package (/usr/share/unicode/CaseFolding.txt). The table is kept in
the repository, so the build needs neither this script nor that package."""

import re
import sys

# The blocks whose letters the search folds, and the tests check (hexview/tests/case_folding_test.cpp).
BLOCKS = [
    (0x0000, 0x024F),  # Basic Latin, Latin-1 Supplement, Latin Extended-A and -B
    (0x0250, 0x02AF),  # IPA Extensions
    (0x0370, 0x03FF),  # Greek and Coptic
    (0x0400, 0x052F),  # Cyrillic, Cyrillic Supplement
    (0x1C80, 0x1C8F),  # Cyrillic Extended-C
    (0x1D00, 0x1DBF),  # Phonetic Extensions and their Supplement
    (0x1E00, 0x1FFF),  # Latin Extended Additional, Greek Extended
    (0x2100, 0x218F),  # Letterlike Symbols, Number Forms
    (0x2C60, 0x2C7F),  # Latin Extended-C
    (0x2DE0, 0x2DFF),  # Cyrillic Extended-A
    (0xA640, 0xA69F),  # Cyrillic Extended-B
    (0xA720, 0xA7FF),  # Latin Extended-D
    (0xAB30, 0xAB6F),  # Latin Extended-E
    (0xFF21, 0xFF5A),  # Fullwidth Latin letters
]


def in_blocks(c):
    return any(first <= c <= last for first, last in BLOCKS)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/CaseFolding.txt"
    version = "?"
    pairs = []
    with open(source, encoding="utf-8") as lines:
        for line in lines:
            named = re.match(r"# CaseFolding-(\S+)\.txt", line)
            if named:
                version = named.group(1)
            fields = [f.strip() for f in line.split("#", 1)[0].split(";")]
            if len(fields) < 3 or fields[1] not in ("C", "S"):
                continue
            letter, folded = int(fields[0], 16), int(fields[2], 16)
            if in_blocks(letter) or in_blocks(folded):
                pairs.append((letter, folded))
    pairs.sort()
    out = sys.stdout
    out.write("// Made by hexview/make_case_folding.py from CaseFolding-%s.txt; do not edit.\n" % version)
    out.write('#include "hexview/case_folding.hpp"\n\n')
    out.write("namespace kit::hexview {\n\n")
    out.write("const CaseFold kCaseFolds[] = {\n")
    cells = ["{0x%04X, 0x%04X}," % pair for pair in pairs]
    for row in range(0, len(cells), 6):  # as clang-format packs them
        out.write("    " + " ".join(cells[row:row + 6]) + "\n")
    out.write("};\n\n")
    out.write("const size_t kCaseFoldCount = sizeof kCaseFolds / sizeof kCaseFolds[0];\n\n")
    out.write("}  // namespace kit::hexview\n")


if __name__ == "__main__":
    main()
