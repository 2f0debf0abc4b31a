#pragma once

#include <string>
#include <string_view>

namespace corvanta::localization {

// Folds a text for search and comparison: lower case, Persian and Arabic-Indic digits to Latin
// ones, the letter-fold table, U+200C to a space, combining marks removed, runs of white space
// collapsed, trimmed. UTF-8 in, UTF-8 out.
std::string localeAwareLowerCase(std::string_view text);

}  // namespace corvanta::localization
