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

// The separator between the parts of a line (an artist and a duration, a label and a count) in a
// language: a middle dot between spaces, except in Persian and Arabic, where a dot beside a figure
// reads as their zero ("۱۴·" as 140): those take their comma.
std::string_view listSeparator(std::string_view localeName);

// The layout direction of a plain text, estimated from its words: right to left when more than
// 40 % of the words that carry a strong direction are right to left; left to right otherwise,
// also when no word decides.
TextDirection detectTextDirection(std::string_view text);

}  // namespace corvanta::localization
