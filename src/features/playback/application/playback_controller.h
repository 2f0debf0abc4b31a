#pragma once

// The one place where the user's playback commands become queue changes. It keeps one play queue
// per media kind (the active one, which the audio handler plays, and a saved one of the other
// kind), turns what the handler and its player report into PlaybackState, saves the queues for
// the next start, runs the sleep timer, and keeps the undo of a replaced queue for the undo snack
// bar and the hand-off screens.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/async/waiter_list.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/authentication/application/auth_controller.h"
#include "features/library/domain/media_item.h"
#include "features/playback/data/player_stream.h"
#include "features/playback/domain/equaliser_preset.h"
#include "features/playback/domain/playback_state.h"

namespace corvanta::playback {

class CorvantaAudioHandler;
class PlaybackPreferences;
class Player;
class VideoController;

// One "playback_started" report: how an attempt to start an item ended.
struct PlaybackStartedEvent {
  std::string outcome;  // started, failed, cancelled, timeout
  std::string trigger;  // explicit, automatic
  std::string kind;     // audio, video
  int queue = 0;
  std::optional<std::int64_t> ttfsMs;
};

// What the controller uses of its neighbours; the provider wires the application's own.
struct PlaybackControllerServices {
  // The audio handler, null until the media session started it.
  std::function<CorvantaAudioHandler*()> handler;
  // Ends once a start of the media session that is on its way has ended (at once when none is):
  // a command that needs the handler and finds none waits for it. May be empty.
  std::function<async::Task<void>()> handlerStarted;
  std::shared_ptr<PlaybackPreferences> preferences;  // required
  // Resume positions of long items.
  std::function<std::optional<std::chrono::milliseconds>(const std::string& mediaId)> positionFor;
  std::function<void(const library::MediaItem& item, std::chrono::microseconds position)> rememberPosition;
  std::function<void(const std::string& mediaId)> forgetPosition;
  // The account's copy of shuffle and repeat; only the given one travels.
  std::function<async::Task<void>(std::optional<bool> shuffle, std::optional<PlaybackRepeatMode> repeat)> pushAccount;
  // Product events: the analytics consent's generation and the report itself.
  std::function<std::uint64_t()> telemetryGeneration;
  std::function<void(const PlaybackStartedEvent&)> trackPlaybackStarted;
  // The skip-duplicates preference as it stands, none while it loads.
  std::optional<bool> skipDuplicates;
};

// How `play` treats its list.
struct PlayOptions {
  bool offlineOnly = false;
  std::optional<std::string> sourceLabel{};
  std::optional<std::chrono::microseconds> startPosition{};
  bool windowed = false;
};

class PlaybackController final : public state::Controller<PlaybackState>, public authentication::PlaybackResetter {
 public:
  static constexpr std::size_t kUndoLimit = 200;
  static constexpr std::size_t kStoredQueueLimit = 200;

  explicit PlaybackController(PlaybackControllerServices services);
  ~PlaybackController() override;

  // ---- queues and commands ----
  // Throws MixedPlaybackQueueException before anything changes.
  async::Task<void> play(library::MediaItem item, std::vector<library::MediaItem> items, PlayOptions options = {});
  async::Task<void> activateQueue(library::MediaKind kind);
  std::vector<library::MediaItem> queueFor(library::MediaKind kind) const;
  async::Task<void> select(library::MediaItem item);
  async::Task<void> next();
  async::Task<void> previous();
  bool canGoPrevious() const;
  async::Task<void> seek(std::chrono::microseconds position);
  async::Task<void> toggle();
  // The number added, or none when refused (a stale revision, nothing queued).
  async::Task<std::optional<int>> appendToQueue(std::vector<library::MediaItem> items,
                                                std::optional<std::int64_t> expectedRevision = std::nullopt);
  // Adds to the end, or right after the current item; items of the other kind go to its saved
  // queue. The number added.
  async::Task<int> queueAll(std::vector<library::MediaItem> items, bool afterCurrent);
  // Moves or inserts the item right after the current one (of its kind's queue).
  void playNext(const library::MediaItem& item);
  // Keeps the current item and makes `items` the rest of the queue; the number of new upcoming entries.
  int replaceUpcoming(const std::vector<library::MediaItem>& items);
  std::optional<int> removeFromQueue(const std::string& mediaId);
  // Puts an entry back at `position` (after the current one); the undo of a removal.
  void insertIntoQueue(const library::MediaItem& item, int position);
  void reorderQueue(int from, int to);
  void clearUpcoming();
  void updateFavorite(const std::string& mediaId, bool isFavorite);
  // Forgets the item's resume position and, when it is playing, starts it again from the beginning.
  async::Task<void> startOver(library::MediaItem item);
  // Stops playback and clears the queues; `forget` also removes the stored queue (sign-in, sign-out,
  // the player bar's stop), without it the mini player's stop can still restore it.
  async::Task<void> reset(bool forget);
  async::Task<void> retry();
  // PlaybackResetter: sign-in and sign-out stop playback and forget the stored queue.
  async::Task<void> reset() override { return reset(true); }

