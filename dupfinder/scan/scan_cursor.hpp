#pragma once
#include <string>
#include <string_view>

namespace kit::dup {

// The folder that relative paths resolve against. A folder scan moves it to the
// folder scanned; it starts at the process's working folder.
class ScanCursor {
 public:
  ScanCursor();
  explicit ScanCursor(std::string absolute) : current_(std::move(absolute)) {}
  const std::string& Current() const { return current_; }
  void MoveTo(std::string absolute) { current_ = std::move(absolute); }
  // `path` made absolute against the cursor, with ".", ".." and repeated
  // separators folded away as the text says (links are not resolved).
  std::string Resolve(std::string_view path) const;

 private:
  std::string current_;
};

// Lexical normal form of an absolute path: no ".", "..", "//" or trailing "/".
std::string NormalPath(std::string_view absolute);

}  // namespace kit::dup
