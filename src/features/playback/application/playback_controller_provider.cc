// The application's playback controller: the process-wide audio handler, the user's playback
// preferences and resume positions, the account's settings and the network status.

#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/async_value.h"
#include "features/playback/application/account_settings_sink.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/data/system_media_session.h"

namespace corvanta::playback {

namespace {

async::Task<void> pushToAccount(std::shared_ptr<AccountSettingsSink> sink, AccountSettingsChange change) {
  co_await sink->push(change);
}

class ContainerPlaybackResetter final : public authentication::PlaybackResetter {
 public:
  explicit ContainerPlaybackResetter(state::ProviderContainer& container) : container_(container) {}
  async::Task<void> reset() override { return container_.controller(playbackControllerProvider).reset(true); }

 private:
  state::ProviderContainer& container_;
};

}  // namespace

std::shared_ptr<authentication::PlaybackResetter> playbackResetterFor(state::ProviderContainer& container) {
  return std::make_shared<ContainerPlaybackResetter>(container);
}

const state::ControllerProvider<PlaybackController> playbackControllerProvider([](state::Ref& ref) {
  PlaybackControllerServices services;
  services.handler = []() -> CorvantaAudioHandler* {
    return audioHandlerReady() ? dynamic_cast<CorvantaAudioHandler*>(audioHandler()) : nullptr;
  };
  services.preferences = ref.watch(playbackPreferencesProvider);
  // The resume positions and the skip-duplicates preference live as long as the process.
  auto* positions = &ref.controller(resumePositionsControllerProvider);
  services.positionFor = [positions](const std::string& id) { return positions->positionFor(id); };
  services.rememberPosition = [positions](const library::MediaItem& item, std::chrono::microseconds at) {
    positions->remember(item, at);
  };
  services.forgetPosition = [positions](const std::string& id) { positions->forget(id); };
  auto sink = ref.read(accountSettingsSinkProvider);
  services.pushAccount = [sink](std::optional<bool> shuffle, std::optional<PlaybackRepeatMode> repeat) {
    AccountSettingsChange change;
    change.shuffle = shuffle;
    if (repeat) change.repeatMode = std::string(playbackRepeatModeName(*repeat));
    return pushToAccount(sink, change);
  };
  auto& skip = ref.controller(skipDuplicatesControllerProvider);
  services.skipDuplicates = skip.current();

  auto controller = std::make_unique<PlaybackController>(std::move(services));
  PlaybackController* self = controller.get();
  ref.listen(skipDuplicatesControllerProvider, [self](const state::AsyncValue<bool>& value) {
    const bool* on = value.valueOrNull();
    self->setSkipDuplicates(on && *on);
  });
  ref.listen(network::networkStatusControllerProvider, [self](const network::NetworkStatus& status) {
    self->setNetworkOnline(status != network::NetworkStatus::offline);
  });
  return controller;
});

}  // namespace corvanta::playback