  // ---- saved queue ----
  async::Task<void> saveNow();
  // Ends once every save asked for so far has reached the preferences.
  async::Task<void> flushSaves();
  // The save the end of the process waits for: saveNow at the player's own position, then every save
  // asked for so far on disk.
  async::Task<void> saveBeforeExit();
  async::Task<void> restoreStoppedQueue();
  void trimQueueHistory();
  // Ends when the restore started at construction has finished (for the shell and tests).
  async::Task<void> restored();

  // ---- sleep timer, speed, modes ----
  void startSleepTimer(std::chrono::milliseconds duration, bool afterCurrentTrack = false);
  void extendSleepTimer();
  void cancelSleepTimer();
  async::Task<void> setSpeed(double speed);
  async::Task<void> cycleRepeat();
  async::Task<void> toggleShuffle();
  void shuffleQueue();

  // ---- undo and hand-off ----
  bool canUndoQueue(std::int64_t revision) const;
  async::Task<bool> undoQueue(std::int64_t revision);
  // Throws std::logic_error("Queue cannot be restored") when the queue of that kind may not be replaced.
  async::Task<void> playContinuation(library::MediaItem item, std::chrono::microseconds position);
  bool canReplaceQueueForHandoff(library::MediaKind kind) const;
  async::Task<bool> undoContinuation(std::int64_t revision, std::optional<library::MediaKind> previousKind);
  std::int64_t commandCount() const { return commandCount_; }
  std::int64_t commandGeneration() const;
  std::int64_t queueRevision() const { return queueRevision_; }
  // The time to first sound of the latest attempt, none when it failed, was cancelled or timed out.
  async::Task<std::optional<std::int64_t>> firstSound();
  // Entries the last play dropped as copies.
  int skippedDuplicates() const { return skippedDuplicates_; }

  // ---- the player ----
  // The player the controller bound, else the audio handler's, else none.
  std::shared_ptr<Player> player() const;
  // The video surface's controller of that player: made at first use, then the same one for as long
  // as the player lives. None without a libmpv player.
  std::shared_ptr<VideoController> videoController() const;

  // ---- what the provider feeds in ----
  void setSkipDuplicates(bool on);
  void setNetworkOnline(bool online);
  // The equaliser and loudness preferences; the chain goes to libmpv's "af" at once.
  void setAudioFilters(EqualiserPreset preset, bool loudnessNormalization);

 private:
  struct QueueUndo {
    std::vector<library::MediaItem> items;
    int index = -1;
    std::chrono::microseconds position{0};
    std::vector<std::string> sourceOrder;
    bool shuffle = false;
    PlaybackRepeatMode repeat = PlaybackRepeatMode::off;
    bool offlineOnly = false;
    std::optional<std::string> sourceLabel;
    std::int64_t revision = 0;
    async::WallTime expiresAt;
  };
  struct SavedQueue {
    std::vector<library::MediaItem> items;
    int index = 0;
    std::chrono::microseconds position{0};
    std::vector<std::string> sourceOrder{};
    std::optional<std::string> sourceLabel{};
    std::int64_t revision = 0;
    bool offlineOnly = false;
    bool windowed = false;
    std::optional<QueueUndo> undo{};
  };
  struct PendingStart {
    std::chrono::microseconds position;
    std::string mediaId;
  };
  class Attempt;
  struct FirstSound;

  CorvantaAudioHandler* handler() const;
  // The part of play that runs before the open: queue switch, undo, duplicates, shuffle, start.
  void beginPlay(const library::MediaItem& item, std::vector<library::MediaItem> items, const PlayOptions& options);
  std::optional<library::MediaItem> currentItem() const;
  std::optional<int> nextIndex() const;
  std::optional<int> previousIndex() const;
  void update(const PlaybackState::Changes& changes);
  void publish(PlaybackState state);
  SavedQueue captureQueue() const;
  void installQueue(SavedQueue saved);
  void applyQueue(std::vector<library::MediaItem> items, int index);
  // Adds to the saved queue of the items' kind (which is not the active one).
  int addInactive(const std::vector<library::MediaItem>& items, bool afterCurrent);
  // The entries not yet in `base` (each id once), without copies when duplicates are skipped.
  std::vector<library::MediaItem> newEntries(const std::vector<library::MediaItem>& base,
                                             const std::vector<library::MediaItem>& items) const;
  std::int64_t drawRevision();
  void countCommand() { ++commandCount_; }
  void clearQueue(bool forget);

