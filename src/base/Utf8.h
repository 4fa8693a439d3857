#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantor {

// UTF-8 as the standard has it: overlong forms, surrogates, code points past
// U+10FFFF and sequences cut short start no character.

// The length of the character at text[at]: 1 for ASCII, up to 4, or 0 where
// no well-formed character starts.
std::size_t utf8Length(std::string_view text, std::size_t at);

// The code point at `at`, moving past it; nothing, and `at` left as it was,
// where no well-formed character starts.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at);

// Whether all of the text is well-formed UTF-8.
bool isUtf8(std::string_view text);

// Latin-1 text (each byte the letter of its number) as UTF-8.
std::string latin1ToUtf8(std::string_view latin1);

// Appends a code point (U+10FFFF at most, no surrogate) as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace vantor
