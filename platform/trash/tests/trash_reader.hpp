#pragma once
// Reads the trash back through an independent reader: gio over the desktop's trash
// backend, in a private session bus so that it sees this process's XDG_DATA_HOME.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kit::test {

inline std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs `script` with sh in a session bus of its own; its standard output.
inline std::string InTrashSession(const std::string& script) {
  const std::string command = "dbus-run-session -- sh -c " + ShellQuoted(script) + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// gio prints byte strings with every byte outside printable ASCII, and "\", as \xNN.
inline std::string UnescapeGioBytes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct TrashedEntry {
  std::string uri;       // trash:///...
  std::string original;  // the decoded original path, as bytes
};

// Every entry the reader sees in the trash (`gio trash --list`) that came from a path
// under `folder`: it lists the trash of every mounted volume, and tests running at the
// same time mount volumes of their own.
inline std::vector<TrashedEntry> ReadTrash(const std::string& folder) {
  std::vector<TrashedEntry> entries;
  const std::string out = InTrashSession("gio trash --list");
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view line(out.data() + start, end - start);
    if (const size_t tab = line.find('\t'); tab != std::string_view::npos) {
      TrashedEntry entry{std::string(line.substr(0, tab)), UnescapeGioBytes(line.substr(tab + 1))};
      if (entry.original.rfind(folder + "/", 0) == 0) entries.push_back(std::move(entry));
    }
    start = end + 1;
  }
  return entries;
}

// The original path `gio info` gives for one trash entry.
inline std::string OriginalPathOf(const std::string& uri) {
  const std::string out = InTrashSession("gio info -a trash::orig-path " + ShellQuoted(uri));
  const std::string key = "trash::orig-path: ";
  const size_t at = out.find(key);
  if (at == std::string::npos) return {};
  const size_t end = out.find('\n', at);
  return UnescapeGioBytes(out.substr(at + key.size(), end - at - key.size()));
}

}  // namespace kit::test
