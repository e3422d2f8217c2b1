// Strict UTF-8 for text that comes from outside (a keyboard, an input method): code points are
// decoded one by one and a malformed sequence is reported, never guessed at.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::utf8 {

// The code point at text[i], advancing i past it. A malformed or overlong sequence, a surrogate or
// a value above U+10FFFF gives nullopt and advances i by one byte.
std::optional<char32_t> next(std::string_view text, std::size_t& i);
void append(std::string& out, char32_t c);
// Number of code points of a valid UTF-8 text.
int length(std::string_view text);
// The byte offset where the last code point of a valid UTF-8 text begins (0 for an empty text).
std::size_t lastStart(std::string_view text);
// The valid code points of `text`, malformed sequences left out.
std::string valid(std::string_view text);

}  // namespace engine::utf8
