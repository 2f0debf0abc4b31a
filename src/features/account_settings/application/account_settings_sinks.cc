/*
 * Gives playback a sink object and appearance a function through which their changes reach
 * AccountSettingsController::push().
 */
#include "features/account_settings/application/account_settings_sinks.h"

#include "features/account_settings/application/account_settings_controller.h"

namespace corvanta::account_settings {

namespace {

class ControllerSink final : public playback::AccountSettingsSink {
 public:
  explicit ControllerSink(state::ProviderContainer& container) : container_(container) {}

  async::Task<void> push(playback::AccountSettingsChange change) override {
    AccountSettingsPush forward;
    forward.skipDuplicates = change.skipDuplicates;
    // Playback has one optional where the push has two. Unset leaves the key out, 90 travels as
    // 90, and 0 becomes an inner 0, which travels as null.
    if (change.minimumDurationSeconds) {
      forward.minimumDurationSeconds = std::optional<std::int64_t>(*change.minimumDurationSeconds);
    }
    forward.downloadsWifiOnly = change.downloadsWifiOnly;
    forward.shuffle = change.shuffle;
    forward.repeatMode = change.repeatMode;
    // Looked up at each push, since an invalidation may have replaced the controller.
    return container_.controller(accountSettingsControllerProvider).push(std::move(forward));
  }

 private:
  state::ProviderContainer& container_;
};

async::Task<void> pushLocale(state::ProviderContainer* container, std::optional<std::string> languageCode) {
  AccountSettingsPush change;
  // This fills the outer optional even without a language code, so "no language" is sent as null
  // and not left out.
  change.locale = std::move(languageCode);
  auto pushing = container->controller(accountSettingsControllerProvider).push(std::move(change));
  co_await std::move(pushing);
}

}  // namespace

std::shared_ptr<playback::AccountSettingsSink> accountSettingsSinkFor(state::ProviderContainer& container) {
  return std::make_shared<ControllerSink>(container);
}

appearance::AccountLocalePush accountLocalePushFor(state::ProviderContainer& container) {
  state::ProviderContainer* target = &container;
  // Only a pointer is captured, so the container must outlive the returned function.
  return [target](std::optional<std::string> languageCode) { return pushLocale(target, std::move(languageCode)); };
}

}  // namespace corvanta::account_settings
