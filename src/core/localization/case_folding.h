#pragma once

#include <string>
#include <string_view>

namespace corvanta::localization {

// Folds a text for search and comparison: lower case, Persian and Arabic-Indic digits to Latin
// ones, the letter-fold table, U+200C to a space, combining marks removed, runs of white space
// collapsed, trimmed. UTF-8 in, UTF-8 out.
std::string localeAwareLowerCase(std::string_view text);

// A short search query made of the folded text's distinct words of at least 3 UTF-16 units: at
// most 6 of them and at most 64 units with the spaces between them. Empty when none qualify.
std::string searchQueryOf(std::string_view text);

// A key to compare in place of the text, UTF-16 code unit by code unit (operator< on the result):
// each of the 32 letters of the Persian alphabet becomes a private-use character ranked in
// alphabet order, after every character below U+E000. Fold the text with localeAwareLowerCase
// first so that Arabic letter forms count as their Persian letters.
std::u16string alphabeticalSortKey(std::string_view text);

}  // namespace corvanta::localization
