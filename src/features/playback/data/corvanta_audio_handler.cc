/*
 * Plays a queue of audio or video through one player, from a cached file or a loopback address,
 * and keeps the system's media controls informed. Opening commands call beginOpen, which raises
 * playGeneration_, then openSelected, which leads through openCurrent to the player. Coroutines
 * remember their generation and check it after waits, so an overtaken one ends quietly. Player
 * errors, broken transfers and the progress watchdog lead to scheduleRecovery, which reopens at
 * the last good position until stall_ refuses another attempt and finishFailedPlayback gives up.
 * wantsPlay_ and failed_ decide whether the player's reports count.
 */
#include "features/playback/data/corvanta_audio_handler.h"

#include <glib.h>

#include <algorithm>

#include "core/async/awaiters.h"
#include "core/async/main_context.h"
#include "core/async/when_all.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/network_errors.h"
#include "features/authentication/data/session_store.h"
#include "features/playback/data/media_transfer_errors.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::playback {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using library::MediaItem;
using library::MediaKind;

namespace {

// 2,097,152 bytes, the most that is fetched ahead of the next item.
constexpr std::int64_t kPrefetchBytes = 2 * 1024 * 1024;
// In microseconds, like the positions they are compared with: 4 s here, then 5 s for a natural end
// and 2 s for a jump.
constexpr microseconds kPreviousRestartsAfter{4'000'000};
constexpr microseconds kNaturalEndSlack{5'000'000};
constexpr microseconds kJumpTolerance{2'000'000};
// One microsecond short of 10 s because the comparison is strict: after a record at 10 s, a report
// at exactly 20 s is recorded again.
constexpr microseconds kProgressLogEvery{9'999'999};
constexpr milliseconds kGiveUpPauseLimit{5000};

using Command = std::function<void(PlayerDone)>;

// Runs one player command and waits for the player's answer.
async::Task<void> playerCall(Command command) {
  auto start = [command](async::Completion<void> completion) {
    // An empty optional means that the command succeeded; a text becomes the exception that the
    // awaiting coroutine sees.
    command([completion](std::optional<std::string> error) {
      if (error) {
        completion.reject(std::make_exception_ptr(PlayerCommandError(*error)));
      } else {
        completion.resolve();
      }
    });
  };
  co_await async::fromCallback<void>(start);
}

// A pause that fails with a time-out when the player has not answered within `limit`.
async::Task<void> pauseWithin(std::shared_ptr<Player> player, milliseconds limit) {
  // The timer is created inside `start` but cancelled after the wait, so both reach it through
  // this shared holder. The callbacks do not need it.
  auto timer = std::make_shared<std::unique_ptr<async::Timer>>();
  auto start = [player, limit, timer](async::Completion<void> completion) {
    *timer = async::currentClock().startTimer(limit, [completion, limit] {
      completion.reject(std::make_exception_ptr(network::TimeoutException(limit)));
    });
    player->pause([completion](std::optional<std::string> error) {
      if (error) {
        completion.reject(std::make_exception_ptr(PlayerCommandError(*error)));
      } else {
        completion.resolve();
      }
    });
  };
  co_await async::fromCallback<void>(start);
  timer->reset();
}

// Takes the length the library states. publishedFacts puts the length read from the file over it
// where one is known.
MediaItemFacts factsOf(const MediaItem& item) {
  return {.mediaId = item.id(),
          .title = item.title(),
          .album = item.album().value_or(""),
          .sourceTitle = item.sourceTitle().value_or(""),
          .artist = item.artist(),
          .durationSeconds = item.durationSeconds()};
}

SystemRepeatMode systemRepeat(PlaybackRepeatMode mode) {
  switch (mode) {
    case PlaybackRepeatMode::all:
      return SystemRepeatMode::all;
    case PlaybackRepeatMode::one:
      return SystemRepeatMode::one;
    case PlaybackRepeatMode::off:
      break;
  }
  return SystemRepeatMode::none;
}

// A start position worth seeking to: none at (or before) the start, and none within the last 3 s
// of an item whose length is known, which would end at once.
std::optional<microseconds> startPosition(const MediaItem& item, std::optional<microseconds> resumeAt) {
  // Whole seconds are compared: in an item of 200 s, a resume at 197 s gives nothing, while 196.9
  // s counts as 196 and is kept. An unknown or zero length skips this test.
  const auto& seconds = item.durationSeconds();
  if (seconds && *seconds > 0 && resumeAt &&
      std::chrono::duration_cast<std::chrono::seconds>(*resumeAt).count() >= *seconds - 3) {
    return std::nullopt;
  }
  if (!resumeAt || *resumeAt <= microseconds::zero()) return std::nullopt;
  return resumeAt;
}

std::int64_t millis(microseconds value) { return std::chrono::duration_cast<milliseconds>(value).count(); }

// For side work such as prefetches, artwork and library records, whose failure must not disturb
// what is playing.
template <typename T>
void ignoreOutcome(async::Outcome<T>) {}

}  // namespace

CorvantaAudioHandler::CorvantaAudioHandler(SystemMediaSession& session, Dependencies deps)
    : session_(session),
      publisher_(session_, panel_),
      player_(deps.player),
      deps_(std::move(deps)),
      stall_(deps_.recovery),
      lastProgressAt_(async::currentClock().monotonicNow()) {
  // Both defaults have to be in place before the subscriptions below, which listen to deps_.focus
  // at once.
  if (!deps_.focus) deps_.focus = std::make_shared<SystemAudioFocus>();
  if (!deps_.trace) deps_.trace = std::make_shared<SilentPlaybackTrace>();

  auto& streams = player_.player->streams;
  subscriptions_.push_back(streams.completed.listen([this](bool completed) { onPlayerCompleted(completed); }));
  subscriptions_.push_back(streams.playing.listen([this](bool) {
    followPlayerPlaying();
    notifySystem();
  }));
  subscriptions_.push_back(streams.position.listen([this](microseconds p) { onPlayerPosition(p); }));
  subscriptions_.push_back(streams.duration.listen([this](microseconds d) {
    playerDuration_ = d;
    followFileLength(d);
    notifySystem();
  }));
  // Waiting for data is shown only while playback is wanted; a report that arrives after a pause
  // or a failure clears the flag instead of setting it.
  subscriptions_.push_back(streams.buffering.listen([this](bool buffering) {
    buffering_ = buffering && wantsPlay_ && !failed_;
    notifySystem();
  }));
  subscriptions_.push_back(streams.error.listen([this](const std::string& text) { onPlayerError(text); }));
  subscriptions_.push_back(deps_.focus->interruptions.listen([this](SystemAudioFocus::Interruption) { onInterruption(); }));
  // Runs as a full pause, so the focus is given back too. The other interruptions go to
  // onInterruption, which does not release it.
  subscriptions_.push_back(deps_.focus->becomingNoisy.listen([this](bool) {
    if (wantsPlay_ && !failed_) runDetached(pause());
  }));
}

