/*
 * Turns the outcome of a link replacement into text for the user. Reason maps each result's status
 * to a phrase, and for a plain kFailed it maps the error number instead. LinkFailureText gathers
 * one line for each row that has a reason into a message headed by their count. FreedText formats
 * the byte count for the status bar.
 */
#include "bytetwin/link_report.hpp"

#include <cerrno>

#include "platform/error_reason.hpp"

namespace kit::bytetwin {
namespace {

// Why a row stays as it was; empty for a row that shares its kept copy's bytes.
std::string Reason(const LinkResult& result) {
  // Status is checked before the error number, so a kNoPermission result is reported by its status
  // whatever error it carries.
  switch (result.status) {
    case LinkStatus::kShared:
    case LinkStatus::kLinked:
    // These three statuses mean the row now shares the kept copy's bytes; the empty reason is what
    // LinkFailureText takes as success.
    case LinkStatus::kAlreadyOne: return {};
    case LinkStatus::kNeedsHardLink: return "нужна жёсткая ссылка";
    case LinkStatus::kNoKeptCopy: return "нет неотмеченной копии";
    case LinkStatus::kOtherFileSystem: return "неотмеченные копии на другой файловой системе";
    case LinkStatus::kChanged: return "содержимое изменилось";
    case LinkStatus::kFolderChanged: return "папку файла заменили ссылкой или другой папкой";
    case LinkStatus::kOtherOwner: return "у оставленной копии другой владелец или группа";
    case LinkStatus::kOtherRights: return "у оставленной копии другие права";
    case LinkStatus::kOtherAttributes: return "у оставленной копии другие атрибуты";
    case LinkStatus::kNotAFile: return "не обычный файл";
    case LinkStatus::kNoPermission: return "нет прав";
    case LinkStatus::kFailed: break;
  }
  // The link's own limits, as they show here.
  if (result.error == EMLINK) return "у оставленной копии уже столько имён, сколько допускает файловая система";
  if (result.error == EXDEV) return "оставленная копия в другой точке монтирования той же файловой системы";
  // Any other error number, ENOENT or ENOSPC for example, gets the platform's general wording for
  // it.
  return ErrnoReason(result.error);
}

}  // namespace

std::string LinkFailureText(const dup::RowStore& store, const LinkReplacement& replacement) {
  std::string lines;
  size_t count = 0;
  for (const LinkResult& result : replacement.rows) {
    const std::string reason = Reason(result);
    // A result whose row index lies past the store is skipped so the row is never read out of
    // range.
    if (reason.empty() || result.row >= store.rows.size()) continue;
    ++count;
    // Each line opens with a newline, so the header's own newline plus the first line's gives a
    // blank line after the count, as in "...: 1\n\n/d/файл: reason".
    lines += '\n';
    lines += store.RowPath(store.rows[result.row]);
    lines += ": ";
    lines += reason;
  }
  // With no failing row the text is empty, which callers take as nothing to report.
  if (count == 0) return {};
  return "Не удалось заменить ссылками файлов: " + std::to_string(count) + "\n" + lines;
}

std::string FreedText(uint64_t bytes) { return "Освобождено (байт): " + std::to_string(bytes); }

}  // namespace kit::bytetwin
