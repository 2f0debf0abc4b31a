/*
 * Maps theme modes to and from their stored names, merges partial changes into a state and works
 * out the language in effect. Unknown names and unsupported languages fall back to the system's
 * choice instead of failing.
 */
#include "app/appearance/domain/appearance_state.h"

namespace corvanta::appearance {

std::string_view themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return "light";
    case ThemeMode::dark:
      return "dark";
    case ThemeMode::system:
      break;
  }
  return "system";
}

ThemeMode themeModeFromName(std::optional<std::string_view> name) {
  // An empty optional compares unequal to both names, so a missing value also ends at system.
  if (name == "light") return ThemeMode::light;
  if (name == "dark") return ThemeMode::dark;
  return ThemeMode::system;
}

AppearanceState AppearanceState::copyWith(const AppearanceChange& change) const {
  AppearanceState next = *this;
  if (change.clearLocale) next.locale.reset();
  else if (change.locale) next.locale = change.locale;
  // The test is for presence, not for the value: a flag set to false is applied, an unset one
  // keeps the old value.
  if (change.themeMode) next.themeMode = *change.themeMode;
  if (change.highContrast) next.highContrast = *change.highContrast;
  if (change.pureBlack) next.pureBlack = *change.pureBlack;
  return next;
}

SupportedLanguage languageFor(const AppearanceState* state, const std::vector<Locale>& systemLocales) {
  if (state && state->locale) {
    if (auto language = supportedLanguageFromCode(state->locale->languageCode)) return *language;
  }
  return resolveSupportedLanguage(systemLocales);
}

}  // namespace corvanta::appearance
