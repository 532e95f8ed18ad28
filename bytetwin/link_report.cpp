#include "bytetwin/link_report.hpp"

#include "platform/io_error.hpp"

namespace kit::bytetwin {
namespace {

// Why a row stays as it was; empty for a row that shares its kept copy's bytes.
std::string Reason(const LinkResult& result) {
  switch (result.status) {
    case LinkStatus::kShared:
    case LinkStatus::kLinked:
    case LinkStatus::kAlreadyOne: return {};
    case LinkStatus::kNeedsHardLink: return "нужна жёсткая ссылка";
    case LinkStatus::kNoKeptCopy: return "нет неотмеченной копии";
    case LinkStatus::kOtherFileSystem: return "неотмеченные копии на другой файловой системе";
    case LinkStatus::kChanged: return "содержимое изменилось";
    case LinkStatus::kNotAFile: return "не обычный файл";
    case LinkStatus::kNoPermission: return "нет прав";
    case LinkStatus::kFailed: break;
  }
  return IoErrorFromErrno(result.error).what();
}

}  // namespace

std::string LinkFailureText(const dup::RowStore& store, const LinkReplacement& replacement) {
  std::string lines;
  size_t count = 0;
  for (const LinkResult& result : replacement.rows) {
    const std::string reason = Reason(result);
    if (reason.empty() || result.row >= store.rows.size()) continue;
    ++count;
    lines += '\n';
    lines += store.RowPath(store.rows[result.row]);
    lines += ": ";
    lines += reason;
  }
  if (count == 0) return {};
  return "Не удалось заменить ссылками файлов: " + std::to_string(count) + "\n" + lines;
}

std::string FreedText(uint64_t bytes) { return "Освобождено (байт): " + std::to_string(bytes); }

}  // namespace kit::bytetwin
