#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/file_stamp.hpp"
#include "platform/unique_fd.hpp"
#ifndef _WIN32
#include "platform/verified_folder.hpp"
#endif

namespace kit {

// A file written in the folder of `target` that takes the target's place in one step on
// Commit. Its temporary name there is `temp_prefix` and random digits (on Linux given only
// by Commit where the file system holds files without a name). Until then the target is
// untouched, and a ReplacingFile dropped without Commit removes what it wrote. A target
// that is not a plain file, or is read-only, is refused, and so is one whose owner and
// group the replacement could not keep, or that has other names (hard links), which a
// replacement would leave with the old contents. A symbolic link is kept: the file it
// points to is replaced, or created when it is not there yet. Failures throw IoError.
class ReplacingFile {
 public:
  ReplacingFile(const std::string& target, std::string temp_prefix);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The file there was in the target's place when this began; nothing for a new file.
  const std::optional<FileStamp>& replaces() const { return replaces_; }

  void Write(const uint8_t* data, size_t n);
  // Flushes the contents to the disk and puts the file in the target's place. The target's
  // folder must still be the one it was, and the target must still hold what it held
  // when this began: nothing (then nothing that took the name meanwhile is replaced) or
  // that very file unchanged. Otherwise nothing is replaced, what was written goes, and
  // the result is false.
  bool Commit();

 private:
  void Discard();

  std::string target_;
  std::string temp_prefix_;
#ifndef _WIN32
  VerifiedFolder folder_;  // where the target is, reached without links
  std::string name_;       // the target's name in it
#endif
  std::optional<FileStamp> replaces_;
  std::string temp_;
  UniqueFd fd_;  // on Windows a C runtime descriptor over the file's handle
  uint64_t written_ = 0;
  uint64_t flushed_ = 0;  // known to be on the disk
};

// Called by Commit with the contents written and flushed, right before the target is
// looked at a last time and replaced; an empty function removes it.
void SetBeforeReplaceForTesting(std::function<void()> hook);

}  // namespace kit
