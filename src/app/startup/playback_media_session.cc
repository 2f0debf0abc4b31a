/*
 * Assembles the audio handler from a player and services read out of the provider registry, then
 * hands it to the system media session. Small adapters in between turn the handler's textual trace
 * events into typed diagnostics and serve its cover art through the artwork cache. `start()` makes
 * the player first, fills the dependencies, lets the audio service create the handler through a
 * callback, and finally ties the prefetch flag to the remote configuration. The registry is kept
 * by reference in the artwork adapter, so it must outlive the handler.
 */
#include "app/startup/playback_media_session.h"

#include <stdexcept>

#include "core/artwork/artwork_cache.h"
#include "core/config/remote_config_controller.h"
#include "core/diagnostics/playback_diagnostics.h"
#include "core/network/network_providers.h"
#include "core/network/transport_diagnostics.h"
#include "features/authentication/data/session_store.h"
#include "features/offline_library/data/offline_library_sink.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/data/download_settings_gates.h"
#include "features/playback/data/mpv_player.h"
#include "features/playback/data/playback_control_labels.h"
#include "features/playback/data/proxy_media_source.h"
#include "features/playback/data/system_media_session.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations.h"

namespace corvanta::app {
namespace {

using diagnostics::PlaybackEvent;
using diagnostics::PlaybackFault;
using diagnostics::PlaybackSource;

// Finds the enum value whose name equals `name` by trying the listed values in turn. A value left
// out of the list is treated as unknown, so a new enumerator must also be added at the call below
// that lists its type.
template <typename E, typename NameOf>
std::optional<E> named(const std::string& name, std::initializer_list<E> values, NameOf nameOf) {
  for (E value : values) {
    if (nameOf(value) == name) return value;
  }
  return std::nullopt;
}

// The handler's trace steps go to the process-wide playback trace; its transport failures to the
// transport log.
class DiagnosticsPlaybackTrace final : public playback::PlaybackTrace {
 public:
  void record(const playback::PlaybackTraceEvent& e) override {
    auto event = named<PlaybackEvent>(
        e.event,
        {PlaybackEvent::selected, PlaybackEvent::opened, PlaybackEvent::progress, PlaybackEvent::retry,
         PlaybackEvent::paused, PlaybackEvent::stopped, PlaybackEvent::completed, PlaybackEvent::failed,
         PlaybackEvent::response, PlaybackEvent::interrupted, PlaybackEvent::stalled},
        diagnostics::playbackEventName);
    // An unknown event name drops the whole entry, whereas an unknown fault or source name further
    // down only leaves that one field empty.
    if (!event) return;
    diagnostics::PlaybackEventFields fields;
    // Assigned only when present, so an event without an attempt keeps the default of
    // `PlaybackEventFields`.
    if (e.attempt) fields.attempt = *e.attempt;
    fields.bufferedMs = e.bufferedMs;
    if (e.fault) {
      fields.fault = named<PlaybackFault>(
          *e.fault,
          {PlaybackFault::decoder, PlaybackFault::output, PlaybackFault::timeout, PlaybackFault::tls,
           PlaybackFault::network, PlaybackFault::player, PlaybackFault::other, PlaybackFault::gone,
           PlaybackFault::unauthorized, PlaybackFault::throttled, PlaybackFault::storage},
          diagnostics::playbackFaultName);
    }
    fields.positionMs = e.positionMs;
    if (e.source) {
      fields.source = named<PlaybackSource>(
          *e.source, {PlaybackSource::local, PlaybackSource::transfer, PlaybackSource::remote},
          diagnostics::playbackSourceName);
    }
    fields.video = e.video;
    diagnostics::playbackDiagnostics().record(*event, fields);
  }

  void transportFailure(const std::string& operation, const std::string& detail) override {
    // Any operation other than "open" or "transfer" is counted as a player failure.
    network::TransportOperation op = network::TransportOperation::player;
    if (operation == "open") op = network::TransportOperation::open;
    if (operation == "transfer") op = network::TransportOperation::transfer;
    // The log takes an exception pointer, so the detail text is wrapped in an exception that is
    // never thrown here.
    network::TransportDiagnostics::instance().failure(op, std::make_exception_ptr(std::runtime_error(detail)));
  }
};

async::Task<std::string> givenToken(std::string token) { co_return token; }

// Cover art for the system media item, from the registry's artwork cache (looked up at each load:
// the cache is rebuilt when the HTTP client changes).
class CachedMediaArtwork final : public playback::MediaArtworkSource {
 public:
  // Only a reference to the container is stored, because `load()` needs it again on each call.
  CachedMediaArtwork(state::ProviderContainer& container, std::string serviceBaseUrl)
      : container_(container), serviceBaseUrl_(std::move(serviceBaseUrl)) {}

