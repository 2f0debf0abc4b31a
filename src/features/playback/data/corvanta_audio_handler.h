#pragma once

// The one audio handler of the process. It plays the queue the playback controller hands it: each
// item from its complete cached file, through the loopback stream proxy while the audio is cached,
// or passed through (video, or audio while the cache is bypassed after a storage failure). It
// watches the item for stalls, recovers with growing delays, waits out throttling, refreshes the
// session once per item after a refusal, and publishes what it does to the system media session.
//
// Every asynchronous step carries the play generation it started under and ends quietly once a
// newer command took over; transfer callbacks carry the transfer generation of their open. Opens
// run one after another.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/async/clock.h"
#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/library/domain/media_item.h"
#include "features/playback/data/audio_handler_ports.h"
#include "features/playback/data/playback_stall.h"
#include "features/playback/data/player_port.h"
#include "features/playback/data/player_stream.h"
#include "features/playback/data/system_media_session.h"
#include "features/playback/domain/playback_state.h"

namespace corvanta::authentication {
class SessionStore;
}
namespace corvanta::telegram_sources {
class AccessTokenResolver;
}

namespace corvanta::playback {

// An item the handler started, and why: "explicit" (a command) or "automatic" (the track end).
struct PlaybackStart {
  library::MediaItem item;
  std::string trigger;
};

// A player command that the player refused.
class PlayerCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CorvantaAudioHandler final : public AudioServiceHandler {
 public:
  struct Dependencies {
    std::shared_ptr<Player> player;                                    // required
    std::shared_ptr<authentication::SessionStore> store;               // required: whose media
    std::shared_ptr<telegram_sources::AccessTokenResolver> tokens;     // required
    std::shared_ptr<PlaybackMediaSource> media;                        // required: cache and proxy
    std::string serviceBaseUrl;                                        // ends in "/api/v1"
    std::shared_ptr<SystemAudioFocus> focus{};                         // default: the desktop's
    std::shared_ptr<OfflineLibrarySink> offlineLibrary{};              // may be null
    std::shared_ptr<MediaArtworkSource> artwork{};                     // may be null
    std::shared_ptr<PlaybackTrace> trace{};                            // default: silent
    // Whether downloads are allowed now (the Wi-Fi-only setting against the link); an error counts
    // as not allowed. Empty: always allowed.
    std::function<async::Task<bool>()> downloadsAllowed{};
    PlaybackRecoveryPolicy recovery{};
    std::chrono::milliseconds progressTimeout{45000};
  };

  CorvantaAudioHandler(SystemMediaSession& session, Dependencies deps);
  ~CorvantaAudioHandler() override;
  CorvantaAudioHandler(const CorvantaAudioHandler&) = delete;
  CorvantaAudioHandler& operator=(const CorvantaAudioHandler&) = delete;

  // ---- queue ----
  // Installs the queue and opens `selected` (index 0 when the list lacks it) at `resumeAt`; ends
  // when that open has finished or failed. Throws MixedPlaybackQueueException before anything
  // changes, and OfflineMediaUnavailableException when an offline-only list has nothing cached.
  async::Task<void> openQueue(std::vector<library::MediaItem> items, library::MediaItem selected, bool offlineOnly,
                              std::optional<std::chrono::microseconds> resumeAt = std::nullopt);
  // Installs a queue and index without opening anything (edits that keep the current item playing).
  void replaceQueue(std::vector<library::MediaItem> items, int index);
  // Appends the items not yet queued (each id once). Throws MixedPlaybackQueueException.
  void appendToQueue(const std::vector<library::MediaItem>& items);
  // Restarts the recovery of a stalled item (the network came back).
  async::Task<void> resumeAfterReconnect();

  // ---- transport ----
  async::Task<void> play();
  async::Task<void> pause();
  async::Task<void> stop();
  async::Task<void> seek(std::chrono::microseconds position);
  async::Task<void> skipToNext();
  async::Task<void> skipToPrevious();

  // ---- what the controller and the shell read and write ----
  MediaKitPlayer& player() { return player_; }
  const std::vector<library::MediaItem>& queue() const { return queue_; }
  int queueIndex() const { return queueIndex_; }
  std::optional<library::MediaItem> currentItem() const;
  bool wantsPlay() const { return wantsPlay_; }
  bool failed() const { return failed_; }
  bool buffering() const { return buffering_; }
  bool playerPlaying() const { return playerPlaying_; }
  bool offlineOnly() const { return offlineOnly_; }
  bool bypassCache() const { return bypassCache_; }
  bool opening() const { return openingGeneration_.has_value(); }
  std::optional<async::WallTime> throttledUntil() const { return throttledUntil_; }
  std::int64_t seekRevision() const { return seekRevision_; }
  // What the publication rules read of the handler now (also the media bridge's next/previous).
  HandlerReading reading() const;
  std::uint64_t playGeneration() const { return playGeneration_; }
  const PlaybackStall& stall() const { return stall_; }
  const std::optional<SystemMediaItem>& publishedItem() const { return publisher_.publishedItem(); }

  PlaybackRepeatMode repeatMode = PlaybackRepeatMode::off;
  bool sleepAfterCurrent = false;
  bool online = true;
  bool prefetchEnabled = true;
  // The shell's favourite and shuffle readings for the system controls; empty without a binding.
  std::function<ControlsReading()> controlsBinding;
  // Told of every give-up (the crash reporter).
  std::function<void(std::exception_ptr)> failureReporter;

