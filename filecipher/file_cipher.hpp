#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kit::filecipher {

// Why one file could not be enciphered: which side failed, the path, and the
// platform's message for the cause.
class CipherFailure : public std::runtime_error {
 public:
  enum class Side { kInput, kOutput };
  CipherFailure(Side side, std::string path, const std::string& reason)
      : std::runtime_error(reason), side(side), path(std::move(path)) {}
  Side side;
  std::string path;
};

enum class CipherOutcome { kWritten, kCancelled };

// Told the bytes done so far and the input's size after each block; false cancels.
using CipherProgress = std::function<bool(uint64_t done, uint64_t total)>;

// Refuses, before anything is asked or written for it, an input that is not a plain file
// (missing, a folder, a pipe, a device): throws CipherFailure for the input side. A path
// that cannot be looked at for another reason passes; CipherFile tells why.
void CheckInputKind(const std::string& input);

// Writes `input` XOR the RC4 keystream of `key` (1 to 255 bytes) to `output`, block by
// block. The output appears whole or not at all: it is written beside its place and
// renamed over it when complete, so `output` may be `input` itself, and a failure or a
// cancel leaves any existing file there as it was. The result takes its place only while
// the name still holds what it held when the run began: nothing, or the very file (the
// input itself, as it was read) unchanged. Failures throw CipherFailure.
CipherOutcome CipherFile(const std::string& input, const std::string& output, std::string_view key,
                         const CipherProgress& progress = {});

}  // namespace kit::filecipher
