#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "bytetwin/link_replace.hpp"

namespace kit::bytetwin {

// The question before hard links are made: what the user agrees to.
inline constexpr std::string_view kHardLinkQuestion =
    "Эта файловая система не умеет делить данные между файлами. Заменить отмеченные копии жёсткими ссылками "
    "на оставленную копию? Тогда изменения файла под одним именем будут видны под всеми его именами.";

// The message that names each row that could not be replaced and why; empty when
// every row was.
std::string LinkFailureText(const dup::RowStore& store, const LinkReplacement& replacement);

// The status bar's text after a replacement.
std::string FreedText(uint64_t bytes);

}  // namespace kit::bytetwin
