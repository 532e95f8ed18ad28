#include "memory_ceiling.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace fitcalc {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<uint64_t> ParseBytes(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Mount points in mountinfo write a blank, tab, line break and backslash as \ooo.
std::string Unescape(std::string_view text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      result += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      result += text[i];
    }
  }
  return result;
}

struct Hierarchy {
  bool unified;           // cgroup v2, else a v1 hierarchy with the memory controller
  std::string_view path;  // the process's cgroup in it
};

struct Mount {
  std::string root;   // the cgroup the mount shows at its mount point
  std::string point;  // where it is mounted
};

std::optional<Mount> FindMount(std::string_view mountinfo_text, bool unified) {
  for (std::string_view line : Split(mountinfo_text, '\n')) {
    const std::vector<std::string_view> fields = Split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    const std::vector<std::string_view> options = Split(dash[3], ',');
    const bool found = unified
                           ? type == "cgroup2"
                           : type == "cgroup" && std::find(options.begin(), options.end(), "memory") != options.end();
    if (found) return Mount{Unescape(fields[3]), Unescape(fields[4])};
  }
  return std::nullopt;
}

// Room under the limits of the cgroup folder `folder` and its ancestors up to `top`.
std::optional<uint64_t> RoomUpFrom(std::string folder, const std::string& top, bool unified, const FileReader& read) {
  const char* limit_name = unified ? "/memory.max" : "/memory.limit_in_bytes";
  const char* usage_name = unified ? "/memory.current" : "/memory.usage_in_bytes";
  std::optional<uint64_t> room;
  while (true) {
    const auto limit_text = read(folder + limit_name);
    const auto usage_text = read(folder + usage_name);
    // "max" (unified) or a huge number (v1) means no limit; the minimum keeps the latter harmless.
    const auto limit = limit_text ? ParseBytes(*limit_text) : std::nullopt;
    const auto usage = usage_text ? ParseBytes(*usage_text) : std::nullopt;
    if (limit && usage)
      room = std::min(room.value_or(UINT64_MAX), limit.value() - std::min(limit.value(), usage.value()));
    if (folder.size() <= top.size()) return room;
    folder.erase(std::max(folder.rfind('/'), top.size()));
  }
}

}  // namespace

uint64_t SearchMemoryCeiling(const MemoryLimits& limits) {
  uint64_t ceiling = limits.physical > 0 ? limits.physical / 2 : UINT64_MAX;
  if (limits.address_space_limit) {
    const uint64_t limit = *limits.address_space_limit;
    ceiling = std::min(ceiling, (limit > limits.address_space_used ? limit - limits.address_space_used : 0) / 2);
  }
  if (limits.cgroup_room) ceiling = std::min(ceiling, *limits.cgroup_room / 2);
  return ceiling;
}

std::optional<uint64_t> CgroupRoom(std::string_view cgroup_text, std::string_view mountinfo_text,
                                   const FileReader& read) {
  std::vector<Hierarchy> hierarchies;
  for (std::string_view line : Split(cgroup_text, '\n')) {
    // hierarchy-ID:controllers:path, where the path may itself hold colons.
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::vector<std::string_view> controllers = Split(line.substr(first + 1, second - first - 1), ',');
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers == std::vector<std::string_view>{""}) {
      hierarchies.push_back({true, path});
    } else if (std::find(controllers.begin(), controllers.end(), "memory") != controllers.end()) {
      hierarchies.push_back({false, path});
    }
  }

  std::optional<uint64_t> room;
  for (const Hierarchy& hierarchy : hierarchies) {
    const std::optional<Mount> mount = FindMount(mountinfo_text, hierarchy.unified);
    if (!mount) continue;
    // The process's cgroup as seen below the mount point; a cgroup outside the mounted part (as in
    // a cgroup namespace) is taken to be the mount point itself.
    std::string top = mount->point;
    while (!top.empty() && top.back() == '/') top.pop_back();
    std::string_view below = hierarchy.path;
    const std::string_view root = mount->root == "/" ? std::string_view() : std::string_view(mount->root);
    if (below.starts_with(root) && (below.size() == root.size() || below[root.size()] == '/')) {
      below.remove_prefix(root.size());
    } else {
      below = {};
    }
    while (!below.empty() && below.back() == '/') below.remove_suffix(1);
    const std::optional<uint64_t> found = RoomUpFrom(top + std::string(below), top, hierarchy.unified, read);
    if (found) room = std::min(room.value_or(UINT64_MAX), *found);
  }
  return room;
}

}  // namespace fitcalc
