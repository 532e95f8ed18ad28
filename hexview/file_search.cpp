#include "hexview/file_search.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace kit::hexview {

SearchOutcome SearchFile(SearchSource& source, uint64_t file_end, const ByteMatcher& matcher, uint64_t first,
                         uint64_t last, JobProgress& progress, size_t block_size) {
  const size_t shortest = matcher.min_length();
  const size_t longest = matcher.max_length();
  if (shortest == 0 || file_end < shortest) return {};
  last = std::min(last, file_end - shortest + 1);
  if (first >= last) return {};
  // The bytes a match in [first, last) can touch.
  const uint64_t stop = std::min(last + longest - 1, file_end);
  const size_t carry_room = longest - 1;
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(carry_room + std::max(block_size, longest));
  } catch (const std::bad_alloc&) {
    return {SearchOutcome::kOutOfMemory, first, 0};
  }

  size_t carried = 0;  // bytes before `pos` kept at the buffer's start, for matches across blocks
  uint64_t pos = first;
  while (pos < stop) {
    if (progress.Cancelled()) return {SearchOutcome::kCancelled, pos, 0};
    progress.done.store(pos, std::memory_order_relaxed);

    const SearchSource::Extent extent = source.ExtentAt(pos, stop);
    size_t fresh;      // bytes appended after the carried ones
    uint64_t advance;  // how far `pos` moves
    if (extent.hole) {
      // A hole holds only zeros: a match inside it is at its start at the latest, and
      // a match across its ends needs no more than the pattern's length of them.
      const uint64_t span = extent.end - pos;
      fresh = static_cast<size_t>(std::min<uint64_t>(span, matcher.matches_zeros() ? longest : carry_room));
      std::memset(buffer.data() + carried, 0, fresh);
      advance = span;
    } else {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(extent.end - pos, buffer.size() - carried));
      const ssize_t got = source.ReadAt(pos, std::span(buffer.data() + carried, want));
      if (got < 0) return {SearchOutcome::kReadError, pos, errno};
      if (got == 0) {
        if (source.CurrentSize() <= pos) return {SearchOutcome::kShrunk, pos, 0};
        return {SearchOutcome::kEndsBeforeSize, pos, 0};
      }
      fresh = static_cast<size_t>(got);
      advance = fresh;
    }

    const size_t total = carried + fresh;
    const uint64_t buffer_start = pos - carried;
    const size_t at = matcher.Find(std::span(buffer.data(), total), 0);
    // A match in the buffer's last `carry_room` bytes waits for the next block, unless no
    // more comes: a longer one that starts before it may reach past the buffer's end.
    const bool settled = at != ByteMatcher::npos && (at + carry_room < total || pos + advance >= stop);
    if (settled && buffer_start + at < last)
      return {SearchOutcome::kFound, buffer_start + at, 0, matcher.MatchLength(buffer.data() + at, total - at)};

    pos += advance;
    // After a skipped stretch of hole the bytes before `pos` are still zeros.
    const size_t keep = std::min(carry_room, total);
    std::memmove(buffer.data(), buffer.data() + total - keep, keep);
    carried = keep;
  }
  progress.done.store(stop, std::memory_order_relaxed);
  return {};
}

}  // namespace kit::hexview
