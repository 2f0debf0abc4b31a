#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::l10n {

// The catalogue's languages, in the order the supported locales are listed.
enum class Language : std::uint8_t { ar, en, fa, ru, tr };

inline constexpr std::array<std::string_view, 5> kSupportedLanguageCodes = {"ar", "en", "fa", "ru", "tr"};

constexpr std::string_view languageCode(Language language) {
  return kSupportedLanguageCodes[static_cast<std::size_t>(language)];
}

// Exact match against the five codes; no fallback.
std::optional<Language> languageFromCode(std::string_view code);

enum class PluralCategory : std::uint8_t { zero, one, two, few, many, other };

// The CLDR cardinal category of a whole count in the language.
PluralCategory pluralCategory(Language language, std::int64_t count);

// Numbers with the "#,##0.###" pattern and the language's own separators and digits:
// Arabic writes Western digits, Persian its own.
std::string formatDecimal(Language language, std::int64_t value);
std::string formatDecimal(Language language, double value);

}  // namespace corvanta::l10n