  // Signalled after an open handed an item to the player, when the handler moves to another item
  // by itself (the track end, its own next and previous: the item is current before it plays, and
  // stays current when it fails), after the track end paused for sleep-after-item, and after stop;
  // delivered on a later main-loop turn.
  Broadcast<std::monostate> events;
  // Every selection that has an item, at once.
  Broadcast<PlaybackStart> playbackStarts;
  // Give-ups, throttles and refused focus, at once.
  Broadcast<PlaybackFailure> failures;

  void notifySystem() override;

 private:
  bool stillCurrent(std::uint64_t g) const { return g == playGeneration_ && wantsPlay_ && !failed_; }
  void beginOpen(std::optional<library::MediaItem> selected, const std::string& trigger);
  async::Task<void> openSelected(std::optional<std::chrono::microseconds> resumeAt);
  async::Task<void> openCurrent(std::optional<std::chrono::microseconds> resumeAt);
  async::Task<void> openCurrentWhenActive(std::uint64_t g, std::optional<std::chrono::microseconds> resumeAt);
  async::Task<void> prefetchNext(std::string userId, std::string accessToken);
  async::Task<void> afterCachedOpen(std::string userId, library::MediaItem item);
  async::Task<bool> downloadsAllowedNow();
  async::Task<void> rememberIfKept(std::string userId, library::MediaItem item);
  async::Task<std::vector<library::MediaItem>> downloadedItems(std::string userId,
                                                              std::vector<library::MediaItem> items);
  async::Task<void> publishArtwork(std::string userId, std::string accessToken, library::MediaItem item);
  std::string contentUrl(const std::string& mediaId) const;

  async::Task<bool> activateAudioSessionFor(std::uint64_t g);
  async::Task<bool> activateAudioSession();
  async::Task<void> deactivateAudioSession();
  void cancelOpenForPause();
  async::Task<void> cancelTransfers();

  void watchProgress();
  void onProgressTimer();
  void cancelWatchdog() { progressTimer_.reset(); }
  void scheduleRecovery();
  async::Task<void> recoverCurrent(std::uint64_t g);
  void cancelRecovery() { recoveryTimer_.reset(); }
  // `token`: the access token the transfer was sent with.
  void onTransferFailedLater(library::MediaItem item, std::exception_ptr error, std::uint64_t t, std::string token);
  async::Task<void> onTransferFailed(library::MediaItem item, std::exception_ptr error, std::uint64_t t,
                                     std::string token);
  void onTransferDone(library::MediaItem item, std::string userId, std::uint64_t t);
  async::Task<void> finishFailedPlayback(std::optional<PlaybackFailureKind> kind);

  void onPlayerPosition(std::chrono::microseconds p);
  void onPlayerCompleted(bool completed);
  void followPlayerPlaying();
  // The facts of `item` to publish, with the length its file gave when the player read one.
  MediaItemFacts publishedFacts(const library::MediaItem& item) const;
  // A duration the player read: the published item takes the file's own length (lengthToShow).
  void followFileLength(std::chrono::microseconds read);
  void onPlayerError(const std::string& text);
  void onInterruption();
  bool jumped(std::chrono::microseconds p) const;
  bool isNaturalEnd() const;
  bool endedBecauseTheTransferDied() const;

  void signalEvents();
  void publishMediaItem(std::optional<SystemMediaItem> item);
  void publishQueue();
  void record(PlaybackTraceEvent event);
  // Runs a handler command in the background; its error only reaches the trace.
  void runDetached(async::Task<void> task);

  SystemMediaSession& session_;
  AndroidPlaybackWidget panel_;
  SystemMediaPublisher publisher_;
  MediaKitPlayer player_;
  Dependencies deps_;

  std::vector<library::MediaItem> queue_;
  int queueIndex_ = -1;
  bool offlineOnly_ = false;
  bool wantsPlay_ = false;
  bool failed_ = false;
  bool buffering_ = false;
  bool playerPlaying_ = false;
  std::chrono::microseconds playerDuration_{0};
  // The length an item's file gave in place of the one the item states, by media id.
  struct FileLength {
    std::string mediaId;
    std::chrono::seconds length;
  };
  std::optional<FileLength> fileLength_;
  bool nextPrefetched_ = false;  // the next item's prefetch was started for this selection
  std::uint64_t playGeneration_ = 0;
  std::uint64_t transferGeneration_ = 0;
  std::optional<std::uint64_t> openingGeneration_;
  std::optional<async::WallTime> throttledUntil_;
  bool bypassCache_ = false;
  std::set<std::string> pausedTransfers_;
  bool reopenOnPlay_ = false;
  std::optional<std::string> deadTransferId_;
  std::optional<std::string> unauthorizedRetriedFor_;
  // Media the service said are gone, by user and media id: the prefetch does not ask for them again.
  // An open of the item asks anew.
  std::set<std::pair<std::string, std::string>> goneMedia_;
  PlaybackStall stall_;
  std::unique_ptr<async::Timer> recoveryTimer_;
  std::unique_ptr<async::Timer> progressTimer_;
  async::MonotonicTime lastProgressAt_;
  std::chrono::microseconds lastPosition_{0};
  std::chrono::microseconds lastLoggedPosition_{0};
  async::MonotonicTime notifiedAt_{};
  std::chrono::microseconds notifiedPosition_{0};
  std::int64_t seekRevision_ = 0;

  std::vector<Subscription> subscriptions_;
  // Callbacks that can outlive the handler check this first.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  async::SerialChain openChain_;
  async::TaskScope scope_;
};

}  // namespace corvanta::playback