  async::Task<std::optional<std::string>> load(std::string userId, std::string accessToken,
                                               std::string mediaId) override {
    auto cache = container_.read(artwork::artworkCacheProvider);
    const artwork::ArtworkRequest request = artwork::mediaArtworkRequest(serviceBaseUrl_, mediaId);
    // This source answers with the token given to `load()` however often the cache asks; it does
    // not renew it. The lambda holds its own copy of the string.
    network::AccessTokenSource token = [accessToken] { return givenToken(accessToken); };
    co_return co_await cache->load(request.key, token, request.url, userId);
  }

 private:
  state::ProviderContainer& container_;
  std::string serviceBaseUrl_;
};

// Turns a null player into an exception, so `start()` can use the factory's result without a
// check. The fallback text covers a failure that left no message.
std::shared_ptr<playback::Player> defaultPlayer() {
  std::string error;
  std::shared_ptr<playback::Player> player = playback::createDefaultPlayer(&error);
  if (!player) throw std::runtime_error(error.empty() ? "The media player could not be created" : error);
  return player;
}

}  // namespace

// An empty factory, which is also the default argument, is replaced here, so `start()` can call
// `makePlayer_` unconditionally.
PlaybackMediaSessionStarter::PlaybackMediaSessionStarter(PlayerFactory makePlayer)
    : makePlayer_(makePlayer ? std::move(makePlayer) : PlayerFactory(defaultPlayer)) {}

PlaybackMediaSessionStarter::~PlaybackMediaSessionStarter() = default;

// `startMedia` calls this before `start()`, so the translated labels are handed over before the
// handler exists.
void PlaybackMediaSessionStarter::applyControlLabels(const l10n::AppLocalizations& c) {
  playback::PlaybackControlLabels labels;
  labels.play = c.playPlayback();
  labels.pause = c.pausePlayback();
  labels.next = c.nextTrack();
  labels.previous = c.previousTrack();
  labels.addFavourite = c.addToFavorites();
  labels.removeFavourite = c.removeFromFavorites();
  labels.favourites = c.favorites();
  labels.recentlyPlayed = c.recentlyPlayed();
  labels.downloads = c.downloads();
  labels.playlists = c.collectionPlaylists();
  playback::applyPlaybackControlLabels(std::move(labels));
}

async::Task<void> PlaybackMediaSessionStarter::start(std::string channelName, state::ProviderContainer& container) {
  // Comes before anything else because it may throw: at this point no handler exists and the audio
  // service has not been initialised.
  std::shared_ptr<playback::Player> player = makePlayer_();

  playback::CorvantaAudioHandler::Dependencies deps;
  deps.player = player;
  deps.store = container.read(authentication::sessionStoreProvider);
  deps.tokens = container.read(telegram_sources::accessTokenResolverProvider);
  deps.media = std::make_shared<playback::ProxyPlaybackMediaSource>(
      container.read(offline_media::offlineMediaCacheProvider));
  deps.serviceBaseUrl = container.read(network::serviceBaseUrlProvider);
  deps.trace = std::make_shared<DiagnosticsPlaybackTrace>();
  // Uses `deps.serviceBaseUrl`, so it has to stay below the line that fills it.
  deps.artwork = std::make_shared<CachedMediaArtwork>(container, deps.serviceBaseUrl);
  auto settings = container.read(playback::downloadSettingsProvider);
  auto connectivity = container.read(network::connectivitySourceProvider);
  // The gate is evaluated at each call instead of once here, so a later change of the setting or
  // the connection can count. Both are captured by value because the lambda outlives this
  // coroutine's locals.
  deps.downloadsAllowed = [settings, connectivity] { return playback::downloadsAllowedOn(settings, connectivity); };
  deps.offlineLibrary = offline_library::makeOfflineLibrarySink();

  std::shared_ptr<playback::CorvantaAudioHandler> handler;
  // The callback captures locals by reference and must have run by the time this call returns,
  // since `handler` is read straight afterwards. It can build only one handler, as `deps` is moved
  // into it.
  playback::initializeAudioService(channelName, [&](playback::SystemMediaSession& session) {
    handler = std::make_shared<playback::CorvantaAudioHandler>(session, std::move(deps));
    return handler;
  });
  // The member is a weak pointer, so once the local `handler` goes out of scope this class does
  // not keep the handler alive.
  handler_ = handler;

  // Prefetching the next item follows the service's client configuration.
  std::weak_ptr<playback::CorvantaAudioHandler> weak = handler;
  // Storing the subscription in the member keeps it beyond the end of `start()`. The listener
  // holds the handler weakly, so the subscription does not prolong the handler's life.
  prefetchSwitch_ = container.listen(
      config::remoteConfigControllerProvider,
      [weak](const config::RemoteConfig& remote) {
        // The flag is inverted: prefetching is on unless the configuration disables it. Updates
        // that arrive after the handler is gone are ignored.
        if (auto h = weak.lock()) h->prefetchEnabled = !remote.isDisabled(config::RemoteFeature::prefetch);
      },
      true);
  co_return;
}

}  // namespace corvanta::app
