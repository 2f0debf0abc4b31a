/*
 * Stores the appearance choices in key-value preferences and picks the key at the time of the
 * call. Language and theme calls ask the resolver again each time, so a change of user takes
 * effect without a new object; reads go through read() and writes through writeKey(). The two
 * flags skip the resolver and use fixed global keys.
 */
#include "app/appearance/appearance_preferences.h"

#include "core/storage/preferences.h"

namespace corvanta::appearance {

SharedAppearancePreferences::SharedAppearancePreferences(storage::UserIdResolver resolver, std::shared_ptr<storage::Preferences> store)
    : resolver_(std::move(resolver)), store_(std::move(store)) {}

std::shared_ptr<storage::Preferences> SharedAppearancePreferences::store() {
  if (!store_) store_ = storage::Preferences::shared();
  return store_;
}

async::Task<std::optional<std::string>> SharedAppearancePreferences::userId() {
  if (!resolver_) co_return std::nullopt;
  co_return co_await resolver_();
}

// Tries the user's own key first and falls back to the global one, so a choice made before sign-in
// still shows until the user makes their own. For user "42" that means "appearance.locale.42",
// then "appearance.locale".
async::Task<std::optional<std::string>> SharedAppearancePreferences::read(std::string globalKey, std::string prefix) {
  auto user = co_await userId();
  auto prefs = store();
  if (user) {
    if (auto value = prefs->getString(prefix + *user)) co_return value;
  }
  co_return prefs->getString(globalKey);
}

// Unlike read(), this has no fallback: a signed-in user's write goes to their own key and leaves
// the global value as it was.
async::Task<std::string> SharedAppearancePreferences::writeKey(std::string globalKey, std::string prefix) {
  auto user = co_await userId();
  co_return user ? prefix + *user : globalKey;
}

async::Task<std::optional<std::string>> SharedAppearancePreferences::readLocale() { return read(kLocaleKey, kLocalePrefix); }

async::Task<std::optional<std::string>> SharedAppearancePreferences::readTheme() { return read(kThemeKey, kThemePrefix); }

async::Task<std::optional<bool>> SharedAppearancePreferences::readHighContrast() {
  co_return store()->getBool(kHighContrastKey);
}

async::Task<std::optional<bool>> SharedAppearancePreferences::readPureBlack() { co_return store()->getBool(kPureBlackKey); }

async::Task<void> SharedAppearancePreferences::writeLocale(std::optional<std::string> languageCode) {
  std::string key = co_await writeKey(kLocaleKey, kLocalePrefix);
  auto write = languageCode ? store()->setString(std::move(key), std::move(*languageCode)) : store()->remove(key);
  co_await write;
}

async::Task<void> SharedAppearancePreferences::writeTheme(std::string modeName) {
  std::string key = co_await writeKey(kThemeKey, kThemePrefix);
  auto write = store()->setString(std::move(key), std::move(modeName));
  co_await write;
}

async::Task<void> SharedAppearancePreferences::writeHighContrast(bool on) {
  auto write = store()->setBool(kHighContrastKey, on);
  co_await write;
}

async::Task<void> SharedAppearancePreferences::writePureBlack(bool on) {
  auto write = store()->setBool(kPureBlackKey, on);
  co_await write;
}

// Each prefix ends in a dot, which the global key "appearance.locale" lacks, so the global keys
// need their own removal below. `kept` is passed by copy because it is needed again after each
// call.
async::Task<void> SharedAppearancePreferences::eraseExcept(storage::KeptUsers kept) {
  co_await storage::erasePrefixedKeys(kLocalePrefix, kept, store());
  co_await storage::erasePrefixedKeys(kThemePrefix, kept, store());
  // The global keys belong to no single user, so they stay while anyone is kept.
  if (!kept.empty()) co_return;
  auto prefs = store();
  prefs->remove(kLocaleKey);
  prefs->remove(kThemeKey);
  prefs->remove(kHighContrastKey);
  auto last = prefs->remove(kPureBlackKey);  // its write holds the three removals before it
  co_await last;
}

}  // namespace corvanta::appearance
