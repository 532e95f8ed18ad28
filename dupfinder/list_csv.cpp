/*
 * Writes the list as CSV text: each caption and cell is made well-formed UTF-8, fields are quoted
 * where needed, and the text replaces the file at a path in one commit.
 */
#include "dupfinder/list_csv.hpp"

#include <cerrno>
#include <cstdint>

#include "platform/io_error.hpp"
#include "platform/replacing_file.hpp"

namespace kit::dup {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
size_t SequenceLength(std::string_view bytes) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Example: E0 80 80 needs a second byte of at least A0, so it gives 0; a sequence cut short by
  // the end of bytes also gives 0.
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

void AppendField(std::string& out, std::string_view field) {
  // Example: a"b is written as "a""b"; a field without a comma, quote, CR or LF is copied bare.
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Example: E2 82 followed by A: the third byte is no continuation, so one replacement is
  // written, E2 and 82 are skipped and A is copied.
  while (!bytes.empty()) {
    const size_t length = SequenceLength(bytes);
    if (length > 0) {
      out += bytes.substr(0, length);
      bytes.remove_prefix(length);
      continue;
    }
    out += kReplacement;
    // Skip the lead byte and the continuation bytes that belong to no character.
    bytes.remove_prefix(1);
    while (!bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0xC0) == 0x80) bytes.remove_prefix(1);
  }
  return out;
}

std::string ListCsv(const RowStore& store, const std::vector<size_t>& order, const std::vector<CsvColumn>& columns) {
  std::string out = "\xEF\xBB\xBF";
  AppendField(out, kCheckCaption);
  for (const CsvColumn& column : columns) {
    out += ',';
    AppendField(out, ValidUtf8(column.caption));
  }
  out += "\r\n";
  for (const size_t i : order) {
    // at throws on an index in order that is out of range, before anything is written to disk.
    const Row& row = store.rows.at(i);
    AppendField(out, row.checked ? kCheckedText : kUncheckedText);
    for (const CsvColumn& column : columns) {
      out += ',';
      AppendField(out, ValidUtf8(store.CellText(row, column.column)));
    }
    out += "\r\n";
  }
  return out;
}

void SaveListCsv(const std::string& path, const RowStore& store, const std::vector<size_t>& order,
                 const std::vector<CsvColumn>& columns) {
  const std::string csv = ListCsv(store, order, columns);
  ReplacingFile file(path, ".list-csv-");
  file.Write(reinterpret_cast<const uint8_t*>(csv.data()), csv.size());
  // A failed Commit is thrown as an IoError, so the caller learns the list was not saved.
  if (!file.Commit())
    throw IoError(5, ESTALE, "файл изменён другой программой, пока список сохранялся; список не сохранён");
}

}  // namespace kit::dup
