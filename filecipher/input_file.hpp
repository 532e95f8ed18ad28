#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_stamp.hpp"
#include "platform/unique_fd.hpp"

namespace kit::filecipher {

// Why a file read is not enciphered: it was not the same from the first byte to the last.
inline constexpr char kChangedWhileRead[] = "файл изменён другой программой во время чтения";
// The output's name held something else by the end of the run than when the run began.
inline constexpr char kOutputTakenMeanwhile[] =
    "другая программа записала файл под этим именем во время шифрования; результат не сохранён, файл не тронут";

// The file to encipher, open for reading. Only a plain file has contents to encipher: a
// folder, a pipe or a device is refused. Failures throw CipherFailure for the input side.
class InputFile {
 public:
  explicit InputFile(const std::string& path);

  uint64_t size() const { return stamp_.size; }
  // The file as it was opened.
  const FileStamp& stamp() const { return stamp_; }
  // Fills `buffer` as far as the file goes; 0 at the end. A file that another program
  // wrote to since it was opened fails at the end, as what was read mixes two versions.
  size_t Read(uint8_t* buffer, size_t capacity);
  // Lets go of the file before the output takes its place: an open file cannot be replaced
  // on Windows, and the output may be the input itself.
  void Close() { fd_.reset(); }

 private:
  std::string path_;
  UniqueFd fd_;  // on Windows a C runtime descriptor over the file's handle
  FileStamp stamp_;
};

}  // namespace kit::filecipher
