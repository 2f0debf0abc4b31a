#pragma once

// The interface languages and the choice of one from the system's preferred locales.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::appearance {

// A locale reduced to what the interface uses: a language code and, optionally, a region code.
struct Locale {
  std::string languageCode;
  std::string regionCode;  // empty: none

  // "fa", "fa_IR"
  std::string toString() const { return regionCode.empty() ? languageCode : languageCode + "_" + regionCode; }
  // Reads POSIX ("fa_IR.UTF-8@mod") and BCP 47 ("fa-IR", "sr-Latn-RS") names; nothing for an empty
  // name, "C" or "POSIX".
  static std::optional<Locale> parse(std::string_view name);

  friend bool operator==(const Locale&, const Locale&) = default;
};

// In the order the language chooser lists them.
enum class SupportedLanguage { en, tr, ar, ru, fa };

inline constexpr std::array<SupportedLanguage, 5> kSupportedLanguages = {
    SupportedLanguage::en, SupportedLanguage::tr, SupportedLanguage::ar, SupportedLanguage::ru, SupportedLanguage::fa};

std::string_view languageCode(SupportedLanguage language);
// The language's own name ("Türkçe").
std::string_view nativeName(SupportedLanguage language);
// Its plain locale: the code, no region.
Locale plainLocale(SupportedLanguage language);

// The member whose code equals `code` exactly (case-sensitive).
std::optional<SupportedLanguage> supportedLanguageFromCode(std::optional<std::string_view> code);
// The first preferred locale whose language is supported, else English.
SupportedLanguage resolveSupportedLanguage(const std::vector<Locale>& preferred);
// The locale to run the interface in: Arabic always plain "ar"; the others take the region of the
// first preferred locale, whatever its language, when it has one.
Locale localeIn(SupportedLanguage language, const std::optional<std::vector<Locale>>& preferred);

}  // namespace corvanta::appearance
