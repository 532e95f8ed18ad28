#pragma once
#include <optional>
#include <string>

namespace kit::filecipher {

// What a path names, as far as enciphering goes: only a plain file has contents to encipher.
// kMissing: nothing has that name (or a link there leads nowhere).
enum class FileKind { kPlain, kFolder, kPipe, kDevice, kSocket, kMissing };

// What `path` names, following links, without opening it (opening a device can act on it,
// and opening a pipe waits for a writer); nothing when it cannot be looked at for another
// reason. Each platform has it beside its InputFile.
std::optional<FileKind> KindOfPath(const std::string& path);

// Refuses the input `path`, which is of `kind` and not a plain file: throws CipherFailure
// for the input side with a text that says what it is ("File not found" when missing).
[[noreturn]] void RefuseNotPlainInput(const std::string& path, FileKind kind);

}  // namespace kit::filecipher