CorvantaAudioHandler::~CorvantaAudioHandler() = default;

// The player says "playing" only when that changes; after a failure the handler stops listening to
// it (failed_), so when playback is wanted again the player's present state is read, or a player
// that never stopped (a failure's pause still on its way, a next item opened at once) would be
// shown paused while it plays.
void CorvantaAudioHandler::followPlayerPlaying() {
  playerPlaying_ = player_.player->state().playing && wantsPlay_ && !failed_;
}

std::optional<MediaItem> CorvantaAudioHandler::currentItem() const {
  // The index is -1 after stop(), so callers have to expect no item.
  if (queueIndex_ >= 0 && queueIndex_ < static_cast<int>(queue_.size())) return queue_[queueIndex_];
  return std::nullopt;
}

std::string CorvantaAudioHandler::contentUrl(const std::string& mediaId) const {
  // The id is escaped as one path segment, so a slash inside it cannot split the path.
  return deps_.serviceBaseUrl + "/telegram/media/" + network::encodePathSegment(mediaId) + "/content";
}

void CorvantaAudioHandler::record(PlaybackTraceEvent event) {
  // An event without an id is put down to the current item; without a current item it is recorded
  // with none.
  if (!event.mediaId) {
    if (auto item = currentItem()) event.mediaId = item->id();
  }
  deps_.trace->record(event);
}

void CorvantaAudioHandler::runDetached(async::Task<void> task) {
  // `life` expires with the handler, so an outcome that arrives later does not touch deps_. A
  // failure ends in the trace, as nobody awaits the task.
  std::weak_ptr<int> life = life_;
  async::spawn(scope_, std::move(task), [this, life](async::Outcome<void> outcome) {
    if (outcome.ok() || life.expired()) return;
    deps_.trace->transportFailure("player", errorText(outcome.error));
  });
}

// ---- publication -----------------------------------------------------------------------------

MediaItemFacts CorvantaAudioHandler::publishedFacts(const MediaItem& item) const {
  MediaItemFacts facts = factsOf(item);
  // The measured length counts only for the item it was read from; after a skip the next item
  // starts with the library's length again.
  if (fileLength_ && fileLength_->mediaId == item.id()) facts.durationSeconds = fileLength_->length.count();
  return facts;
}

void CorvantaAudioHandler::followFileLength(microseconds read) {
  auto item = currentItem();
  if (!item) return;
  const auto shown = lengthToShow(item->durationSeconds(), read, player_.player->state().durationReadWhole);
  if (!shown) return;
  const auto length = std::chrono::duration_cast<std::chrono::seconds>(*shown);
  // Nothing to correct while the file agrees with the library. Once a correction exists, the check
  // lets the reading through: if 180 s was read for an item of 200 s and then 200 s, the second
  // replaces the first.
  if (length.count() == item->durationSeconds().value_or(0) && !(fileLength_ && fileLength_->mediaId == item->id())) {
    return;
  }
  fileLength_ = FileLength{item->id(), length};
  std::optional<SystemMediaItem> published = session_.item();
  // Before the open has published this item, the session still shows another one. The length is
  // then only stored, and publishedFacts uses it when the item is published.
  if (!published || published->id != item->id() || published->duration == length) return;
  published->duration = length;
  publishMediaItem(std::move(published));
}

HandlerReading CorvantaAudioHandler::reading() const {
  // A snapshot of the state for the publisher. `opening` covers the time before the player has a
  // source, and `throttled` the pause that the service asked for.
  HandlerReading r;
  r.queueIndex = queueIndex_;
  r.queueLength = static_cast<int>(queue_.size());
  r.wantsPlay = wantsPlay_;
  r.failed = failed_;
  r.buffering = buffering_;
  r.playerPlaying = playerPlaying_;
  r.opening = openingGeneration_.has_value();
  r.throttled = throttledUntil_.has_value();
  r.repeatMode = systemRepeat(repeatMode);
  if (controlsBinding) r.controls = controlsBinding();
  auto item = currentItem();
  r.currentHasDuration = item && item->durationSeconds().has_value();
  r.position = player_.position();
  r.buffered = player_.buffered();
  return r;
}

void CorvantaAudioHandler::notifySystem() {
  // Time and position are kept together because jumped() projects the next expected position from
  // them. They are set at every notification, whatever caused it.
  notifiedAt_ = async::currentClock().monotonicNow();
  notifiedPosition_ = player_.position();
  publisher_.notifySystem(reading());
}

void CorvantaAudioHandler::publishMediaItem(std::optional<SystemMediaItem> item) {
  publisher_.publishMediaItem(std::move(item), reading());
}

void CorvantaAudioHandler::publishQueue() {
  std::vector<SystemMediaItem> items;
  items.reserve(queue_.size());
  // The queue entries carry the library's lengths; a length read from the file goes to the media
  // item alone.
  for (const auto& item : queue_) items.push_back(systemMediaItem(factsOf(item)));
  publisher_.publishQueue(std::move(items));
}

void CorvantaAudioHandler::signalEvents() {
  // Posted instead of emitted, so listeners run after the current step has finished changing the
  // state. The check covers a handler destroyed before the post runs.
  std::weak_ptr<int> life = life_;
  async::postToMain([this, life] {
    if (!life.expired()) events.emit(std::monostate{});
  });
}

// ---- queue -----------------------------------------------------------------------------------

