#pragma once
#include <functional>
#include <string>

#include "dupfinder/session/finder_session.hpp"

namespace kit::bytetwin {

// What the replacement by links asks and tells; called on the session's thread.
struct LinkQuestions {
  // Whether the checked files on file systems that cannot share data may become
  // hard links (kHardLinkQuestion); asked only when some row needs one.
  std::function<bool()> allow_hard_links;
  // The rows left as they were, with the reasons (LinkFailureText); told only
  // when there are some.
  std::function<void(const std::string& text)> report_left;
};

// "Заменить отмеченные ссылками на копию" as a command of the session: shared
// extents first, then, for the rows that need them and once allowed, hard links
// (ReplaceWithLinks on a worker thread). The rows that now share a kept copy's
// bytes are unchecked; the others stay checked. Status panel 2 shows the space freed.
void ReplaceCheckedWithLinks(dup::FinderSession& session, LinkQuestions questions);

}  // namespace kit::bytetwin
