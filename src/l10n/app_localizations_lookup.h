#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "l10n/app_localizations.h"

namespace corvanta::l10n {

// The locales the catalogue supports, in the order the root views list them.
inline constexpr std::array<std::string_view, 5> kSupportedLocales = {"ar", "en", "fa", "ru", "tr"};

// Raised when a locale whose language the catalogue has no texts for is loaded.
class UnsupportedLocaleError : public std::runtime_error {
 public:
  explicit UnsupportedLocaleError(std::string locale);
  const std::string& locale() const { return locale_; }

 private:
  std::string locale_;
};

// A locale as "language[_Script][_REGION]" from a POSIX ("fa_IR.UTF-8") or BCP 47 ("fa-IR")
// name: the language in lower case, script and region canonically cased, encoding and
// modifiers dropped.
std::string canonicalLocaleName(std::string_view locale);

// The language code of a locale name (lower case; "" for an empty name).
std::string localeLanguageCode(std::string_view locale);

// A fresh catalogue for the locale's language, compared exactly with "ar", "en", "fa",
// "ru", "tr" in that order; script and region play no part. Throws UnsupportedLocaleError.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(std::string_view locale);

// What a localization scope asks to get the catalogue of a locale.
class AppLocalizationsDelegate {
 public:
  bool isSupported(std::string_view locale) const;
  // Completes at once: builds the catalogue without any I/O. Throws as the lookup does.
  std::shared_ptr<const AppLocalizations> load(std::string_view locale) const;
  // A loaded catalogue never changes, so there is never a reason to load it again.
  bool shouldReload(const AppLocalizationsDelegate& /*previous*/) const { return false; }

  friend bool operator==(const AppLocalizationsDelegate&, const AppLocalizationsDelegate&) { return true; }
};

}  // namespace corvanta::l10n
