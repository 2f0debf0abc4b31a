/*
 * Turns numbers, dates and consent scope keys into interface text, taking the locale name from the
 * `texts` passed in, so no state is kept here.
 */
#include "features/account_data/presentation/account_data_texts.h"

#include "core/localization/localized_format.h"
#include "features/account_data/presentation/account_data_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::account_data {

std::string languageOf(const l10n::AppLocalizations& texts) {
  const std::string& locale = texts.localeName();
  // Without a separator `find_first_of` gives npos and the whole name stays: "pt-BR" gives "pt",
  // "en" gives "en".
  return locale.substr(0, locale.find_first_of("_-"));
}

std::string digitsIn(const l10n::AppLocalizations& texts, std::int64_t value) {
  return localization::localizeDigits(std::to_string(value), texts.localeName());
}

std::string dateIn(const l10n::AppLocalizations& texts, const time::DateTime& time) {
  return localization::formatLocalizedCalendarDate(time.instant(), texts.localeName());
}

std::string scopeTitles(const l10n::AppLocalizations& texts, const std::vector<std::string>& scopes) {
  if (scopes.empty()) return texts.receiptNothing();
  const std::string language = languageOf(texts);
  const std::string separator = language == "fa" || language == "ar" ? "\u060c " : ", ";
  std::string joined;
  for (const auto& scope : scopes) {
    // The separator goes in front of later titles, so three scopes get two separators and none
    // trails.
    if (!joined.empty()) joined += separator;
    joined += consentScopeTitle(texts, scope);
  }
  return joined;
}

}  // namespace corvanta::account_data
