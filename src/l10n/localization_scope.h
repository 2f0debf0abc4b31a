#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::l10n {

// Holds the catalogue of the current language and tells its watchers when the language
// changes. Callers may keep the shared catalogue past a change: it stays valid and keeps
// its own language.
class LocalizationScope {
 public:
  using Listener = std::function<void(const std::shared_ptr<const AppLocalizations>&)>;
  using ListenerId = std::uint64_t;

  LocalizationScope() = default;
  LocalizationScope(const LocalizationScope&) = delete;
  LocalizationScope& operator=(const LocalizationScope&) = delete;

  // Loads the locale's catalogue through the delegate unless the current one already has
  // its language; on a change, watchers hear of the new catalogue. Throws
  // UnsupportedLocaleError and keeps the current catalogue for a locale it cannot load.
  void setLocale(std::string_view locale);

  // Null until a locale has been set.
  const std::shared_ptr<const AppLocalizations>& current() const { return current_; }

  ListenerId addListener(Listener listener);
  void removeListener(ListenerId id);

 private:
  AppLocalizationsDelegate delegate_;
  std::shared_ptr<const AppLocalizations> current_;
  std::map<ListenerId, std::shared_ptr<Listener>> listeners_;
  ListenerId nextId_ = 1;
};

}  // namespace corvanta::l10n
