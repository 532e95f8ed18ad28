#pragma once
#include <string>
#include <string_view>

namespace kit {

// Our texts are UTF-8 everywhere; the Windows API speaks UTF-16. Ill-formed input
// becomes U+FFFD on either side.
std::wstring WideText(std::string_view utf8);
std::string Utf8Text(std::wstring_view wide);

}  // namespace kit
