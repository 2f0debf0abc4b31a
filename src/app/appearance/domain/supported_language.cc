/*
 * Parses locale names and matches them to the five interface languages. Locale::parse brings the
 * code to lower case and the region to upper case, which the exact comparison in
 * supportedLanguageFromCode relies on. The resolve and locale functions build on that match and on
 * the table below.
 */
#include "app/appearance/domain/supported_language.h"

#include <cctype>

namespace corvanta::appearance {
namespace {

struct LanguageInfo {
  std::string_view code;
  std::string_view nativeName;
};

// Rows must stand in the order of the SupportedLanguage enumerators, because info() uses the
// enumerator's value as the index: ar is 2 and so takes the third row.
constexpr std::array<LanguageInfo, 5> kInfo = {{
    {"en", "English"},
    {"tr", "Türkçe"},
    {"ar", "العربية"},
    {"ru", "Русский"},
    {"fa", "فارسی"},
}};

const LanguageInfo& info(SupportedLanguage language) { return kInfo[static_cast<std::size_t>(language)]; }

bool isAlpha(std::string_view s) {
  for (char c : s) {
    // The cast matters: a negative char, such as a UTF-8 byte where char is signed, is undefined
    // behaviour for the <cctype> functions.
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  }
  return !s.empty();
}

bool isDigits(std::string_view s) {
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return !s.empty();
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Cuts the name at "_" and "-", then looks for a region after the language. "sr-Latn-RS" gives the
// parts "sr", "Latn" and "RS"; the four-letter script is passed over and the result is "sr_RS". An
// unusable region part only leaves the region empty, while an unusable language part rejects the
// name.
std::optional<Locale> Locale::parse(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));  // encoding and modifier
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = name.find_first_of("_-", start);
    parts.push_back(name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!isAlpha(parts[0]) || parts[0].size() < 2 || parts[0].size() > 3) return std::nullopt;
  Locale locale{lower(parts[0]), ""};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto part = parts[i];
    // A region is two letters or three digits, so "es-419" keeps "419".
    if ((part.size() == 2 && isAlpha(part)) || (part.size() == 3 && isDigits(part))) {
      locale.regionCode = upper(part);
      break;
    }
    if (part.size() != 4 || !isAlpha(part)) break;  // a script code is skipped, anything else ends it
  }
  return locale;
}

std::string_view languageCode(SupportedLanguage language) { return info(language).code; }
std::string_view nativeName(SupportedLanguage language) { return info(language).nativeName; }
Locale plainLocale(SupportedLanguage language) { return Locale{std::string(languageCode(language)), ""}; }

std::optional<SupportedLanguage> supportedLanguageFromCode(std::optional<std::string_view> code) {
  if (!code) return std::nullopt;
  for (SupportedLanguage language : kSupportedLanguages) {
    if (languageCode(language) == *code) return language;
  }
  return std::nullopt;
}

SupportedLanguage resolveSupportedLanguage(const std::vector<Locale>& preferred) {
  for (const Locale& locale : preferred) {
    if (auto language = supportedLanguageFromCode(locale.languageCode)) return *language;
  }
  return SupportedLanguage::en;
}

Locale localeIn(SupportedLanguage language, const std::optional<std::vector<Locale>>& preferred) {
  Locale locale = plainLocale(language);
  if (language == SupportedLanguage::ar) return locale;
  // Only the first preferred locale counts: Persian with {"de_DE", "fa_IR"} becomes "fa_DE", and a
  // first locale without a region leaves none.
  if (preferred && !preferred->empty()) locale.regionCode = preferred->front().regionCode;
  return locale;
}

}  // namespace corvanta::appearance