async::Task<void> CorvantaAudioHandler::openQueue(std::vector<MediaItem> items, MediaItem selected, bool offlineOnly,
                                                  std::optional<microseconds> resumeAt) {
  // Checked before anything changes, so a list of mixed kinds leaves the present playback as it
  // was.
  for (const auto& item : items) {
    if (item.kind() != selected.kind()) throw MixedPlaybackQueueException();
  }
  offlineOnly_ = offlineOnly;
  // A new queue tries the cache again after a storage failure; skips within a queue do not.
  bypassCache_ = false;
  // Called before the first wait, so older opens become stale and buffering shows at once. The
  // item is passed in because queue_ still holds the old list.
  beginOpen(selected, "explicit");
  const std::uint64_t g = playGeneration_;
  auto session = co_await deps_.store->read();
  if (!stillCurrent(g) || !session) co_return;
  if (offlineOnly) {
    // The session may change hands while the files are looked up, so the generation is checked
    // again before queue_ is replaced.
    items = co_await downloadedItems(session->userId, std::move(items));
    if (!stillCurrent(g)) co_return;
  }
  if (items.empty()) throw OfflineMediaUnavailableException();
  queue_ = std::move(items);
  publishQueue();
  // If the offline filter removed the selected item, no id matches and the first remaining item
  // plays. With duplicate ids the first match counts.
  queueIndex_ = 0;
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    if (queue_[i].id() == selected.id()) {
      queueIndex_ = static_cast<int>(i);
      break;
    }
  }
  co_await openSelected(resumeAt);
}

// Opens nothing and leaves the generations alone, so `index` has to name the item that is already
// playing. Otherwise the running transfer's reports no longer match currentItem() and are dropped.
void CorvantaAudioHandler::replaceQueue(std::vector<MediaItem> items, int index) {
  queue_ = std::move(items);
  queueIndex_ = index;
  publishQueue();
  notifySystem();
}

void CorvantaAudioHandler::appendToQueue(const std::vector<MediaItem>& items) {
  if (items.empty() || queue_.empty()) return;
  auto current = currentItem();
  if (!current) throw MixedPlaybackQueueException();
  // All items are checked before the first is added, so an exception leaves the queue unchanged.
  for (const auto& item : items) {
    if (item.kind() != current->kind()) throw MixedPlaybackQueueException();
  }
  std::set<std::string> ids;
  for (const auto& item : queue_) ids.insert(item.id());
  bool added = false;
  // Ids already queued, and repeats within `items`, are skipped: a queue of a, b given b, c, c
  // becomes a, b, c.
  for (const auto& item : items) {
    if (ids.insert(item.id()).second) {
      queue_.push_back(item);
      added = true;
    }
  }
  if (!added) return;
  publishQueue();
  notifySystem();
}

async::Task<void> CorvantaAudioHandler::resumeAfterReconnect() {
  // A failure leaves wantsPlay_ set, so playback that was given up can also come back here, as
  // long as the stall is still active.
  if (!wantsPlay_ || !stall_.active()) co_return;
  failed_ = false;
  followPlayerPlaying();
  // The pending timer is dropped and the attempts start over, so the reopen happens now instead of
  // after the remaining delay.
  cancelRecovery();
  stall_.resetAttempts();
  co_await recoverCurrent(playGeneration_);
}

// ---- the open chain --------------------------------------------------------------------------

void CorvantaAudioHandler::beginOpen(std::optional<MediaItem> selected, const std::string& trigger) {
  // Without an explicit item the current one is meant, so callers that skip have to set
  // queueIndex_ first.
  auto item = selected ? selected : currentItem();
  if (item) playbackStarts.emit(PlaybackStart{*item, trigger});
  record({.event = "selected", .mediaId = item ? std::optional(item->id()) : std::nullopt,
          .video = item && item->kind() == MediaKind::video});
  watchProgress();
  // The first number makes earlier opens and recoveries stale; the second makes callbacks of
  // earlier transfers stale. Both rise before anything waits.
  ++playGeneration_;
  ++transferGeneration_;
  wantsPlay_ = true;
  buffering_ = true;
  failed_ = false;
  // Has to follow the two flags, because it reads wantsPlay_ and failed_.
  followPlayerPlaying();
  playerDuration_ = microseconds::zero();
  nextPrefetched_ = false;
  stall_.reset();
  throttledUntil_.reset();
  // Every selection gets one new token renewal of its own, also when the same item is opened
  // again.
  unauthorizedRetriedFor_.reset();
  reopenOnPlay_ = false;
  cancelRecovery();
  notifySystem();
}

async::Task<void> CorvantaAudioHandler::openSelected(std::optional<microseconds> resumeAt) {
  const std::uint64_t g = playGeneration_;
  // The exception is carried out of the handler block because C++ does not allow co_await inside a
  // catch.
  std::exception_ptr error;
  try {
    co_await openCurrent(resumeAt);
  } catch (...) {
    error = std::current_exception();
  }
  // An error of an overtaken open says nothing about the newer one, so it is dropped.
  if (!error || !stillCurrent(g)) co_return;
  bool offline = false;
  try {
    std::rethrow_exception(error);
  } catch (const OfflineMediaUnavailableException&) {
    offline = true;
  } catch (...) {
  }
  if (offline) {
    co_await finishFailedPlayback(PlaybackFailureKind::offline);
    co_return;
  }
  // Errors other than a missing offline file are taken as passing: the state shows buffering and a
  // later attempt is arranged.
  deps_.trace->transportFailure("open", errorText(error));
  record({.event = "failed", .fault = openFault(error)});
  buffering_ = true;
  notifySystem();
  scheduleRecovery();
}

async::Task<void> CorvantaAudioHandler::openCurrent(std::optional<microseconds> resumeAt) {
  const std::uint64_t g = playGeneration_;
  // Set before the chain takes the open, so that any wait there already counts as opening. play()
  // then does nothing and an end reported by the player is ignored.
  openingGeneration_ = g;
  notifySystem();
  co_await openChain_.run(openCurrentWhenActive(g, resumeAt));
}

