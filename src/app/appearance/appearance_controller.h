#pragma once

// The appearance that screens watch and change. Built from the stored choices of whoever is signed in
// (the global ones before sign-in); a command publishes the new state at once and stores it.
//
//   const auto& value = container.read(appearanceControllerProvider);   // AsyncValue<AppearanceState>
//   co_await container.controller(appearanceControllerProvider).setThemeMode(ThemeMode::dark);

#include <memory>
#include <optional>
#include <string>

#include "app/appearance/appearance_preferences.h"
#include "app/appearance/domain/appearance_state.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

namespace corvanta::appearance {

// Reads a whole appearance; never fails: any error gives the default state.
async::Task<AppearanceState> readAppearance(std::shared_ptr<AppearancePreferences> preferences);

// The appearance before any provider exists: that of the user whose session is stored (a failed read
// counts as none), else the global one. Null arguments take the process-wide store and the default
// session store.
async::Task<AppearanceState> readStartupAppearance(std::shared_ptr<storage::Preferences> preferences = nullptr,
                                                   storage::UserIdResolver storedSessionUser = {});

class AppearanceController : public state::Controller<state::AsyncValue<AppearanceState>> {
 public:
  AppearanceController(state::Ref& ref, std::shared_ptr<AppearancePreferences> preferences);
  ~AppearanceController() override { *alive_ = false; }

  // Nothing: follow the system's languages. With `sync`, the language also goes to the account.
  async::Task<void> setLocale(std::optional<Locale> locale, bool sync = true);
  async::Task<void> setThemeMode(ThemeMode mode);
  async::Task<void> setHighContrast(bool on);
  async::Task<void> setPureBlack(bool on);

 private:
  static async::Task<void> load(AppearanceController* self);
  // Publishes `change` at once; puts the old state back when `write` fails, and rethrows.
  async::Task<void> apply(AppearanceChange change, async::Task<void> write);
  AppearanceState current() const;

  state::Ref& ref_;
  std::shared_ptr<AppearancePreferences> preferences_;
  bool changedBeforeLoad_ = false;
  // Commands run in their callers' tasks and may outlive the controller (invalidated meanwhile).
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;
};

// A SharedAppearancePreferences for the signed-in user, kept for the process.
extern const state::Provider<std::shared_ptr<AppearancePreferences>> appearancePreferencesProvider;
extern const state::ControllerProvider<AppearanceController> appearanceControllerProvider;
// The code of the language in effect ("fa"), following the appearance.
extern const state::Provider<std::string> appLanguageCodeProvider;

}  // namespace corvanta::appearance
