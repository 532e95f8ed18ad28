#include "dupfinder/rows/list_csv.hpp"

#include <cerrno>
#include <cstdint>

#include "platform/error_reason.hpp"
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
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

// A whole number such as a negative size: a spreadsheet reads it as a number, no formula.
bool WholeNumber(std::string_view field) {
  if (field.starts_with('-')) field.remove_prefix(1);
  return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos;
}

// A spreadsheet runs a cell that begins so as a formula: a file name like "=HYPERLINK(...)"
// would act when the list is opened.
bool ReadAsFormula(std::string_view field) {
  return !field.empty() && std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos && !WholeNumber(field);
}

void AppendField(std::string& out, std::string_view field) {
  const std::string_view text_mark = ReadAsFormula(field) ? "'" : "";
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text_mark;
    out += field;
    return;
  }
  out += '"';
  out += text_mark;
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
  try {
    ReplacingFile file(path, ".list-csv-");
    file.Write(reinterpret_cast<const uint8_t*>(csv.data()), csv.size());
    if (!file.Commit())
      throw IoError(5, 0, "файл изменён другой программой, пока список сохранялся; список не сохранён");
  } catch (const IoError& error) {
    throw IoError(error.code(), error.sys_errno(),
                  "Не удалось сохранить список в «" + path + "»: " + IoErrorReason(error));
  }
}

}  // namespace kit::dup
