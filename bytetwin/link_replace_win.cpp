#include <cerrno>

#include "bytetwin/link_replace.hpp"

namespace kit::bytetwin {

// Not yet on Windows: every checked row stays as it is and says so.
LinkReplacement ReplaceWithLinks(const dup::RowStore& store, bool, dup::Progress&) {
  LinkReplacement out;
  for (size_t i = 0; i < store.rows.size(); ++i) {
    if (store.rows[i].checked) out.rows.push_back({i, LinkStatus::kFailed, ENOSYS, SIZE_MAX, 0});
  }
  return out;
}

}  // namespace kit::bytetwin