  async::Task<void> openCurrent();
  // Whether the controller is still there after waiting for a handler on its way (see
  // PlaybackControllerServices::handlerStarted).
  async::Task<bool> awaitHandler();
  void createPlayer();
  void beginAttempt(const library::MediaItem& item, const std::string& trigger);
  void finishAttempt(const std::string& outcome);
  void onPosition(std::chrono::microseconds position);
  void onDuration(std::chrono::microseconds reported);
  void followPlaying(bool playing);
  void onFailure(const PlaybackFailure& failure);
  void scheduleCountdown(const PlaybackFailure& failure);
  void onHandlerEvent();
  PlaybackFailureKind failureKindNow() const;

  std::optional<std::string> queueJson() const;
  void saveQueue(bool forget = false);
  async::Task<void> writeSaves();
  void snapshotWhilePlaying(bool playing);
  async::Task<void> rememberPosition();
  async::Task<void> restoreQueue();

  void scheduleFade(std::chrono::milliseconds duration);
  void fade(std::chrono::milliseconds duration);
  void restoreVolume();
  void applyRepeatToHandler();
  async::Task<void> applySpeed();
  async::Task<void> restoreModes();
  void dropQueueDuplicates();
  void applyAudioFilters();
  void setAudioFiltersSupported(bool value);
  void takeUndoSnapshot();

  PlaybackControllerServices services_;
  std::vector<library::MediaItem> queue_;
  int index_ = -1;
  library::MediaKind activeKind_ = library::MediaKind::audio;
  std::map<library::MediaKind, SavedQueue> saved_;
  std::int64_t queueRevision_ = 0;
  std::int64_t revisionCounter_ = 0;
  std::optional<std::string> sourceLabel_;
  std::vector<std::string> sourceOrder_;
  bool offlineOnly_ = false;
  bool windowed_ = false;
  std::optional<QueueUndo> undo_;
  bool skipDuplicates_ = true;
  bool shuffle_ = false;
  PlaybackRepeatMode repeat_ = PlaybackRepeatMode::off;
  bool shuffleChosen_ = false;
  bool repeatChosen_ = false;
  double speed_ = 1.0;
  EqualiserPreset equaliser_ = EqualiserPreset::off;
  bool loudnessNormalization_ = false;
  std::optional<PendingStart> pendingStart_;
  std::set<std::string> unplayable_;
  int skippedDuplicates_ = 0;
  std::int64_t commandCount_ = 0;
  std::uint64_t openGeneration_ = 0;
  bool online_ = true;

  bool playerBound_ = false;
  std::shared_ptr<Player> boundPlayer_;
  std::vector<Subscription> subscriptions_;
  std::unique_ptr<Attempt> attempt_;
  std::shared_ptr<FirstSound> firstSound_;
  std::optional<std::chrono::microseconds> lastSeenPosition_;
  async::MonotonicTime lastPublishedPositionAt_{};
  std::unique_ptr<async::Timer> countdown_;
  std::optional<std::int64_t> lastMinutesLeft_;

  std::unique_ptr<async::Timer> saveTimer_;
  bool saveTimerWhilePlaying_ = false;
  std::unique_ptr<async::Timer> sleepTimer_;
  std::unique_ptr<async::Timer> fadeTimer_;
  std::optional<double> baseVolume_;
  int restoring_ = 0;
  // Waits on the restore and on the saves; when the controller goes first they end with
  // async::AbandonedWait (a sign-in waiting on its playback reset would otherwise wait for good).
  async::WaiterList restoreWaiters_;

  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::optional<std::string> latestSave_;
  bool saveRequested_ = false;
  bool saving_ = false;
  async::WaiterList saveWaiters_;
  async::TaskScope scope_;
};

extern const state::ControllerProvider<PlaybackController> playbackControllerProvider;

// What sign-in and sign-out call to stop playback: resets the container's playback controller with
// forget. Install it as the authentication's playback resetter.
std::shared_ptr<authentication::PlaybackResetter> playbackResetterFor(state::ProviderContainer& container);

}  // namespace corvanta::playback