async::Task<void> CorvantaAudioHandler::openCurrentWhenActive(std::uint64_t g, std::optional<microseconds> resumeAt) {
  // Every way out of the open, an error included, ends the open it stands for.
  struct Closing {
    CorvantaAudioHandler* self;
    std::weak_ptr<int> life;
    std::uint64_t g;
    ~Closing() {
      // If a newer open has put its own number here, this one must not clear it, or the newer open
      // would look finished.
      if (life.expired() || self->openingGeneration_ != g) return;
      self->openingGeneration_.reset();
      self->notifySystem();
    }
  } closing{this, life_, g};

  if (!stillCurrent(g)) co_return;
  watchProgress();
  auto current = currentItem();
  if (!current) co_return;
  const MediaItem item = *current;
  const bool video = item.kind() == MediaKind::video;
  // Each open, a recovery included, gets its own transfer number. Callbacks from an earlier
  // transfer of the same item carry a lower one and are ignored, though the item id matches.
  const std::uint64_t t = ++transferGeneration_;
  deadTransferId_.reset();
  pausedTransfers_.erase(item.id());

  auto session = co_await deps_.store->read();
  if (!stillCurrent(g) || !session) co_return;
  const std::string userId = session->userId;
  // An explicit open gives an item another chance, even if prefetching once found it gone.
  goneMedia_.erase({userId, item.id()});

  // The current item and its direct neighbours survive: at index 3 these are 2, 3 and 4. There is
  // no wrap-around, so the first and last items have one neighbour.
  std::set<std::string> keep{item.id()};
  if (queueIndex_ + 1 < static_cast<int>(queue_.size())) keep.insert(queue_[queueIndex_ + 1].id());
  if (queueIndex_ - 1 >= 0) keep.insert(queue_[queueIndex_ - 1].id());
  deps_.media->cancelPrefetchesExcept(userId, keep);
  deps_.media->releaseStreamedExcept(userId, keep);
  deps_.media->keepOnly(keep);

  // This is the lookup that marks the file as recently used; the checks elsewhere pass false, as
  // they do not play it.
  auto cached = co_await deps_.media->cachedFile(userId, item.id(), true);
  if (!stillCurrent(g)) co_return;
  publishMediaItem(systemMediaItem(publishedFacts(item)));
  const auto start = startPosition(item, resumeAt);

  // The focus comes before the player gets a source, so a refusal ends the open without having
  // started anything.
  const bool granted = co_await activateAudioSessionFor(g);
  if (!granted) {
    if (stillCurrent(g)) co_await finishFailedPlayback(PlaybackFailureKind::audioFocus);
    co_return;
  }

  const std::shared_ptr<Player> player = player_.player;
  if (cached) {
    record({.event = "opened", .mediaId = item.id(), .video = video, .source = "local"});
    if (deps_.offlineLibrary) {
      async::spawn(scope_, deps_.offlineLibrary->upsert(userId, item), ignoreOutcome<void>);
    }
    const std::string path = *cached;
    Command open = [player, path, start](PlayerDone done) { player->open(path, start, std::move(done)); };
    co_await playerCall(open);
    // The open was overtaken while the player worked on it, so the player may now be playing an
    // item nobody wants. It is paused without waiting for the answer.
    if (!stillCurrent(g)) {
      player->pause(nullptr);
      co_return;
    }
    // The item itself needs no network here, but the next item's prefetch and the artwork do.
    if (online && !offlineOnly_) async::spawn(scope_, afterCachedOpen(userId, item), ignoreOutcome<void>);
    signalEvents();
    notifySystem();
    co_return;
  }
  // Only a queue restricted to downloads ends here; openSelected reports it as offline and does
  // not retry.
  if (offlineOnly_) throw OfflineMediaUnavailableException();

  // A token valid for a while yet: an expiring session is refreshed first.
  const std::string token = co_await deps_.tokens->current();
  if (!stillCurrent(g)) co_return;
  const std::string url = contentUrl(item.id());
  std::weak_ptr<int> life = life_;
  // The callback carries the transfer number to detect a late report, and the token it used, so
  // that a renewal knows which token was refused.
  TransferFailed failed = [this, life, item, t, token](std::exception_ptr error) {
    if (!life.expired()) onTransferFailedLater(item, error, t, token);
  };
  std::string location;
  // Passed through without being stored, so there is no `done` callback and nothing to enter in
  // the offline library.
  if (video || bypassCache_) {
    location = co_await deps_.media->openRemote(item, token, url, failed);
    if (!stillCurrent(g)) co_return;
    record({.event = "opened", .mediaId = item.id(), .video = video, .source = "remote"});
  } else {
    record({.event = "opened", .mediaId = item.id(), .video = false, .source = "transfer"});
    TransferDone done = [this, life, item, userId, t] {
      if (!life.expired()) onTransferDone(item, userId, t);
    };
    location = co_await deps_.media->open(item, token, url, userId, done, failed);
    if (!stillCurrent(g)) co_return;
  }
  Command open = [player, location, start](PlayerDone done) { player->open(location, start, std::move(done)); };
  co_await playerCall(open);
  if (!stillCurrent(g)) {
    player->pause(nullptr);
    co_return;
  }
  // Started after the player has opened the item, so the current item's open does not wait for the
  // prefetch or the artwork.
  async::spawn(scope_, prefetchNext(userId, token), ignoreOutcome<void>);
  async::spawn(scope_, publishArtwork(userId, token, item), ignoreOutcome<void>);
  signalEvents();
  notifySystem();
}

async::Task<void> CorvantaAudioHandler::afterCachedOpen(std::string userId, MediaItem item) {
  // The cached file was played without a token, so one is fetched here. If that fails, playback
  // goes on without prefetch and artwork.
  const std::string token = co_await deps_.tokens->current();
  async::spawn(scope_, prefetchNext(userId, token), ignoreOutcome<void>);
  co_await publishArtwork(userId, token, item);
}

void CorvantaAudioHandler::onTransferDone(MediaItem item, std::string userId, std::uint64_t t) {
  auto current = currentItem();
  // A report from an earlier transfer, or for an item no longer current, must not clear the mark
  // of the present one.
  if (t != transferGeneration_ || !current || current->id() != item.id()) return;
  if (deadTransferId_ == item.id()) deadTransferId_.reset();
  async::spawn(scope_, rememberIfKept(userId, item), ignoreOutcome<void>);
}

async::Task<void> CorvantaAudioHandler::prefetchNext(std::string userId, std::string accessToken) {
  const int next = queueIndex_ + 1;
  // Asked for once per selection: the reopens that recover the item leave its link to the item,
  // and a stream that keeps breaking would ask again at each.
  if (nextPrefetched_) co_return;
  // Looks at index + 1 only, so the first item is not fetched ahead from the end of a repeating
  // queue.
  if (!prefetchEnabled || next < 0 || next >= static_cast<int>(queue_.size())) co_return;
  const MediaItem item = queue_[next];
  if (item.kind() == MediaKind::video || bypassCache_ || goneMedia_.contains({userId, item.id()})) co_return;
  // nextPrefetched_ is read again because another call may have passed this point while the
  // permission was being asked.
  if (!co_await downloadsAllowedNow() || nextPrefetched_) co_return;
  // Set before the download starts, so a failed prefetch is not repeated until beginOpen clears
  // the flag.
  nextPrefetched_ = true;
  try {
    co_await deps_.media->prefetch(accessToken, userId, item.id(), contentUrl(item.id()), kPrefetchBytes);
  } catch (const OfflineMediaGoneException&) {
    // Every reopen of the current item would ask again.
    goneMedia_.insert({userId, item.id()});
    throw;
  }
  // cachedFile answers only for complete files, so an item longer than the prefetch limit is not
  // recorded as available offline.
  co_await rememberIfKept(userId, item);
}

