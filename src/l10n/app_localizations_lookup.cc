/*
 * Picks the message catalogue for a locale name such as "fa_IR.UTF-8". The name is split into
 * language, script and region, and the language alone decides the catalogue; script and region
 * serve only the canonical name, which the error for an unsupported locale reports. The delegate
 * offers the same path as a yes-or-no check and as a load that throws when there is no match.
 */
#include "l10n/app_localizations_lookup.h"

#include <optional>

namespace corvanta::l10n {
namespace {

// Changes ASCII letters only and ignores the process's C locale, so 'I' becomes 'i' even under
// Turkish settings.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True for an empty text too; the callers test the length first.
bool allDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

struct LocaleParts {
  std::string language;
  std::string script;
  std::string region;
};

// Splits at "-" or "_" and tells subtags apart by position and shape: the first is the language,
// four characters that are not all digits a script, two characters or three digits a region. For
// example, "zh-hans-cn" gives zh, Hans and CN, and "es-419" gives the region 419. A script counts
// only before the region, the first match of each wins, and other subtags, such as the "1996" in
// "de-1996", are dropped.
LocaleParts splitLocale(std::string_view locale) {
  // Encoding ("fa_IR.UTF-8") and modifiers ("sr_RS@latin") say nothing about the language.
  locale = locale.substr(0, locale.find_first_of(".@"));
  LocaleParts parts;
  std::size_t index = 0;
  while (!locale.empty()) {
    const std::size_t end = locale.find_first_of("-_");
    const std::string_view subtag = locale.substr(0, end);
    locale = end == std::string_view::npos ? std::string_view() : locale.substr(end + 1);
    if (index++ == 0) {
      for (char c : subtag) parts.language += lower(c);
    } else if (subtag.size() == 4 && parts.script.empty() && parts.region.empty() && !allDigits(subtag)) {
      parts.script += upper(subtag[0]);
      for (char c : subtag.substr(1)) parts.script += lower(c);
    } else if ((subtag.size() == 2 || (subtag.size() == 3 && allDigits(subtag))) && parts.region.empty()) {
      for (char c : subtag) parts.region += upper(c);
    }
  }
  return parts;
}

// A language without a case here ends in nullptr, which lookupAppLocalizations hands on instead of
// throwing, so add the case along with the language.
std::unique_ptr<AppLocalizations> createCatalogue(Language language) {
  switch (language) {
    case Language::ar:
      return std::make_unique<AppLocalizationsAr>();
    case Language::en:
      return std::make_unique<AppLocalizationsEn>();
    case Language::fa:
      return std::make_unique<AppLocalizationsFa>();
    case Language::ru:
      return std::make_unique<AppLocalizationsRu>();
    case Language::tr:
      return std::make_unique<AppLocalizationsTr>();
  }
  return nullptr;
}

}  // namespace

// The base class is initialised before locale_, so the message has copied the name by the time it
// is moved from.
UnsupportedLocaleError::UnsupportedLocaleError(std::string locale)
    : std::runtime_error("AppLocalizations.delegate failed to load unsupported locale \"" + locale +
                         "\". This is likely an issue with the localizations generation tool. "
                         "Please report it with a sample that reproduces it and the catalogue generator's "
                         "configuration."),
      locale_(std::move(locale)) {}

// Joins the parts that are present with underscores whatever separator came in, so
// "ZH-hans-cn.UTF-8" becomes "zh_Hans_CN".
std::string canonicalLocaleName(std::string_view locale) {
  const LocaleParts parts = splitLocale(locale);
  std::string name = parts.language;
  if (!parts.script.empty()) name += "_" + parts.script;
  if (!parts.region.empty()) name += "_" + parts.region;
  return name;
}

std::string localeLanguageCode(std::string_view locale) { return splitLocale(locale).language; }

std::unique_ptr<AppLocalizations> lookupAppLocalizations(std::string_view locale) {
  if (const std::optional<Language> language = languageFromCode(localeLanguageCode(locale))) {
    return createCatalogue(*language);
  }
  throw UnsupportedLocaleError(canonicalLocaleName(locale));
}

// Runs the same language lookup as lookupAppLocalizations, so the two agree on which locales are
// known.
bool AppLocalizationsDelegate::isSupported(std::string_view locale) const {
  return languageFromCode(localeLanguageCode(locale)).has_value();
}

// Each call builds a new catalogue, as nothing is cached here; the unique pointer converts to the
// shared one on return.
std::shared_ptr<const AppLocalizations> AppLocalizationsDelegate::load(std::string_view locale) const {
  return lookupAppLocalizations(locale);
}

}  // namespace corvanta::l10n
