#pragma once
#include <string>

namespace kit::hexview {

class ViewModel;

// What a go-to came to.
struct GoToOutcome {
  enum Kind {
    kShown,     // the row of the offset is on screen, its byte highlighted
    kNoOffset,  // the text is no offset; `message` says which forms are
    kPastEnd,   // the offset lies past the file's end (found cut, maybe: the view is shortened then)
  };
  Kind kind = kShown;
  std::string message;  // UTF-8; empty for kShown
};

// "Перейти к смещению": the offset typed into the go-to dialog (UTF-8, any form `ParseOffset`
// reads) becomes the model's first row and highlight. The model changes only for kShown.
GoToOutcome GoTo(ViewModel& model, const std::string& typed);

}  // namespace kit::hexview
