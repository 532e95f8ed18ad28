/*
 * Turns a non-plain FileKind into a thrown input-side CipherFailure, with a reason that names what
 * the path is.
 */
#include "filecipher/file_kind.hpp"

#include "filecipher/file_cipher.hpp"
#include "platform/io_error.hpp"

namespace kit::filecipher {

void RefuseNotPlainInput(const std::string& path, FileKind kind) {
  // The text the open would give for it.
  if (kind == FileKind::kMissing) throw CipherFailure(CipherFailure::Side::kInput, path, IoErrorMessage(2));
  // Any kind not listed, kDevice included, falls to the device text.
  const char* what = kind == FileKind::kFolder   ? "это папка, а не обычный файл"
                     : kind == FileKind::kPipe   ? "это канал, а не обычный файл"
                     : kind == FileKind::kSocket ? "это сокет, а не обычный файл"
                                                 : "это устройство, а не обычный файл";
  throw CipherFailure(CipherFailure::Side::kInput, path, what);
}

}  // namespace kit::filecipher
