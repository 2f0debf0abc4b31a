/*
 * Translates between the appearance controller's state and the design kit's choice type, in both
 * directions. Reads convert the controller's current value on each call. Setters start the
 * controller's asynchronous change and return without waiting for it, while a listener on the
 * provider turns the controller's changes into this source's change signal.
 */
#include "app/presentation/controller_appearance.h"

#include "app/appearance/appearance_controller.h"
#include "app/appearance/system_locales.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"

namespace corvanta::app {
namespace {

widgets::ThemeMode toWidgetMode(appearance::ThemeMode mode) {
  switch (mode) {
    case appearance::ThemeMode::light:
      return widgets::ThemeMode::light;
    case appearance::ThemeMode::dark:
      return widgets::ThemeMode::dark;
    case appearance::ThemeMode::system:
      // Leaves the switch for the shared return below, so a value outside the enumerators also
      // becomes system.
      break;
  }
  return widgets::ThemeMode::system;
}

appearance::ThemeMode toStoredMode(widgets::ThemeMode mode) {
  switch (mode) {
    case widgets::ThemeMode::light:
      return appearance::ThemeMode::light;
    case widgets::ThemeMode::dark:
      return appearance::ThemeMode::dark;
    case widgets::ThemeMode::system:
      break;
  }
  return appearance::ThemeMode::system;
}

// A failed store write puts the old value back and is reported by the controller itself.
async::Task<void> ignoringStoreFailure(async::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

}  // namespace

widgets::AppearanceChoice toChoice(const appearance::AppearanceState& state) {
  widgets::AppearanceChoice choice;
  // Without a stored locale the code stays unset, which languageFor takes as no language chosen.
  if (state.locale) choice.localeCode = state.locale->languageCode;
  choice.themeMode = toWidgetMode(state.themeMode);
  choice.highContrast = state.highContrast;
  choice.pureBlack = state.pureBlack;
  return choice;
}

std::string languageCodeFor(const appearance::AppearanceState& state) {
  // The system's locales are read anew on each call, so the result can differ between calls for
  // the same state.
  return std::string(appearance::languageCode(appearance::languageFor(&state, appearance::systemPreferredLocales())));
}

struct ControllerAppearance::Impl {
  explicit Impl(state::ProviderContainer& c) : container(c) {}
  appearance::AppearanceController& controller() {
    return container.controller(appearance::appearanceControllerProvider);
  }
  void run(async::Task<void> task) { async::spawn(scope, ignoringStoreFailure(std::move(task))); }

  state::ProviderContainer& container;
  state::Subscription subscription;
  // Declared last and so destroyed first, while the subscription and the container reference still
  // exist.
  async::TaskScope scope;
};

ControllerAppearance::ControllerAppearance(state::ProviderContainer& container)
    : impl_(std::make_unique<Impl>(container)) {
  // The callback captures a bare this, so the subscription lives in Impl and ends with this
  // object. The container is held by reference and must outlive it.
  impl_->subscription =
      container.listen(appearance::appearanceControllerProvider, [this](const auto&) { signalChanged().emit(); });
}

ControllerAppearance::~ControllerAppearance() = default;

std::optional<widgets::AppearanceChoice> ControllerAppearance::current() const {
  const auto* value = impl_->container.read(appearance::appearanceControllerProvider).valueOrNull();
  // The root view uses its start-up appearance for as long as this is empty.
  if (!value) return std::nullopt;
  return toChoice(*value);
}

std::string ControllerAppearance::languageFor(const std::optional<widgets::AppearanceChoice>& choice) const {
  // Only the locale is carried over, as the language does not depend on the theme fields here. A
  // choice with "fa" is resolved from that parsed locale, an absent choice from a state without
  // one.
  appearance::AppearanceState state;
  if (choice && choice->localeCode) state.locale = appearance::Locale::parse(*choice->localeCode);
  return languageCodeFor(state);
}

void ControllerAppearance::setLocale(std::optional<std::string> code) {
  // Stays empty when no code is given, which hands the controller an unset locale.
  std::optional<appearance::Locale> locale;
  if (code) locale = appearance::Locale::parse(*code);
  impl_->run(impl_->controller().setLocale(locale));
}

void ControllerAppearance::setThemeMode(widgets::ThemeMode mode) {
  impl_->run(impl_->controller().setThemeMode(toStoredMode(mode)));
}

void ControllerAppearance::setHighContrast(bool on) { impl_->run(impl_->controller().setHighContrast(on)); }

void ControllerAppearance::setPureBlack(bool on) { impl_->run(impl_->controller().setPureBlack(on)); }

}  // namespace corvanta::app
