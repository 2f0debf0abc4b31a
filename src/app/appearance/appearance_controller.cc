/*
 * Loads the stored language, theme and contrast settings, holds them as observable state and
 * writes changes back. The startup read and the controller's own load share readAppearance, which
 * turns a failed read into the defaults. Each setter pairs a change with its write and hands both
 * to apply, which publishes the new state at once and restores the old one if the write throws.
 * The providers at the end tie the controller to the signed-in user's preferences.
 */
#include "app/appearance/appearance_controller.h"

#include <glib.h>

#include "app/appearance/system_locales.h"
#include "core/storage/preferences.h"
#include "features/authentication/data/session_store.h"

namespace corvanta::appearance {
namespace {

// The by-value parameter lives in the coroutine's own frame, so the task does not depend on the
// resolver lambda that made it.
async::Task<std::optional<std::string>> fixedUser(std::optional<std::string> user) { co_return user; }

async::Task<AppearanceState> readAppearanceOrThrow(std::shared_ptr<AppearancePreferences> preferences) {
  AppearanceState state;
  auto code = co_await preferences->readLocale();
  // A missing or unsupported code leaves the locale unset.
  if (auto language = supportedLanguageFromCode(code)) state.locale = plainLocale(*language);
  auto theme = co_await preferences->readTheme();
  state.themeMode = themeModeFromName(theme);
  state.highContrast = (co_await preferences->readHighContrast()).value_or(false);
  state.pureBlack = (co_await preferences->readPureBlack()).value_or(false);
  co_return state;
}

}  // namespace

// All or nothing: if the last setting cannot be read, the language and theme already read are
// dropped as well and the plain defaults are returned.
async::Task<AppearanceState> readAppearance(std::shared_ptr<AppearancePreferences> preferences) {
  try {
    co_return co_await readAppearanceOrThrow(std::move(preferences));
  } catch (const std::exception& e) {
    g_warning("Cannot read the appearance, using the default: %s", e.what());
  }
  co_return AppearanceState{};
}

// Finds out whose settings to read before reading them. Null preferences and an empty resolver are
// replaced by the shared store and the stored session. The user stays empty when no per-user keys
// exist or the session read fails.
async::Task<AppearanceState> readStartupAppearance(std::shared_ptr<storage::Preferences> preferences,
                                                   storage::UserIdResolver storedSessionUser) {
  if (!preferences) preferences = storage::Preferences::shared();
  std::optional<std::string> user;
  // Only the per-user language and theme depend on who is signed in. Without any, the stored session
  // cannot change what is read, and its read (the keyring, which may first have to start) is not
  // waited for before the first frame.
  const bool perUserKeys = !preferences->keysWithPrefix(SharedAppearancePreferences::kLocalePrefix).empty() ||
                           !preferences->keysWithPrefix(SharedAppearancePreferences::kThemePrefix).empty();
  if (perUserKeys) {
    if (!storedSessionUser) storedSessionUser = authentication::storedSessionUser(authentication::defaultSessionStore());
    try {
      user = co_await storedSessionUser();
    } catch (const std::exception& e) {
      g_warning("Cannot read the stored session, using the global appearance: %s", e.what());
    }
  }
  // The user is settled by now, so the preferences get a resolver that just repeats it and never
  // reads the session again.
  storage::UserIdResolver resolver = [user] { return fixedUser(user); };
  auto instance = std::make_shared<SharedAppearancePreferences>(std::move(resolver), std::move(preferences));
  co_return co_await readAppearance(std::move(instance));
}

// The state is loading until the task spawned here publishes a value or a setter does so first.
AppearanceController::AppearanceController(state::Ref& ref, std::shared_ptr<AppearancePreferences> preferences)
    : Controller(state::AsyncValue<AppearanceState>::loading()), ref_(ref), preferences_(std::move(preferences)) {
  async::spawn(scope_, load(this));
}

async::Task<void> AppearanceController::load(AppearanceController* self) {
  AppearanceState loaded = co_await readAppearance(self->preferences_);
  // A command given while loading already published (and stored) a newer state.
  if (!self->changedBeforeLoad_) self->setState(state::AsyncValue<AppearanceState>::data(loaded));
}

// Before any value is published the defaults stand in, so callers need not handle the loading
// state.
AppearanceState AppearanceController::current() const {
  const AppearanceState* value = state().valueOrNull();
  return value ? *value : AppearanceState{};
}

// Keeps the state from before the change for the way back. Must mark the change before the write
// suspends, so that a load finishing meanwhile does not overwrite the new state.
async::Task<void> AppearanceController::apply(AppearanceChange change, async::Task<void> write) {
  const AppearanceState old = current();
  changedBeforeLoad_ = true;
  setState(state::AsyncValue<AppearanceState>::data(old.copyWith(change)));
  // The controller may be gone when the write ends. This copy of the flag outlives it and is
  // checked before any member is touched.
  std::shared_ptr<bool> alive = alive_;
  try {
    co_await std::move(write);
  } catch (...) {
    if (*alive) setState(state::AsyncValue<AppearanceState>::data(old));
    // Passing the failure on tells the setter's caller, and keeps setLocale from pushing a
    // language that was not stored.
    throw;
  }
}

// No locale means going back to no chosen language; the same empty code is then written and
// pushed.
async::Task<void> AppearanceController::setLocale(std::optional<Locale> locale, bool sync) {
  std::optional<std::string> code;
  if (locale) code = locale->languageCode;
  // The other setters leave the locale empty too, without meaning to clear it, so clearing needs
  // its own flag.
  AppearanceChange change{.locale = locale, .clearLocale = !locale};
  std::shared_ptr<bool> alive = alive_;
  co_await apply(change, preferences_->writeLocale(code));
  // The controller may have been destroyed during the write, and ref_ must not be used then.
  if (!sync || !*alive) co_return;
  // The push runs after the local change is stored; its failure reaches the caller, the state stays.
  AccountLocalePush push = ref_.read(accountLocalePushProvider);
  co_await push(code);
}

async::Task<void> AppearanceController::setThemeMode(ThemeMode mode) {
  AppearanceChange change{.themeMode = mode};
  // Stored by name, the form that themeModeFromName turns back into a mode on the next read.
  co_await apply(change, preferences_->writeTheme(std::string(themeModeName(mode))));
}

async::Task<void> AppearanceController::setHighContrast(bool on) {
  AppearanceChange change{.highContrast = on};
  co_await apply(change, preferences_->writeHighContrast(on));
}

async::Task<void> AppearanceController::setPureBlack(bool on) {
  AppearanceChange change{.pureBlack = on};
  co_await apply(change, preferences_->writePureBlack(on));
}

const state::Provider<std::shared_ptr<AppearancePreferences>> appearancePreferencesProvider(
    [](state::Ref& ref) -> std::shared_ptr<AppearancePreferences> {
      return std::make_shared<SharedAppearancePreferences>(ref.watch(authentication::signedInUserIdResolverProvider));
    },
    state::Lifetime::keepAlive);

const state::ControllerProvider<AppearanceController> appearanceControllerProvider(
    [](state::Ref& ref) {
      return std::make_unique<AppearanceController>(ref, ref.watch(appearancePreferencesProvider));
    },
    state::Lifetime::keepAlive);

// While the appearance is still loading there is no value to pass, and languageFor gets a null
// state along with the system's preferred locales.
const state::Provider<std::string> appLanguageCodeProvider([](state::Ref& ref) {
  const auto& value = ref.watch(appearanceControllerProvider);
  return std::string(languageCode(languageFor(value.valueOrNull(), systemPreferredLocales())));
});

}  // namespace corvanta::appearance
