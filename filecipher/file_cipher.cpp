#include "filecipher/file_cipher.hpp"

#include <memory>
#include <optional>

#include "filecipher/file_kind.hpp"
#include "filecipher/input_file.hpp"
#include "filecipher/rc4.hpp"
#include "platform/file_stamp.hpp"
#include "platform/io_error.hpp"
#include "platform/replacing_file.hpp"

namespace kit::filecipher {
namespace {

// Large enough to keep system calls rare; the memory used stays the same for any file size.
constexpr size_t kBlockSize = 1 << 20;

}  // namespace

void CheckInputKind(const std::string& input) {
  if (const std::optional<FileKind> kind = KindOfPath(input); kind && *kind != FileKind::kPlain)
    RefuseNotPlainInput(input, *kind);
}

CipherOutcome CipherFile(const std::string& input, const std::string& output, std::string_view key,
                         const CipherProgress& progress) {
  InputFile source(input);
  try {
    ReplacingFile target(output, ".filecipher-");
    // Saved over the input itself: another program may save a new version under its name,
    // or remove it, while it is read, and the result must not undo that.
    const bool over_input = target.replaces() && target.replaces()->SameFile(source.stamp());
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
    if (!target.Commit()) {
      if (over_input) throw CipherFailure(CipherFailure::Side::kInput, input, kChangedWhileRead);
      throw CipherFailure(CipherFailure::Side::kOutput, output, kOutputTakenMeanwhile);
    }
    return CipherOutcome::kWritten;
  } catch (const IoError& error) {
    throw CipherFailure(CipherFailure::Side::kOutput, output, error.what());
  }
}

}  // namespace kit::filecipher
