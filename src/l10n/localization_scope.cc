/*
 * Replaces the current catalogue when the language changes and hands the new one to the listeners,
 * in the order they were added.
 */
#include "l10n/localization_scope.h"

#include <stdexcept>
#include <vector>

namespace corvanta::l10n {

const AppLocalizations& AppLocalizations::of(const LocalizationScope* scope) {
  if (!scope || !scope->current()) {
    throw std::logic_error("AppLocalizations::of called where no localization scope has loaded a catalogue");
  }
  return *scope->current();
}

void LocalizationScope::setLocale(std::string_view locale) {
  if (current_ && current_->localeName() == localeLanguageCode(locale)) return;
  current_ = delegate_.load(locale);
  // A listener may add or remove listeners while it runs: walk a snapshot and skip any
  // that were removed meanwhile.
  std::vector<ListenerId> ids;
  for (const auto& [id, listener] : listeners_) ids.push_back(id);
  // A listener may call setLocale itself and replace current_. This copy keeps the catalogue alive
  // and the same for the rest of the walk.
  const std::shared_ptr<const AppLocalizations> catalogue = current_;
  for (ListenerId id : ids) {
    const auto it = listeners_.find(id);
    if (it == listeners_.end()) continue;
    // Shared ownership keeps the callable alive while it runs, even if it removes itself from the
    // map.
    const std::shared_ptr<Listener> listener = it->second;
    (*listener)(catalogue);
  }
}

LocalizationScope::ListenerId LocalizationScope::addListener(Listener listener) {
  const ListenerId id = nextId_++;
  listeners_.emplace(id, std::make_shared<Listener>(std::move(listener)));
  return id;
}

void LocalizationScope::removeListener(ListenerId id) { listeners_.erase(id); }

}  // namespace corvanta::l10n
