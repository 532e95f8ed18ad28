#!/usr/bin/env python3
"""Writes unseen_char_ranges.hpp from the Unicode character database (Debian's unicode-data):
the ranges of characters that show no mark of their own in a message: controls, format
characters, combining marks, spaces and separators, private-use and surrogate codes.

    python3 platform/unseen_char_ranges.py [/usr/share/unicode/UnicodeData.txt] > platform/unseen_char_ranges.hpp
    clang-format -i platform/unseen_char_ranges.hpp
"""
import sys

UNSEEN = {"Cc", "Cf", "Mn", "Me", "Zs", "Zl", "Zp", "Co", "Cs"}


def categories(path):
    """(first, last, category) of every entry; a range is given by its First and Last lines."""
    with open(path, encoding="utf-8") as data:
        lines = [line.split(";") for line in data.read().splitlines() if line]
    entries = iter(lines)
    for fields in entries:
        first = int(fields[0], 16)
        last = int(next(entries)[0], 16) if fields[1].endswith(", First>") else first
        yield first, last, fields[2]


def unseen_ranges(path):
    ranges = []
    for first, last, category in categories(path):
        if category not in UNSEEN:
            continue
        if ranges and ranges[-1][1] + 1 == first:
            ranges[-1][1] = last
        else:
            ranges.append([first, last])
    return ranges


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/UnicodeData.txt"
    ranges = unseen_ranges(path)
    print("// Made by unseen_char_ranges.py from the Unicode character database; do not edit.")
    print("#pragma once")
    print("#include <array>")
    print("#include <utility>")
    print()
    print("namespace kit {")
    print()
    print("// First and last character of each run of characters that show no mark of their own,")
    print("// in ascending order.")
    print(f"inline constexpr std::array<std::pair<char32_t, char32_t>, {len(ranges)}> kUnseenCharRanges = {{{{")
    print("".join(f"{{0x{a:04X}, 0x{b:04X}}}," for a, b in ranges))
    print("}};")
    print()
    print("}  // namespace kit")


if __name__ == "__main__":
    main()
