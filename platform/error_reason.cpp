/*
 * Turns error numbers into short Russian reasons for messages that name a file. ErrnoReason maps
 * errno values. IoErrorReason checks, in order, an IoError's own message, its errno and its
 * platform code. Unknown numbers fall back to a generic text with the number.
 */
#include "platform/error_reason.hpp"

#include <cerrno>

namespace kit {

std::string ErrnoReason(int sys_errno) {
  switch (sys_errno) {
    case EACCES:
    case EPERM: return "нет прав";
    case ENOSPC: return "диск заполнен";
#ifdef EDQUOT
    case EDQUOT: return "исчерпана дисковая квота";
#endif
    case ENOENT: return "файл не найден";
    case ENOTDIR: return "часть пути не является папкой";
    case EISDIR: return "это папка";
    case EROFS: return "файловая система доступна только для чтения";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EMFILE:
    case ENFILE: return "слишком много открытых файлов";
    case ELOOP: return "в пути символическая ссылка";
    case EMLINK: return "у файла уже столько имён, сколько допускает файловая система";
    case EXDEV: return "другая точка монтирования";
    case EBUSY: return "файл занят";
    case EFBIG: return "файл слишком велик";
    case EIO: return "ошибка чтения или записи на диске";
    default: return "ошибка ввода-вывода " + std::to_string(sys_errno);
  }
}

std::string IoErrorReason(const IoError& error) {
  const std::string message = error.what();
  const int code = error.code();
  // A message equal to IoErrorMessage(code) or to "I/O error N" comes from the constructors and
  // says no more than the code, so the lookup goes on. For example, IoErrorFromErrno(EIO) carries
  // "I/O error 5", passes through, and gets its reason from the errno.
  if (message != IoErrorMessage(code) && message != "I/O error " + std::to_string(code)) return message;
  // An errno from the kernel outranks the code; only errors without one reach the switch below.
  if (error.sys_errno() != 0) return ErrnoReason(error.sys_errno());
  // The platform's own codes (Windows errors), as IoErrorMessage keys them.
  switch (code) {
    case 2: return "файл не найден";
    case 3: return "путь не найден";
    case 4: return "слишком много открытых файлов";
    case 5: return "нет прав";
    case 101: return "диск заполнен";
    case 223: return "файл слишком велик";
    default: return "ошибка ввода-вывода " + std::to_string(code);
  }
}

}  // namespace kit