async::Task<bool> CorvantaAudioHandler::downloadsAllowedNow() {
  // Without a check installed, downloads are allowed; a check that fails counts as a refusal.
  if (!deps_.downloadsAllowed) co_return true;
  bool allowed = false;
  try {
    allowed = co_await deps_.downloadsAllowed();
  } catch (...) {
    allowed = false;
  }
  co_return allowed;
}

async::Task<void> CorvantaAudioHandler::rememberIfKept(std::string userId, MediaItem item) {
  if (!deps_.offlineLibrary) co_return;
  // The cache is asked rather than the end of the transfer trusted, as a finished transfer need
  // not have left a complete file.
  auto file = co_await deps_.media->cachedFile(userId, item.id(), false);
  if (file) co_await deps_.offlineLibrary->upsert(userId, item);
}

async::Task<std::vector<MediaItem>> CorvantaAudioHandler::downloadedItems(std::string userId,
                                                                         std::vector<MediaItem> items) {
  std::vector<async::Task<std::optional<std::string>>> lookups;
  lookups.reserve(items.size());
  for (const auto& item : items) lookups.push_back(deps_.media->cachedFile(userId, item.id(), false));
  // The answers are matched to the items by index, so the queue order is kept: a, b, c with b
  // missing gives a, c.
  auto files = co_await async::whenAll(std::move(lookups));
  std::vector<MediaItem> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (files[i]) kept.push_back(items[i]);
  }
  co_return kept;
}

async::Task<void> CorvantaAudioHandler::publishArtwork(std::string userId, std::string accessToken, MediaItem item) {
  if (!deps_.artwork) co_return;
  std::optional<std::string> path;
  try {
    path = co_await deps_.artwork->load(userId, accessToken, item.id());
  } catch (...) {
    // Artwork is optional: an error is treated like a missing picture and leaves the published
    // item as it is.
    path.reset();
  }
  // Loading may outlast a skip, and publishing then would put the old item back on the system's
  // controls.
  auto current = currentItem();
  if (!path || !current || current->id() != item.id()) co_return;
  // GLib returns null for a path it cannot convert, such as a relative one. The result belongs to
  // the caller, hence the copy and g_free.
  gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  if (!uri) co_return;
  std::string artworkUri = uri;
  g_free(uri);
  publishMediaItem(systemMediaItem(publishedFacts(item), artworkUri));
}

// ---- audio focus -----------------------------------------------------------------------------

async::Task<bool> CorvantaAudioHandler::activateAudioSession() {
  // The shared pointer is copied into the callback, so the focus object lives at least as long as
  // the request is being started.
  auto focus = deps_.focus;
  auto start = [focus](async::Completion<bool> completion) {
    focus->activate([completion](bool granted) { completion.resolve(granted); });
  };
  co_return co_await async::fromCallback<bool>(start);
}

async::Task<void> CorvantaAudioHandler::deactivateAudioSession() {
  auto focus = deps_.focus;
  auto start = [focus](async::Completion<void> completion) {
    focus->release([completion] { completion.resolve(); });
  };
  co_await async::fromCallback<void>(start);
}

async::Task<bool> CorvantaAudioHandler::activateAudioSessionFor(std::uint64_t g) {
  // The answer can arrive after a pause or another selection. An overtaken request reports false
  // even if the focus was granted, so its caller stops.
  const bool granted = co_await activateAudioSession();
  if (stillCurrent(g)) co_return granted;
  // A newer command that wants playback owns the focus now.
  if (wantsPlay_ && !failed_) co_return false;
  // Nobody wants playback any more, so the focus just obtained is given back.
  co_await deactivateAudioSession();
  co_return false;
}

// ---- transport -------------------------------------------------------------------------------

async::Task<void> CorvantaAudioHandler::play() {
  // Nothing to do while playback is wanted and on its way: opening, waiting for data, throttled, or
  // with a recovery due (the player may play what it still holds meanwhile).
  if (wantsPlay_ && !failed_ && (openingGeneration_ || buffering_ || throttledUntil_ || recoveryTimer_)) co_return;
  // Restarting the watchdog gives the resumed playback a full time-out, instead of counting the
  // time spent paused.
  watchProgress();
  wantsPlay_ = true;
  failed_ = false;
  followPlayerPlaying();
  const std::uint64_t g = ++playGeneration_;
  cancelRecovery();
  const bool granted = co_await activateAudioSessionFor(g);
  if (!granted) {
    if (stillCurrent(g)) {
      // A refusal withdraws the wish to play, so the state returns to paused and the watchdog has
      // nothing to watch.
      wantsPlay_ = false;
      cancelWatchdog();
      failures.emit(PlaybackFailure({.kind = PlaybackFailureKind::audioFocus}));
      notifySystem();
    }
    co_return;
  }
  if (!stillCurrent(g)) co_return;
  // What the player holds is a broken or unfinished source here, so a plain resume would not help.
  // The item is reopened at the last good position with a fresh count of attempts.
  if (reopenOnPlay_ || stall_.active()) {
    reopenOnPlay_ = false;
    stall_.resetAttempts();
    buffering_ = true;
    notifySystem();
    co_await recoverCurrent(playGeneration_);
    co_return;
  }
  auto current = currentItem();
  // pause() dropped this item's transfer, so it is opened again where the player stands. The erase
  // makes sure this happens once.
  if (current && pausedTransfers_.erase(current->id()) > 0) {
    buffering_ = true;
    notifySystem();
    co_await openCurrent(player_.position());
    co_return;
  }
  const std::shared_ptr<Player> player = player_.player;
  Command resume = [player](PlayerDone done) { player->play(std::move(done)); };
  co_await playerCall(resume);
  // A pause that came while the player was starting has to win, so the player is told again.
  if (!stillCurrent(g)) player->pause(nullptr);
}

void CorvantaAudioHandler::cancelOpenForPause() {
  cancelWatchdog();
  cancelRecovery();
  // Remembers that the player has no usable source, so the next play() reopens. It has to be read
  // before anything clears the state it looks at.
  if (openingGeneration_ || stall_.active() || failed_) reopenOnPlay_ = true;
  wantsPlay_ = false;
  // Raised so that opens and recoveries still waiting see that they have been overtaken.
  ++playGeneration_;
}

