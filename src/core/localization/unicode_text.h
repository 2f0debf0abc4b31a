#pragma once

#include <string>
#include <string_view>

namespace corvanta::localization {

// White space as search folding and trimming see it: the Unicode White_Space characters and the
// byte-order mark, which Telegram titles sometimes carry at their start.
bool isWhiteSpace(char32_t c);

// The text without leading and trailing white space (UTF-8; ill-formed bytes count as text).
std::string_view trimWhiteSpace(std::string_view text);

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// The first user-perceived character (extended grapheme cluster) of a UTF-8 text: a letter with
// its marks, a flag, a joined emoji sequence. Empty for an empty text.
std::string_view firstGrapheme(std::string_view text);

// The number of user-perceived characters in a UTF-8 text.
std::size_t graphemeCount(std::string_view text);

// The text cut after its first `count` user-perceived characters (the whole text when it has no more).
std::string_view firstGraphemes(std::string_view text, std::size_t count);

}  // namespace corvanta::localization
