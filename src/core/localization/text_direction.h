#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvanta::localization {

enum class TextDirection { ltr, rtl };

// Wraps a non-empty text in U+2068 (first strong isolate) and U+2069 (pop directional isolate) so
// that a name of one direction does not disturb the text around it. An empty text stays empty.
std::string bidiIsolate(std::string_view text);

// Each text isolated, joined with the separator (which is not isolated).
std::string bidiIsolateJoin(const std::vector<std::string>& texts, std::string_view separator);

// The separator between the facts of a line (an artist and a duration, a label and a count) in a
// language (a locale name): a middle dot between spaces where digits are Latin. Beside Persian or
// Arabic-Indic digits a dot reads as their zero ("۱۰ · آذر" as "۱۰۰ آذر"), so there the facts are
// joined with the Arabic comma, the list mark a reader of those scripts expects, which no digit
// resembles.
std::string_view factsSeparator(std::string_view localeName);

// Whether a language (a locale name such as "fa" or "ar_EG") is written right to left.
bool rightToLeftLanguage(std::string_view localeName);

// The facts of a line, each isolated and joined with `factsSeparator`. In a right-to-left language
// a line of two or more facts opens with a right-to-left mark: a paragraph takes the direction of
// its first strong letter, and a first fact in Latin letters would turn the line's order around.
std::string joinFacts(const std::vector<std::string>& facts, std::string_view localeName);

// The layout direction of a plain text, estimated from its words: right to left when more than
// 40 % of the words that carry a strong direction are right to left; left to right otherwise,
// also when no word decides.
TextDirection detectTextDirection(std::string_view text);

}  // namespace corvanta::localization