async::Task<void> CorvantaAudioHandler::pause() {
  record({.event = "paused"});
  cancelOpenForPause();
  // The paused state is shown before the player answers, so the controls react at once.
  playerPlaying_ = false;
  buffering_ = false;
  notifySystem();
  const std::shared_ptr<Player> player = player_.player;
  Command hold = [player](PlayerDone done) { player->pause(std::move(done)); };
  co_await playerCall(hold);
  co_await deactivateAudioSession();
  auto current = currentItem();
  // Nothing more to do for video, which is not downloaded into the cache, or when a dropped
  // transfer is already noted.
  if (!pausedTransfers_.empty() || !current || current->kind() == MediaKind::video) co_return;
  if (co_await downloadsAllowedNow()) co_return;
  // On a link where downloads wait, a paused stream would go on downloading: drop it, and let the
  // next play reopen the item through a new transfer.
  pausedTransfers_.insert(current->id());
  co_await cancelTransfers();
}

async::Task<void> CorvantaAudioHandler::cancelTransfers() {
  auto session = co_await deps_.store->read();
  // The empty set spares nothing: the current item's transfer is cancelled along with the
  // prefetches.
  if (session) deps_.media->cancelPrefetchesExcept(session->userId, {});
}

async::Task<void> CorvantaAudioHandler::stop() {
  record({.event = "stopped"});
  cancelOpenForPause();
  // Raised before the transfers are cancelled, so that failures they report because of it are
  // taken as stale.
  ++transferGeneration_;
  co_await cancelTransfers();
  const std::shared_ptr<Player> player = player_.player;
  Command halt = [player](PlayerDone done) { player->stop(std::move(done)); };
  // The player stops before the proxy closes, so it does not read from a stream that is being
  // taken away.
  co_await playerCall(halt);
  co_await deps_.media->close();
  queue_.clear();
  queueIndex_ = -1;
  publishQueue();
  publishMediaItem(std::nullopt);
  co_await deactivateAudioSession();
  signalEvents();
  notifySystem();
}

async::Task<void> CorvantaAudioHandler::seek(microseconds position) {
  const std::shared_ptr<Player> player = player_.player;
  Command jump = [player, position](PlayerDone done) { player->seek(position, std::move(done)); };
  co_await playerCall(jump);
  // Told only after the player has accepted the seek; a failed one raises above and leaves the
  // recovery position unchanged.
  stall_.onSeek(position);
  ++seekRevision_;
  notifySystem();
}

async::Task<void> CorvantaAudioHandler::skipToNext() {
  const int size = static_cast<int>(queue_.size());
  std::optional<int> next;
  // In a queue of three at index 2, repeat-all goes to 0 and the other modes do nothing. A single
  // item is not restarted by a skip.
  if (queueIndex_ + 1 < size) {
    next = queueIndex_ + 1;
  } else if (repeatMode == PlaybackRepeatMode::all && size >= 2) {
    next = 0;
  }
  if (!next) co_return;
  // Moved first, because beginOpen and openSelected take the item from currentItem().
  queueIndex_ = *next;
  beginOpen(std::nullopt, "explicit");
  signalEvents();
  co_await openSelected(std::nullopt);
}

async::Task<void> CorvantaAudioHandler::skipToPrevious() {
  // At 4.5 s the item starts over; at 4 s or less the item before it is chosen.
  if (player_.position() > kPreviousRestartsAfter) {
    co_await seek(microseconds::zero());
    co_return;
  }
  const int size = static_cast<int>(queue_.size());
  std::optional<int> previous;
  if (queueIndex_ >= 1) {
    previous = queueIndex_ - 1;
  } else if (repeatMode == PlaybackRepeatMode::all && size >= 2) {
    // From the first of three items, repeat-all leads to index 2; otherwise the call has no
    // effect.
    previous = size - 1;
  }
  if (!previous) co_return;
  queueIndex_ = *previous;
  beginOpen(std::nullopt, "explicit");
  signalEvents();
  co_await openSelected(std::nullopt);
}

// ---- player reports --------------------------------------------------------------------------

void CorvantaAudioHandler::onPlayerPosition(microseconds p) {
  auto current = currentItem();
  const bool transferDead = current && deadTransferId_ == current->id();
  // Worked out before onPosition takes in `p`, since it compares with the last good position.
  // Progress does not end the stall while the transfer is dead: the player is then only using up
  // what it had buffered.
  const bool cleared = stall_.active() && !throttledUntil_ && !openingGeneration_ && !transferDead &&
                       stall_.lastGoodPosition() < p;
  stall_.onPosition(p);
  if (cleared) {
    cancelRecovery();
    buffering_ = false;
    notifySystem();
  }
  // Only a rising position counts as progress, so a player that keeps reporting the same one still
  // runs into the watchdog.
  if (wantsPlay_ && !failed_ && p > lastPosition_) {
    lastProgressAt_ = async::currentClock().monotonicNow();
    if (lastLoggedPosition_ == microseconds::zero() || p > lastLoggedPosition_ + kProgressLogEvery) {
      record({.event = "progress", .positionMs = millis(p), .bufferedMs = millis(player_.buffered())});
      lastLoggedPosition_ = p;
    }
  }
  // Stored even when the position fell, so that after a seek backwards the next report counts as
  // progress again.
  lastPosition_ = p;
  if (jumped(p)) notifySystem();
}

bool CorvantaAudioHandler::jumped(microseconds p) const {
  auto expected = notifiedPosition_;
  if (playerPlaying_) {
    // While playing, the position is expected to move with the clock: notified at 10 s and 3 s ago
    // gives 13 s, so a report of 15.5 s is 2.5 s off and counts as a jump.
    expected += std::chrono::duration_cast<microseconds>(async::currentClock().monotonicNow() - notifiedAt_);
  }
  const auto difference = p > expected ? p - expected : expected - p;
  return difference > kJumpTolerance;
}

bool CorvantaAudioHandler::isNaturalEnd() const {
  // The player's length goes first and the library's stands in for it. With 200 s, an end at 196 s
  // is natural and one at 190 s is not.
  microseconds length = playerDuration_;
  if (length == microseconds::zero()) {
    auto current = currentItem();
    if (current && current->durationSeconds()) length = std::chrono::seconds(*current->durationSeconds());
  }
  const microseconds position = player_.position();
  if (position <= microseconds::zero()) return false;
  // With no length from either source, an end after some playback is accepted, as nothing
  // contradicts it.
  if (length == microseconds::zero()) return true;
  return length - position <= kNaturalEndSlack;
}

