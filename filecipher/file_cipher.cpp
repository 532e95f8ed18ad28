#include "filecipher/file_cipher.hpp"

#include <memory>

#include "filecipher/input_file.hpp"
#include "filecipher/rc4.hpp"
#include "filecipher/replacing_file.hpp"
#include "platform/io_error.hpp"

namespace kit::filecipher {
namespace {

// Large enough to keep system calls rare; the memory used stays the same for any file size.
constexpr size_t kBlockSize = 1 << 20;

}  // namespace

CipherOutcome CipherFile(const std::string& input, const std::string& output, std::string_view key,
                         const CipherProgress& progress) {
  InputFile source(input);
  try {
    ReplacingFile target(output);
    CipherState state;
    CipherInit(state, key);
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
    uint64_t done = 0;
    while (const size_t n = source.Read(buffer.get(), kBlockSize)) {
      CipherBlock(state, buffer.get(), buffer.get(), n);
      target.Write(buffer.get(), n);
      done += n;
      if (progress && !progress(done, source.size())) return CipherOutcome::kCancelled;
    }
    source.Close();
    target.Commit();
    return CipherOutcome::kWritten;
  } catch (const IoError& error) {
    throw CipherFailure(CipherFailure::Side::kOutput, output, error.what());
  }
}

}  // namespace kit::filecipher
