#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hexview/byte_matcher.hpp"
#include "hexview/file_search.hpp"
#include "hexview/search_pattern.hpp"
#include "platform/unique_fd.hpp"

namespace kit::hexview {

class ViewModel;

// What the user asked to find; the text is UTF-8 as typed.
struct SearchRequest {
  std::string text;
  PatternKind kind = PatternKind::kCp1251Text;
  bool ignore_case = false;
};

// One pass over the file, made on the window's thread and run on another: a descriptor
// of its own, the matcher, and the matches it looks for, those that start in [first, last).
struct SearchPass {
  unsigned generation = 0;
  UniqueFd fd;
  std::shared_ptr<const ByteMatcher> matcher;
  uint64_t size = 0;  // the file's size at its open
  uint64_t first = 0;
  uint64_t last = UINT64_MAX;
  uint64_t start = 0;    // where the search began, before any wrap-around to the top
  bool wrapped = false;  // the pass after the wrap-around
  JobProgress progress;
  SearchOutcome outcome;

  // Searches, on any thread, and keeps the outcome.
  void Run();
};

// What the window does once a pass has ended.
struct SearchEnd {
  enum Kind {
    kNothing,    // cancelled, or the view's file changed meanwhile
    kShowMatch,  // the match is highlighted in the view and brought on screen
    kAskWrap,    // `text` asks whether to go on from the top (then Wrap)
    kInform,     // `text` says that nothing was found
    kFail,       // `text` says why the search stopped
  };
  Kind kind = kNothing;
  std::string text;  // UTF-8
};

// The viewer's search: the last request and its matcher, where a search begins, the
// wrap-around to the top of the file, and which pass is the view's current one.
class SearchSession {
 public:
  explicit SearchSession(ViewModel& model) : model_(model) {}

  // Takes the find dialog's request. When its text is no pattern, returns the reason
  // and the last request stays.
  std::optional<std::string> Ask(const SearchRequest& request);
  bool has_pattern() const { return matcher_ != nullptr; }
  // The request the find dialog opens with.
  const SearchRequest& last_request() const { return last_; }

  // A pass from where the view's next search begins to the end of the file; nothing,
  // with errno set, when no descriptor of the file can be had. A file cut since the view
  // looked shortens the view first (the window tells that), and is searched as it is.
  std::unique_ptr<SearchPass> FromView();
  // After the question of kAskWrap: the pass from the top of the file to where the
  // search began.
  std::unique_ptr<SearchPass> Wrap();
  // The view's file changed: a pass made before ends with kNothing.
  void Forget() { ++generation_; }

  // What `pass` came to; a match is shown in the view, and a file that ended early
  // shortens it (told by the text, not again by the view).
  SearchEnd End(const SearchPass& pass);

  // The progress dialog's text for a running pass.
  std::string ProgressText(const SearchPass& pass) const;

 private:
  std::unique_ptr<SearchPass> MakePass(uint64_t first, uint64_t last, uint64_t start, bool wrapped);

  ViewModel& model_;
  SearchRequest last_;
  std::shared_ptr<const ByteMatcher> matcher_;
  unsigned generation_ = 0;
  uint64_t wrap_start_ = 0;  // where the pass that asked to wrap began
};

}  // namespace kit::hexview
