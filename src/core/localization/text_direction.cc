/*
 * Keeps mixed left-to-right and right-to-left text readable, by wrapping pieces in isolates and by
 * estimating a text's direction. The estimate splits the text at white space, lets the first
 * strong character of each word vote, and compares the votes at the end. Joining facts builds on
 * the isolating join and adds a separator and a leading mark that depend on the locale.
 */
#include "core/localization/text_direction.h"

#include <unicode/utf8.h>

#include "core/localization/localized_format.h"
#include "core/localization/unicode_text.h"

namespace corvanta::localization {
namespace {

constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

// Hebrew, Arabic and the neighbouring right-to-left scripts, with their presentation forms.
bool isRtlCharacter(char32_t c) {
  return (c >= 0x0591 && c <= 0x07FF) || (c >= 0xFB1D && c <= 0xFDFD) || (c >= 0xFE70 && c <= 0xFEFC);
}

// The gaps leave out the signs U+00D7 and U+00F7 and the range U+2000 to U+2BFF. Code points above
// U+FFFF are in neither set, so an emoji there does not decide a word.
bool isLtrCharacter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x00C0 && c <= 0x00D6) ||
         (c >= 0x00D8 && c <= 0x00F6) || (c >= 0x00F8 && c <= 0x02B8) || (c >= 0x0300 && c <= 0x0590) ||
         (c >= 0x0800 && c <= 0x1FFF) || (c >= 0x2C00 && c <= 0xFB1C) || (c >= 0xFDFE && c <= 0xFE6F) ||
         (c >= 0xFEFD && c <= 0xFFFF);
}

enum class WordDirection { none, ltr, rtl };

// The first strongly directed character of a word decides it; a web address on plain http counts
// for neither side, as do digits and punctuation.
WordDirection directionOfWord(std::string_view word) {
  const auto* s = reinterpret_cast<const uint8_t*>(word.data());
  const auto length = static_cast<int32_t>(word.size());
  for (int32_t i = 0; i < length;) {
    UChar32 raw;
    U8_NEXT(s, i, length, raw);
    // U8_NEXT gives a negative value for ill-formed bytes but still advances, so the loop goes on
    // behind them.
    if (raw < 0) continue;
    const auto c = static_cast<char32_t>(raw);
    if (isRtlCharacter(c)) return WordDirection::rtl;
    if (isLtrCharacter(c)) return word.starts_with("http://") ? WordDirection::none : WordDirection::ltr;
  }
  return WordDirection::none;
}

}  // namespace

std::string bidiIsolate(std::string_view text) {
  if (text.empty()) return {};
  std::string out;
  // Each of the two marks takes three bytes in UTF-8.
  out.reserve(text.size() + 6);
  out.append(kFirstStrongIsolate).append(text).append(kPopDirectionalIsolate);
  return out;
}

std::string bidiIsolateJoin(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    // An empty text adds nothing itself, but its separator is still written.
    if (i > 0) out.append(separator);
    out.append(bidiIsolate(texts[i]));
  }
  return out;
}

TextDirection detectTextDirection(std::string_view text) {
  int rtlWords = 0;
  int directedWords = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t wordStart = 0;
  auto countWord = [&](int32_t end) {
    // Consecutive white space leaves an empty range, which is not a word.
    if (end <= wordStart) return;
    const auto direction =
        directionOfWord(text.substr(static_cast<size_t>(wordStart), static_cast<size_t>(end - wordStart)));
    if (direction == WordDirection::none) return;
    ++directedWords;
    // The verdict compares rtlWords * 5 with directedWords * 2: 2 of 5 words give 10 against 10
    // and stay left to right, 3 of 7 give 15 against 14 and turn right to left.
    if (direction == WordDirection::rtl) ++rtlWords;
  };
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c >= 0 && isWhiteSpace(static_cast<char32_t>(c))) {
      countWord(start);
      wordStart = i;
    }
  }
  // The last word has no white space behind it to trigger the count.
  countWord(length);
  // More than 40 % of the directed words, in integers.
  return directedWords > 0 && rtlWords * 5 > directedWords * 2 ? TextDirection::rtl : TextDirection::ltr;
}

bool rightToLeftLanguage(std::string_view localeName) {
  const std::string_view language = localeName.substr(0, localeName.find_first_of("_-"));
  return language == "fa" || language == "ar";
}

std::string_view factsSeparator(std::string_view localeName) {
  // Digits decide here, not direction: Arabic is written with Latin digits and so gets the dot,
  // though joinFacts still opens its lines with the mark.
  return writesLatinDigits(localeName) ? " \u00b7 " : "\u060c ";
}

std::string joinFacts(const std::vector<std::string>& facts, std::string_view localeName) {
  std::string out = bidiIsolateJoin(facts, factsSeparator(localeName));
  if (facts.size() > 1 && rightToLeftLanguage(localeName)) out.insert(0, "\u200F");
  return out;
}

}  // namespace corvanta::localization
