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

// Sign-in and sign-out reset playback while nothing may watch its controller (the signed-out screen,
// a shell already gone): held for the whole reset, the controller cannot be disposed under it on the
// next turn with its queue save still running.
async::Task<void> resetHeld(state::ProviderContainer* container) {
  state::Subscription held = container->listen(playbackControllerProvider, [](const PlaybackState&) {});
  co_await container->controller(playbackControllerProvider).reset(true);
}

class ContainerPlaybackResetter final : public authentication::PlaybackResetter {
 public:
  explicit ContainerPlaybackResetter(state::ProviderContainer& container) : container_(container) {}
  async::Task<void> reset() override { return resetHeld(&container_); }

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
  services.handlerStarted = [] { return audioServiceStarted(); };
  services.preferences = ref.watch(playbackPreferencesProvider);
  // The resume positions are looked up at each use: the end of a session invalidates them.
  auto* container = &ref.container();
  services.positionFor = [container](const std::string& id) {
    return container->controller(resumePositionsControllerProvider).positionFor(id);
  };
  services.rememberPosition = [container](const library::MediaItem& item, std::chrono::microseconds at) {
    container->controller(resumePositionsControllerProvider).remember(item, at);
  };
  services.forgetPosition = [container](const std::string& id) {
    container->controller(resumePositionsControllerProvider).forget(id);
  };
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
  // The filters follow both preferences from the start; a value still loading counts as off.
  struct Filters {
    EqualiserPreset preset = EqualiserPreset::off;
    bool loudness = false;
  };
  auto filters = std::make_shared<Filters>();
  filters->preset = ref.controller(equaliserControllerProvider).current().value_or(EqualiserPreset::off);
  filters->loudness = ref.controller(loudnessNormalizationControllerProvider).current().value_or(false);
  self->setAudioFilters(filters->preset, filters->loudness);
  ref.listen(equaliserControllerProvider, [self, filters](const state::AsyncValue<EqualiserPreset>& value) {
    const EqualiserPreset* preset = value.valueOrNull();
    filters->preset = preset ? *preset : EqualiserPreset::off;
    self->setAudioFilters(filters->preset, filters->loudness);
  });
  ref.listen(loudnessNormalizationControllerProvider, [self, filters](const state::AsyncValue<bool>& value) {
    const bool* on = value.valueOrNull();
    filters->loudness = on && *on;
    self->setAudioFilters(filters->preset, filters->loudness);
  });
  ref.listen(network::networkStatusControllerProvider, [self](const network::NetworkStatus& status) {
    self->setNetworkOnline(status != network::NetworkStatus::offline);
  });
  return controller;
});

}  // namespace corvanta::playback