bool CorvantaAudioHandler::endedBecauseTheTransferDied() const {
  auto current = currentItem();
  if (!current || deadTransferId_ != current->id()) return false;
  // The order is the reverse of isNaturalEnd: the library's length goes first. A player that ends
  // at the cut of a broken stream is thus measured against the item's stated length.
  microseconds length = current->durationSeconds() ? std::chrono::seconds(*current->durationSeconds())
                                                   : playerDuration_;
  if (length == microseconds::zero()) return true;
  return length - player_.position() > kNaturalEndSlack;
}

void CorvantaAudioHandler::onPlayerCompleted(bool completed) {
  // An end reported during an open belongs to the source before it and must not move the queue on.
  if (!completed || !wantsPlay_ || failed_ || openingGeneration_) return;
  // An end that comes too early is a broken stream, so the same item is reopened instead of going
  // to the next.
  if (endedBecauseTheTransferDied() || !isNaturalEnd()) {
    buffering_ = true;
    notifySystem();
    scheduleRecovery();
    return;
  }
  switch (trackEndAction(queueIndex_, static_cast<int>(queue_.size()), sleepAfterCurrent, repeatMode)) {
    case TrackEndAction::pause:
      // The choice holds for one item; it is cleared so the next end follows the repeat mode
      // again.
      sleepAfterCurrent = false;
      runDetached(pause());
      signalEvents();
      break;
    case TrackEndAction::again:
      beginOpen(std::nullopt, "automatic");
      runDetached(openSelected(std::nullopt));
      break;
    case TrackEndAction::next:
      // When `next` is chosen at the last index, the queue goes round to 0.
      queueIndex_ = queueIndex_ + 1 < static_cast<int>(queue_.size()) ? queueIndex_ + 1 : 0;
      beginOpen(std::nullopt, "automatic");
      signalEvents();
      runDetached(openSelected(std::nullopt));
      break;
    case TrackEndAction::stop:
      record({.event = "completed"});
      runDetached(pause());
      break;
  }
}

void CorvantaAudioHandler::onPlayerError(const std::string& text) {
  if (!wantsPlay_ || failed_) return;
  deps_.trace->transportFailure("player", text);
  record({.event = "failed", .fault = classifyPlayerFailure(text)});
  // A player error does not end playback by itself. It is shown as buffering and goes to the
  // recovery, which limits the attempts.
  buffering_ = true;
  notifySystem();
  scheduleRecovery();
}

void CorvantaAudioHandler::onInterruption() {
  if (!wantsPlay_ || failed_) return;
  // Makes the same state change as pause(), but does not wait for the player or release the focus,
  // which this path leaves alone.
  cancelOpenForPause();
  record({.event = "interrupted"});
  playerPlaying_ = false;
  buffering_ = false;
  notifySystem();
  player_.player->pause(nullptr);
}

// ---- watchdog and recovery -------------------------------------------------------------------

void CorvantaAudioHandler::watchProgress() {
  // The positions are reset as well, so the first report of the reopened item counts as progress
  // and is recorded.
  cancelWatchdog();
  lastProgressAt_ = async::currentClock().monotonicNow();
  lastLoggedPosition_ = microseconds::zero();
  lastPosition_ = microseconds::zero();
  progressTimer_ = async::currentClock().startTimer(deps_.progressTimeout, [this] { onProgressTimer(); });
}

void CorvantaAudioHandler::onProgressTimer() {
  // While throttled no progress is expected; the reopen after the wait starts the watchdog again.
  if (!wantsPlay_ || failed_ || throttledUntil_) {
    progressTimer_.reset();
    return;
  }
  // Position reports only store a time, and the timer measures from it when it fires. With a
  // time-out of 30 s and progress 12 s ago, it is set again for 18 s.
  const auto since = async::currentClock().monotonicNow() - lastProgressAt_;
  const auto remaining =
      std::chrono::duration_cast<microseconds>(deps_.progressTimeout) - std::chrono::duration_cast<microseconds>(since);
  if (remaining >= microseconds(1)) {
    // Rounded up, since rounding down could make the timer fire just before the time-out is
    // reached.
    progressTimer_ = async::currentClock().startTimer(std::chrono::ceil<milliseconds>(remaining),
                                                      [this] { onProgressTimer(); });
    return;
  }
  progressTimer_.reset();
  record({.event = "stalled", .positionMs = millis(player_.position()), .bufferedMs = millis(player_.buffered())});
  if (!openingGeneration_) {
    buffering_ = true;
    notifySystem();
    scheduleRecovery();
  } else {
    // An open that is still running after the whole time-out will not come back.
    runDetached(finishFailedPlayback(std::nullopt));
  }
}

void CorvantaAudioHandler::scheduleRecovery() {
  // One failure can be reported by the player, the transfer and the watchdog. The pending timer
  // makes them share one attempt instead of using up several.
  if (!currentItem() || !wantsPlay_ || failed_ || recoveryTimer_ || throttledUntil_) return;
  if (!stall_.begin()) {
    cancelRecovery();
    runDetached(finishFailedPlayback(std::nullopt));
    return;
  }
  const auto delay = stall_.nextDelay();
  record({.event = "retry", .positionMs = millis(stall_.lastGoodPosition()), .attempt = stall_.attempts()});
  // The timer keeps the generation, so a pause or skip before it fires turns it into nothing.
  const std::uint64_t g = playGeneration_;
  recoveryTimer_ = async::currentClock().startTimer(delay, [this, g] {
    recoveryTimer_.reset();
    if (stillCurrent(g)) runDetached(recoverCurrent(g));
  });
}

async::Task<void> CorvantaAudioHandler::recoverCurrent(std::uint64_t g) {
  if (!stillCurrent(g)) co_return;
  std::exception_ptr error;
  try {
    // Goes through openCurrent without beginOpen, so the generation, the stall and the prefetch
    // flag carry over from the selection.
    co_await openCurrent(stall_.lastGoodPosition());
  } catch (...) {
    error = std::current_exception();
  }
  if (error && stillCurrent(g)) {
    deps_.trace->transportFailure("open", errorText(error));
    // A failed reopen asks for the next attempt, so the chain goes on until stall_.begin()
    // refuses.
    scheduleRecovery();
  }
}

