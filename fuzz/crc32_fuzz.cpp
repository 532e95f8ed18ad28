// Every CRC-32 path this processor runs, and UpdateCrc, against the byte-wise reference: any
// bytes, any start register, any alignment, fed whole or in pieces of any lengths.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "checksum/crc32.hpp"
#include "checksum/crc_paths.hpp"
#include "fuzz/check.hpp"
#include "fuzz/placed_bytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t start = input.ConsumeIntegral<uint32_t>();
  // The offset (0 to 63) and repeat count go to PlacedBytes, so the paths see many buffer
  // alignments and lengths.
  const size_t offset = input.ConsumeIntegralInRange<size_t>(0, 63);
  const size_t repeat = input.ConsumeIntegralInRange<size_t>(1, 16);  // longer buffers for the wide paths
  // Up to six cut lengths of 0 to 600 bytes each, for feeding the buffer in pieces.
  std::vector<size_t> cuts(input.ConsumeIntegralInRange(0, 6));
  for (size_t& cut : cuts) cut = input.ConsumeIntegralInRange<size_t>(0, 600);
  const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();

  const PlacedBytes placed(bytes, offset, repeat);
  const uint8_t* const buffer = placed.data();
  const size_t length = placed.size();
  // A second copy of the same bytes, so each path is checked on its own allocation as well as on
  // the placed buffer.
  std::vector<uint8_t> exact(buffer, buffer + length);

  const uint32_t expected = kit::UpdateCrcBytewise(start, exact.data(), static_cast<int64_t>(length));
  FUZZ_CHECK(kit::UpdateCrc(start, exact.data(), static_cast<int64_t>(length)) == expected);
  // Both a null pointer with length 5 and a zero length must leave the register unchanged.
  FUZZ_CHECK(kit::UpdateCrc(start, nullptr, 5) == start && kit::UpdateCrc(start, exact.data(), 0) == start);
  for (const kit::crc_internal::CrcPath& path : kit::crc_internal::AvailableCrcPaths()) {
    FUZZ_CHECK(path.update(start, exact.data(), length) == expected);
    FUZZ_CHECK(path.update(start, buffer, length) == expected);
    uint32_t crc = start;
    size_t at = 0;
    for (size_t cut : cuts) {
      // Each piece is clamped to what remains: with length 100 and cuts 70, 70, the pieces are 70
      // and 30, and the final call gets 0 bytes.
      const size_t piece = std::min(cut, length - at);
      crc = path.update(crc, buffer + at, piece);
      at += piece;
    }
    FUZZ_CHECK(path.update(crc, buffer + at, length - at) == expected);
  }
  return 0;
}
