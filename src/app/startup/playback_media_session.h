#pragma once

// The application's media session: the one audio handler of the process, playing through libmpv,
// the offline media cache's stream proxy and the registry's stored session and access tokens, with
// the playback trace, the artwork cache, the service's prefetch switch and the download gate.

#include <functional>
#include <memory>
#include <string>

#include "app/startup/media_startup.h"
#include "core/state/provider.h"

namespace corvanta::playback {
class CorvantaAudioHandler;
class Player;
}  // namespace corvanta::playback

namespace corvanta::app {

class PlaybackMediaSessionStarter final : public MediaSessionStarter {
 public:
  // Makes the player the handler plays through; throws when there is none. Default: a libmpv
  // player of the installed player library with its default outputs.
  using PlayerFactory = std::function<std::shared_ptr<playback::Player>()>;

  explicit PlaybackMediaSessionStarter(PlayerFactory makePlayer = {});
  ~PlaybackMediaSessionStarter() override;

  void applyControlLabels(const l10n::AppLocalizations& catalogue) override;
  // Creates the player and the handler and starts the media-session service with it. Throws, with
  // nothing started, when no player can be made.
  async::Task<void> start(std::string channelName, state::ProviderContainer& container) override;

  // The audio handler start() created; null before. The media bridge binds to it.
  playback::CorvantaAudioHandler* handler() const { return handler_.lock().get(); }

 private:
  PlayerFactory makePlayer_;
  std::weak_ptr<playback::CorvantaAudioHandler> handler_;  // the media-session service owns it
  state::Subscription prefetchSwitch_;
};

}  // namespace corvanta::app