void CorvantaAudioHandler::onTransferFailedLater(MediaItem item, std::exception_ptr error, std::uint64_t t,
                                                 std::string token) {
  async::spawn(scope_, onTransferFailed(std::move(item), std::move(error), t, std::move(token)), ignoreOutcome<void>);
}

async::Task<void> CorvantaAudioHandler::onTransferFailed(MediaItem item, std::exception_ptr error, std::uint64_t t,
                                                         std::string token) {
  auto current = currentItem();
  if (t != transferGeneration_ || !current || current->id() != item.id()) co_return;
  // A transfer that breaks during a pause starts no recovery; the marks make the next play()
  // reopen the item.
  if (!wantsPlay_) {
    reopenOnPlay_ = true;
    deadTransferId_ = item.id();
    co_return;
  }
  if (failed_) co_return;
  const std::uint64_t g = playGeneration_;
  deps_.trace->transportFailure("transfer", errorText(error));
  record({.event = "failed", .fault = transferFault(error)});

  std::optional<std::chrono::seconds> retryAfter;
  bool gone = false;
  bool unauthorized = false;
  // The error is sorted here and acted on below, because the branches have to wait and a catch
  // block cannot.
  try {
    std::rethrow_exception(error);
  } catch (const MediaRateLimitedException& e) {
    retryAfter = e.retryAfter();
  } catch (const OfflineMediaGoneException&) {
    gone = true;
  } catch (const MediaUnauthorizedException&) {
    unauthorized = true;
  } catch (...) {
  }

  if (retryAfter) {
    cancelRecovery();
    const auto wait = std::chrono::duration_cast<milliseconds>(*retryAfter);
    // Kept in wall-clock time because it is shown to the user as a local time; the timer below
    // runs for the same span. While it is set, scheduleRecovery and play() hold back.
    throttledUntil_ = async::currentClock().now() + wait;
    stall_.begin();
    buffering_ = false;
    const std::shared_ptr<Player> player = player_.player;
    Command hold = [player](PlayerDone done) { player->pause(std::move(done)); };
    try {
      co_await playerCall(hold);
    } catch (...) {
    }
    if (!stillCurrent(g)) co_return;
    notifySystem();
    const auto until = std::chrono::time_point_cast<microseconds>(*throttledUntil_);
    failures.emit(PlaybackFailure({.kind = PlaybackFailureKind::throttled,
                                   .item = item,
                                   .retryAt = time::DateTime::local(time::Instant(until.time_since_epoch()))}));
    recoveryTimer_ = async::currentClock().startTimer(wait, [this, g] {
      recoveryTimer_.reset();
      if (!stillCurrent(g)) return;
      // Cleared before the reopen, or a failure of that reopen could not schedule another attempt.
      throttledUntil_.reset();
      stall_.resetAttempts();
      runDetached(recoverCurrent(g));
    });
    co_return;
  }
  if (gone) {
    cancelRecovery();
    co_await finishFailedPlayback(PlaybackFailureKind::gone);
    co_return;
  }
  if (unauthorized) {
    // The item was already reopened with a renewed token and is refused again, so another renewal
    // would only go in circles.
    if (unauthorizedRetriedFor_ == item.id()) {
      co_await finishFailedPlayback(PlaybackFailureKind::unauthorized);
      co_return;
    }
    cancelRecovery();
    std::exception_ptr refreshError;
    try {
      // Renewed as every other refused call is: a token that a refresh has replaced since is not
      // refreshed again, and one of a session that has ended is renewed for nobody.
      co_await deps_.tokens->renew(std::move(token));
    } catch (...) {
      refreshError = std::current_exception();
    }
    if (playGeneration_ != g) co_return;
    if (refreshError) {
      if (!stillCurrent(g)) co_return;
      deps_.trace->transportFailure("open", errorText(refreshError));
      record({.event = "failed", .fault = openFault(refreshError)});
      buffering_ = true;
      notifySystem();
      // The renewal itself failed, for example without a network. The item is not marked as
      // retried, so a later refusal may renew again.
      scheduleRecovery();
      co_return;
    }
    unauthorizedRetriedFor_ = item.id();
    cancelRecovery();
    stall_.resetAttempts();
    co_await recoverCurrent(g);
    co_return;
  }
  if (isStorageFailure(error)) {
    // Stays set until the next openQueue, so the reopen below and the following items are passed
    // through without being stored.
    bypassCache_ = true;
    cancelRecovery();
    stall_.resetAttempts();
    co_await recoverCurrent(g);
    co_return;
  }
  // With this mark, progress does not clear the stall, and an end more than 5 s before the item's
  // length is taken as a break.
  deadTransferId_ = item.id();
  // The player may still hold seconds of the item and play them while the recovery waits: the
  // state says playing until the player itself reports that it waits or has run out.
  const PlayerState& now = player_.player->state();
  if (!now.playing || now.buffering) buffering_ = true;
  notifySystem();
  scheduleRecovery();
}

async::Task<void> CorvantaAudioHandler::finishFailedPlayback(std::optional<PlaybackFailureKind> kind) {
  // failed_ is set before the first wait below, so a second failure arriving meanwhile returns
  // here and is not announced twice.
  if (!wantsPlay_ || failed_) co_return;
  const std::uint64_t g = playGeneration_;
  failed_ = true;
  cancelWatchdog();
  record({.event = "failed"});
  if (failureReporter) failureReporter(std::make_exception_ptr(PlaybackStoppedException()));
  // wantsPlay_ stays set and the source is marked for reopening, so play() starts a new attempt
  // instead of resuming a dead stream.
  reopenOnPlay_ = true;
  cancelRecovery();
  playerPlaying_ = false;
  buffering_ = false;
  notifySystem();
  const PlaybackFailureKind given =
      kind.value_or(online ? PlaybackFailureKind::unavailable : PlaybackFailureKind::offline);
  failures.emit(PlaybackFailure({.kind = given, .item = currentItem()}));
  std::exception_ptr error;
  try {
    // A player that hangs must not hold up the end of the failure, so the wait is limited to 5 s.
    co_await pauseWithin(player_.player, kGiveUpPauseLimit);
    // If playback was started again during the pause, the focus belongs to it and must not be
    // released.
    if (g == playGeneration_ && failed_) co_await deactivateAudioSession();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) record({.event = "failed", .fault = openFault(error)});
}

}  // namespace corvanta::playback
