#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dupfinder/rows/row_store.hpp"

namespace kit::dup {

// A cell column of the list as shown: which cell, under which caption.
struct CsvColumn {
  int column = kNameColumn;
  std::string caption;
};

// The caption of the check-box column, which comes first, and its two values.
inline constexpr std::string_view kCheckCaption = "Отмечено";
inline constexpr std::string_view kCheckedText = "да";
inline constexpr std::string_view kUncheckedText = "нет";

// The list as CSV text (RFC 4180: commas, CRLF, quotes where a field needs
// them): a UTF-8 byte order mark, so spreadsheets read Cyrillic; a header of the
// check column's caption and `columns`' captions; then the rows `order` names,
// in that order. Cells hold the names' bytes; bytes that are not UTF-8 become
// U+FFFD, as the list shows them. A cell that begins with "=", "+", "-", "@", a tab
// or a carriage return gets a leading apostrophe, so that a spreadsheet shows it as
// text rather than running it as a formula; whole numbers ("-1") stay as they are.
std::string ListCsv(const RowStore& store, const std::vector<size_t>& order, const std::vector<CsvColumn>& columns);

// Writes ListCsv to `path` through a ReplacingFile: an existing file is replaced
// whole and keeps its rights, a symbolic link keeps pointing to the new list, and
// a read-only file is refused. Throws IoError whose message names `path` and the
// reason ("Не удалось сохранить список в «…»: нет прав"); `path` is then as it was.
void SaveListCsv(const std::string& path, const RowStore& store, const std::vector<size_t>& order,
                 const std::vector<CsvColumn>& columns);

// `bytes` with each stretch that is not UTF-8 (a byte that starts no character,
// with the continuation bytes after it) replaced by one U+FFFD.
std::string ValidUtf8(std::string_view bytes);

}  // namespace kit::dup
