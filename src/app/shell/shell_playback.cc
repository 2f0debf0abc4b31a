/*
 * Turns the play requests of the shell's screens into queues on the playback port, then keeps long
 * queues supplied with further pages. A request starts its play, notes the queue revision, and
 * goes on to notices, paging and the player route only while that revision is current. Paging
 * records are kept per queue kind and tagged with a revision, so one left from a replaced queue is
 * ignored. The state listener set in the constructor drives page loads, undo notices, play
 * recording and video warnings, once watchQueuePaging and watchPlaybackHistory have switched them
 * on. Tasks run on the object's own scope, which the destructor cancels.
 */
#include "app/shell/shell_playback.h"

#include <algorithm>

#include "core/async/awaiters.h"
#include "core/async/clock.h"
#include "core/async/shared_result.h"
#include "core/time/secure_random.h"
#include "features/library/domain/media_mapping.h"
#include "features/playlists/domain/playlist.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {

using library::MediaItem;
using library::MediaKind;

namespace {

// Serves both as the size asked for and as the measure of a full page: a shorter page ends the
// paging, so the two uses have to agree.
constexpr int kShelfPageSize = 50;
constexpr int kFolderPageSize = 200;
// The next page is fetched once this many items or fewer follow the current one: in a queue of 50
// that starts at index 44, since 50 - 44 - 1 = 5.
constexpr int kLowQueue = 5;
// Together with the pause below this gives a prepared queue five chances, 2 seconds apart, so
// about 10 seconds plus the time of the loads.
constexpr int kPreparedQueueRetries = 5;
constexpr std::chrono::seconds kPreparedQueuePause{2};
// Multiplied by the number of failures in a row, so the waits grow: 5 seconds, then 10, then 15.
constexpr std::chrono::seconds kRetryStep{5};

// Keeps the order of the items, so the filtered queue plays in the order the screen showed.
std::vector<MediaItem> ofKind(const std::vector<MediaItem>& items, MediaKind kind) {
  std::vector<MediaItem> kept;
  std::copy_if(items.begin(), items.end(), std::back_inserter(kept),
               [kind](const MediaItem& entry) { return entry.kind() == kind; });
  return kept;
}

std::string noPlayableText(const l10n::AppLocalizations& texts, MediaKind kind) {
  return kind == MediaKind::video ? texts.noPlayableVideo() : texts.noPlayableMusic();
}

// The random seeds of the library and channel shuffles: [0, 2^31).
std::int64_t shuffleSeed() { return static_cast<std::int64_t>(time::secureRandomUint32() & 0x7fffffffu); }

}  // namespace

// The cursor of one channel radio play, shared by its pages.
struct ShellPlayback::Shuffle {
  std::int64_t seed = 0;
  std::optional<std::string> cursor;
  // Tells the two meanings of an empty cursor apart: before the first page it means the start,
  // after the last one it means the end.
  bool exhausted = false;
};

// A paused video counts as none, so resuming it looks like a change from none to its id.
std::optional<std::string> playingVideoId(const playback::PlaybackState& state) {
  if (!state.playing() || !state.current() || state.current()->kind() != MediaKind::video) return std::nullopt;
  return state.current()->id();
}

// With a metered link and no earlier warning, none to "a" warns and "a" to "b" warns, while "a" to
// "a" and "a" to none do not.
bool warnsAboutMeteredVideo(const std::optional<std::string>& previous, const std::optional<std::string>& next,
                            bool alreadyWarned, bool linkMetered) {
  return linkMetered && !alreadyWarned && next.has_value() && next != previous;
}

// The size is made signed before the subtraction, so an empty queue at index 0 gives -1 instead of
// wrapping to a huge number. That -1 also counts as a low queue.
int remainingInQueue(const playback::PlaybackState& state) {
  return static_cast<int>(state.queue().size()) - state.queueIndex() - 1;
}

ShellPlayback::ShellPlayback(ShellPlaybackPort& playback, ShellLibraryPort& library, ShellPlaybackScreen& screen,
                             PlayHistorySinks history, MeteredLinkPort metered)
    : playback_(playback),
      library_(library),
      screen_(screen),
      history_(std::move(history)),
      metered_(std::move(metered)) {
  lastRevision_ = playback_.queueRevision();
  // The listener holds a bare `this`, so the destructor has to remove it.
  unlisten_ = playback_.listen([this] { onStateChanged(); });
}

ShellPlayback::~ShellPlayback() {
  // The alive mark goes first, which turns the undo action of a snack bar that is still showing
  // into a no-op. Then the listener is removed so that no state change starts new work, and last
  // the running tasks are cancelled.
  alive_.reset();
  if (unlisten_) unlisten_();
  scope_.cancelAll();
}

// The callbacks hold a bare `this` and must not be called once this object is gone. Each one wraps
// its method in onShellScope, so the caller can await the outcome without owning the work.
PlayCallbacks ShellPlayback::callbacks() {
  PlayCallbacks play;
  play.playShelfQueue = [this](MediaItem item, std::vector<MediaItem> items, ShelfPlayOptions options) {
    return onShellScope(playShelfQueue(std::move(item), std::move(items), std::move(options)));
  };
  play.playSearchResults = [this](MediaItem item, std::vector<MediaItem> results) {
    return onShellScope(playSearchResults(std::move(item), std::move(results)));
  };
  play.playDownloadedQueue = [this](MediaItem item, std::vector<MediaItem> list) {
    return onShellScope(playDownloadedQueue(std::move(item), std::move(list)));
  };
  play.playQueue = [this](MediaItem item, std::vector<MediaItem> list) {
    return onShellScope(playQueue(std::move(item), std::move(list)));
  };
  play.playChat = [this](telegram_sources::TelegramChatSummary chat) { return onShellScope(playChat(std::move(chat))); };
  play.playFolder = [this](std::vector<std::int64_t> chatIds, MediaKind kind) {
    return onShellScope(playFolder(std::move(chatIds), kind));
  };
  play.playPlaylist = [this](playlists::Playlist playlist) { return onShellScope(playPlaylist(std::move(playlist))); };
  play.shufflePlayLibrary = [this](MediaKind kind) { return onShellScope(shufflePlayLibrary(kind)); };
  play.shufflePlayChannels = [this] { return onShellScope(shufflePlayChannels()); };
  play.openPlayer = [this](bool withQueue) { return onShellScope(openPlayer(withQueue)); };
  return play;
}

// A callback runs on the shell's scope, not its caller's: a screen that goes does not stop it.
async::Task<void> ShellPlayback::onShellScope(async::Task<void> task) {
  // The completion handler and the waiter both hold the result, so it stays alive when the
  // caller's coroutine goes first.
  auto result = std::make_shared<async::SharedResult<void>>();
  async::spawn(scope_, std::move(task), [result](async::Outcome<void> outcome) { result->settle(std::move(outcome)); });
  co_await async::SharedResult<void>::wait(result);
}

// The outcome is dropped, failures included, so this suits tasks that tell their own failures or
// whose failure needs no telling.
void ShellPlayback::runDetached(async::Task<void> task) {
  async::spawn(scope_, std::move(task), [](async::Outcome<void>) {});
}

// For page loads: loadMore has already arranged its retry by the time it rethrows, so the failure
// has no further use here.
void ShellPlayback::runIgnoringFailure(async::Task<int> task) {
  async::spawn(scope_, std::move(task), [](async::Outcome<int>) {});
}

// An unknown connection state counts as available; a network that is off counts as offline
// whatever the connection says.
bool ShellPlayback::isOffline() const {
  return library_.networkOffline() || library_.connectionUnavailable().value_or(false);
}

// Looks at the connection alone. With the network off and the connection state unknown this is
// false while isOffline is true, so the two are not interchangeable.
bool ShellPlayback::libraryUnavailable() const { return library_.connectionUnavailable().value_or(false); }

// The check to make after an await: it fails once the screen has gone or another play has replaced
// the queue, and the caller must then leave notices, paging and the player alone.
bool ShellPlayback::current(std::int64_t revision) const {
  return screen_.mounted() && playback_.queueRevision() == revision;
}

// `play` moves the revision when it starts: start it, read the revision, then wait for its outcome.
async::Task<std::int64_t> ShellPlayback::startPlay(MediaItem item, std::vector<MediaItem> items,
                                                   playback::PlayOptions options) {
  auto result = std::make_shared<async::SharedResult<void>>();
  async::spawn(scope_, playback_.play(std::move(item), std::move(items), std::move(options)),
               [result](async::Outcome<void> outcome) { result->settle(std::move(outcome)); });
  // Read before the wait on purpose: afterwards a later play could have moved the revision, and
  // this request would take that queue for its own.
  const std::int64_t revision = playback_.queueRevision();
  co_await async::SharedResult<void>::wait(result);
  co_return revision;
}

// A play whose refusal is told here; none when it was refused.
async::Task<std::optional<std::int64_t>> ShellPlayback::startPlayTelling(MediaItem item, std::vector<MediaItem> items,
                                                                        playback::PlayOptions options) {
  std::exception_ptr failure;
  try {
    co_return co_await startPlay(std::move(item), std::move(items), std::move(options));
  } catch (...) {
    failure = std::current_exception();
  }
  if (screen_.mounted()) screen_.showSnackBar(screen_.errorMessage(failure));
  // The failure has been told by now, so callers just stop on an empty result and do not report it
  // again.
  co_return std::nullopt;
}

// Any failure of `task` is told here.
async::Task<void> ShellPlayback::tellingFailure(async::Task<void> task) {
  std::exception_ptr failure;
  try {
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure ends here: the awaiting caller sees a normal finish, and nothing is shown when the
  // screen has gone.
  if (failure && screen_.mounted()) screen_.showSnackBar(screen_.errorMessage(failure));
}

// ---- the player route ----

async::Task<void> ShellPlayback::openPlayer(bool withQueue) {
  // Counts explicit requests, even when the player is already open. The opening that follows a
  // play goes straight to pushPlayer and is not tracked.
  screen_.track("player_opened", {});
  co_await pushPlayer(withQueue);
}

// In the narrow layout a video opens the player by itself, while audio does so only when `always`
// is set, as the two shuffles do through their openPlayer option.
async::Task<void> ShellPlayback::showPlayerAfterPlay(MediaItem item, bool always) {
  // In the wide layout the mini player and the queue column show playback already.
  if (screen_.wideLayout() || !(always || item.kind() == MediaKind::video)) co_return;
  co_await pushPlayer(false);
}

async::Task<void> ShellPlayback::pushPlayer(bool withQueue) {
  if (playerRouteOpen_) co_return;
  // Set before the await, so a second request that arrives while the route is being shown returns
  // at once instead of stacking another player.
  playerRouteOpen_ = true;
  std::exception_ptr failure;
  try {
    co_await screen_.pushPlayerRoute(withQueue);
  } catch (...) {
    failure = std::current_exception();
  }
  // Has to be cleared after a failed push too, or the player could not be opened again; that is
  // why the exception is held back and rethrown only afterwards.
  playerRouteOpen_ = false;
  if (failure) std::rethrow_exception(failure);
}

// Keeps the target inside the item: 4 s with a step of -10 s gives 0, and 175 s of 180 s with a
// step of +10 s gives 180 s. A duration of 0 sets no upper limit.
void ShellPlayback::seekBy(std::chrono::microseconds delta) {
  const playback::PlaybackState& state = playback_.state();
  if (!state.current()) return;
  auto target = state.position() + delta;
  if (target.count() < 0) target = std::chrono::microseconds(0);
  if (state.duration().count() > 0 && target > state.duration()) target = state.duration();
  runDetached(playback_.seek(target));
}

// ---- play callbacks ----

async::Task<void> ShellPlayback::playShelfQueue(MediaItem item, std::vector<MediaItem> items,
                                                ShelfPlayOptions options) {
  // Read once before the first await, so the play option and the partial-queue notice below go by
  // the same answer.
  const bool offline = isOffline();
  // Taken before the list is filtered or moved, since paging offsets count the source's items and
  // not the queue's. With 30 audio and 20 video items and an audio item chosen, 30 are queued but
  // the next page starts at 50.
  const auto sourceCount = static_cast<std::int64_t>(items.size());
  const MediaKind kind = item.kind();
  const bool mixed =
      std::any_of(items.begin(), items.end(), [kind](const MediaItem& entry) { return entry.kind() != kind; });
  std::vector<MediaItem> list = mixed ? ofKind(items, kind) : std::move(items);
  // Counted after the filter, so items of the other kind are not reported as missing offline.
  const std::size_t asked = list.size();
  playback::PlayOptions play;
  play.offlineOnly = offline;
  play.sourceLabel = options.sourceLabel;
  play.windowed = options.windowed;
  const std::optional<std::int64_t> revision = co_await startPlayTelling(item, std::move(list), play);
  if (!revision || !current(*revision)) co_return;
  if (offline) reportPartialQueue(asked);
  // Without a loader no record is armed. An older record of this queue kind may remain in the map,
  // but its revision no longer matches, so it stays inactive.
  if (options.loadMore) {
    ActiveQueuePaging record;
    record.loadMore = options.loadMore;
    record.pageSize = kShelfPageSize;
    record.offset = sourceCount;
    record.revision = playback_.queueRevision();
    record.windowed = options.windowed;
    armQueuePaging(record);
  }
  reportSkippedDuplicates();
  if (screen_.mounted()) co_await showPlayerAfterPlay(item, options.openPlayer);
}

void ShellPlayback::reportPartialQueue(std::size_t asked) {
  if (!screen_.mounted()) return;
  const std::size_t queued = playback_.state().queue().size();
  // With 40 asked for and 12 queued the notice names 12. An empty queue or a complete one gives no
  // notice.
  if (queued > 0 && queued < asked)
    screen_.showSnackBar(screen_.texts().offlinePartialQueue(static_cast<std::int64_t>(queued)));
}

void ShellPlayback::reportSkippedDuplicates() {
  if (duplicatesReported_ || !screen_.mounted()) return;
  const int count = playback_.skippedDuplicateCount();
  if (count <= 0) return;
  // Set once and not cleared here, so later queues with duplicates stay quiet.
  duplicatesReported_ = true;
  screen_.showSnackBar(screen_.texts().duplicatesSkipped(count));
}

// No paging record is armed, so the queue ends with the results that were passed in.
async::Task<void> ShellPlayback::playSearchResults(MediaItem item, std::vector<MediaItem> results) {
  playback::PlayOptions play;
  play.sourceLabel = "search";
  const std::optional<std::int64_t> revision = co_await startPlayTelling(item, std::move(results), play);
  if (!revision || !current(*revision)) co_return;
  co_await showPlayerAfterPlay(item);
}

async::Task<void> ShellPlayback::playDownloadedQueue(MediaItem item, std::vector<MediaItem> list) {
  playback::PlayOptions play;
  // Set whatever the connection is, unlike in the other plays, which decide it from the connection
  // state.
  play.offlineOnly = true;
  play.sourceLabel = "downloads";
  co_await playListed(std::move(item), std::move(list), std::move(play));
}

async::Task<void> ShellPlayback::playQueue(MediaItem item, std::vector<MediaItem> list) {
  playback::PlayOptions play;
  play.offlineOnly = libraryUnavailable();
  // This refers into `item`, so the label has to be copied out before `item` is moved into
  // playListed. A missing or empty title falls back to "library".
  const auto& source = item.sourceTitle();
  play.sourceLabel = source && !source->empty() ? *source : std::string("library");
  co_await playListed(std::move(item), std::move(list), std::move(play));
}

// The plays whose failures reach their callers.
async::Task<void> ShellPlayback::playListed(MediaItem item, std::vector<MediaItem> list, playback::PlayOptions options) {
  const std::int64_t revision = co_await startPlay(item, std::move(list), std::move(options));
  if (!current(revision)) co_return;
  reportSkippedDuplicates();
  co_await showPlayerAfterPlay(item);
}

async::Task<void> ShellPlayback::playChat(telegram_sources::TelegramChatSummary chat) {
  // The id is read before the next line moves the chat away. The chat travels along so that an
  // empty queue can open its media page instead.
  std::vector<std::int64_t> chatIds(1, chat.id());
  std::optional<telegram_sources::TelegramChatSummary> fallback(std::move(chat));
  co_await playFolder(std::move(chatIds), MediaKind::audio, std::move(fallback));
}

// Any failure takes the preparing notice down and is told here, once; the caller sees none.
async::Task<void> ShellPlayback::playFolder(std::vector<std::int64_t> chatIds, MediaKind kind,
                                            std::optional<telegram_sources::TelegramChatSummary> chat) {
  std::exception_ptr failure;
  try {
    co_await playFolderNow(std::move(chatIds), kind, std::move(chat));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !screen_.mounted()) co_return;
  screen_.hideCurrentSnackBar();
  screen_.showSnackBar(screen_.errorMessage(failure));
}

async::Task<std::vector<MediaItem>> ShellPlayback::waitForPreparedQueue(std::vector<std::int64_t> chatIds,
                                                                        MediaKind kind,
                                                                        std::optional<std::int64_t> minimumDuration) {
  for (int attempt = 0; attempt < kPreparedQueueRetries; ++attempt) {
    // The pause comes before the load because the caller has just found the queue empty. The first
    // load that brings items ends the loop; after five empty ones the result is empty too.
    co_await async::delay(kPreparedQueuePause);
    auto items = co_await library_.loadQueue(chatIds, kind, minimumDuration);
    if (!items.empty()) co_return items;
  }
  co_return std::vector<MediaItem>{};
}

async::Task<void> ShellPlayback::playFolderNow(std::vector<std::int64_t> chatIds, MediaKind kind,
                                               std::optional<telegram_sources::TelegramChatSummary> chat) {
  const auto started = async::currentClock().monotonicNow();
  const bool offline = libraryUnavailable();
  // Read once and reused for the first load, the retries and the later pages. A different value
  // between pages would filter another list, and the offsets would no longer line up.
  const std::optional<std::int64_t> minimumDuration = co_await library_.minimumDuration();
  screen_.hideCurrentSnackBar();
  screen_.showPreparingQueue(screen_.texts().preparingPlaybackQueue());
  // Preparing media needs both a connection and at least one chat. Otherwise the queue is loaded
  // just once, without the retries.
  const bool asksService = !offline && !chatIds.empty();
  if (asksService) co_await library_.prepareFolderMedia(chatIds);
  std::vector<MediaItem> items = co_await library_.loadQueue(chatIds, kind, minimumDuration);
  if (items.empty() && asksService) items = co_await waitForPreparedQueue(chatIds, kind, minimumDuration);
  if (!screen_.mounted()) co_return;
  screen_.hideCurrentSnackBar();
  if (items.empty()) {
    // Four ways out of an empty queue: a single chat opens its media page when the library is
    // available and gets the nothing-playable text when it is not. A folder with chats, when
    // available, keeps the preparing text and refreshes the library in the background; a folder
    // that is unavailable or has no chats gets the nothing-playable text.
    if (!chat || offline) {
      const l10n::AppLocalizations& texts = screen_.texts();
      screen_.showSnackBar(offline || chatIds.empty() ? noPlayableText(texts, kind) : texts.preparingPlaybackQueue());
      if (asksService) runDetached(library_.refresh());
    } else {
      co_await screen_.openChatMedia(*chat, false);
    }
    co_return;
  }
  // The first item and the count are copied out before the list is moved into the play.
  const MediaItem first = items.front();
  const auto played = static_cast<std::int64_t>(items.size());
  playback::PlayOptions play;
  play.offlineOnly = offline;
  play.sourceLabel = chat ? chat->title() : std::string("library");
  // Uses the plain startPlay, so a refusal reaches playFolder, which takes down the notice and
  // tells it once.
  const std::int64_t revision = co_await startPlay(first, std::move(items), play);
  if (!current(revision)) co_return;
  // Measured from the request to the started play, so it includes preparing and any pauses for the
  // prepared queue.
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(async::currentClock().monotonicNow() - started);
  screen_.track("queue_prepared", {{"count", static_cast<std::int64_t>(playback_.state().queue().size())},
                                   {"kind", std::string(library::mediaKindName(kind))},
                                   {"ms", static_cast<std::int64_t>(elapsed.count())}});
  reportSkippedDuplicates();
  if (!offline) {
    ActiveQueuePaging record;
    ShellLibraryPort* library = &library_;
    // Called long after this coroutine has ended, so it owns copies of the chat ids and filters
    // and holds the library port, not this object.
    record.loadMore = [library, chatIds, kind, minimumDuration](std::int64_t offset) {
      return library->loadQueuePage(chatIds, kind, minimumDuration, offset);
    };
    record.pageSize = kFolderPageSize;
    // The number of items loaded, not the queue's size: playback may have skipped duplicates, and
    // the source's offsets still count those.
    record.offset = played;
    record.revision = playback_.queueRevision();
    armQueuePaging(record);
  } else {
    // An offline queue has no further pages, so any record left for this queue kind is removed.
    armQueuePaging(std::nullopt);
  }
  if (screen_.mounted()) co_await showPlayerAfterPlay(first);
}

async::Task<void> ShellPlayback::playPlaylist(playlists::Playlist playlist) {
  // A playlist of any kind but video is played as audio.
  const MediaKind kind = playlist.kind() == playlists::PlaylistKind::video ? MediaKind::video : MediaKind::audio;
  std::vector<MediaItem> queue;
  std::exception_ptr failure;
  try {
    queue = co_await library_.playlistQueue(playlist, kind);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!screen_.mounted()) co_return;
  if (failure) {
    // Only a failure to load the playlist gets the playlist's own message; a refused play is told
    // by playShelfQueue.
    screen_.showSnackBar(screen_.playlistErrorMessage(failure));
    co_return;
  }
  if (queue.empty()) {
    screen_.showSnackBar(noPlayableText(screen_.texts(), kind));
    co_return;
  }
  // No loader is set: the playlist's whole queue is played at once and no paging follows.
  ShelfPlayOptions options;
  options.sourceLabel = playlist.name();
  const MediaItem first = queue.front();
  co_await playShelfQueue(first, std::move(queue), std::move(options));
}

async::Task<std::vector<MediaItem>> ShellPlayback::libraryPage(ShellLibraryPort* library, MediaKind kind,
                                                               std::int64_t seed, std::int64_t offset) {
  library::MediaQuery query;
  query.kind = kind;
  query.limit = kShelfPageSize;
  query.offset = offset;
  query.sort = library::MediaSort::random;
  query.seed = seed;
  co_return co_await library->searchMedia(std::move(query));
}

async::Task<void> ShellPlayback::shufflePlayLibrary(MediaKind kind) { co_await tellingFailure(shuffleLibraryNow(kind)); }

async::Task<void> ShellPlayback::shuffleLibraryNow(MediaKind kind) {
  const std::int64_t seed = shuffleSeed();
  auto result = co_await libraryPage(&library_, kind, seed, 0);
  if (result.empty()) {
    // When the wished kind has nothing, the other one is tried. `kind` itself is changed, so the
    // later pages ask for the kind that was found.
    kind = kind == MediaKind::audio ? MediaKind::video : MediaKind::audio;
    result = co_await libraryPage(&library_, kind, seed, 0);
  }
  if (!screen_.mounted()) co_return;
  if (result.empty()) {
    screen_.showSnackBar(screen_.texts().shelfEmptyForNow());
    co_return;
  }
  ShelfPlayOptions options;
  ShellLibraryPort* library = &library_;
  // One seed keeps the later pages in the same random order.
  options.loadMore = [library, kind, seed](std::int64_t offset) { return libraryPage(library, kind, seed, offset); };
  options.openPlayer = true;
  const MediaItem first = result.front();
  co_await playShelfQueue(first, std::move(result), std::move(options));
}

async::Task<std::vector<MediaItem>> ShellPlayback::radioPage(ShellLibraryPort* library, std::shared_ptr<Shuffle> shuffle) {
  // Needed because an empty cursor is also how the first page is asked for: without this check an
  // ended radio would start over.
  if (shuffle->exhausted) co_return std::vector<MediaItem>{};
  const auto page = co_await library->channelRadioPage(shuffle->cursor, kShelfPageSize, shuffle->seed);
  shuffle->cursor = page.nextCursor;
  if (!page.nextCursor) shuffle->exhausted = true;
  std::vector<MediaItem> items;
  items.reserve(page.items.size());
  for (const auto& media : page.items) items.push_back(library::mediaItemFromTelegram(media));
  co_return items;
}

async::Task<void> ShellPlayback::shufflePlayChannels() { co_await tellingFailure(shuffleChannelsNow()); }

async::Task<void> ShellPlayback::shuffleChannelsNow() {
  // Shared between the first page and the loader. Copies of the loader, such as the one kept for
  // undo, go on from the same cursor.
  auto shuffle = std::make_shared<Shuffle>();
  shuffle->seed = shuffleSeed();
  auto page = co_await radioPage(&library_, shuffle);
  if (!screen_.mounted()) co_return;
  if (page.empty()) {
    screen_.showSnackBar(screen_.texts().shelfEmptyForNow());
    co_return;
  }
  ShelfPlayOptions options;
  ShellLibraryPort* library = &library_;
  // The radio goes on from its cursor: the offset is not needed.
  options.loadMore = [library, shuffle](std::int64_t) { return radioPage(library, shuffle); };
  options.openPlayer = true;
  // Makes loadMore trim the queue's history after each page it appends, so an endless radio does
  // not grow without limit.
  options.windowed = true;
  const MediaItem first = page.front();
  co_await playShelfQueue(first, std::move(page), std::move(options));
}

// ---- queue paging ----

std::shared_ptr<ActiveQueuePaging> ShellPlayback::activeRecord() const {
  // A record is active only when it belongs to the present queue kind and carries the present
  // revision. Outdated records may stay in the map; this check is what makes them harmless.
  const playback::PlaybackState& state = playback_.state();
  if (!state.queueKind()) return nullptr;
  auto found = pagings_.find(*state.queueKind());
  if (found == pagings_.end() || found->second->revision != playback_.queueRevision()) return nullptr;
  return found->second;
}

// The pointer is owned by the map and ends when its record is replaced or erased, so it must not
// be kept across an await.
ActiveQueuePaging* ShellPlayback::activeQueuePaging() { return activeRecord().get(); }

void ShellPlayback::armQueuePaging(std::optional<ActiveQueuePaging> record) {
  const playback::PlaybackState& state = playback_.state();
  if (!state.queueKind()) return;
  if (!record) {
    pagings_.erase(*state.queueKind());
  } else {
    // A new object even for the same queue kind: a page still loading for the old record then
    // finds itself inactive and is discarded.
    pagings_[*state.queueKind()] = std::make_shared<ActiveQueuePaging>(std::move(*record));
  }
  notifyActivePaging();
  // A short queue may be low from the start, and no change in the remaining count would announce
  // it: with 3 items at index 0 only 2 remain, so the next page is fetched now.
  if (record && remainingInQueue(playback_.state()) <= kLowQueue) runIgnoringFailure(loadMoreActiveQueue());
}

void ShellPlayback::notifyActivePaging() {
  const bool active = activeRecord() != nullptr;
  // The screen hears only of a change between having an active record and having none, not of
  // every state change.
  if (active == hadActivePaging_) return;
  hadActivePaging_ = active;
  screen_.activePagingChanged();
}

// Gives 0 when there is no active record, a page is already loading or the source has ended. The
// loading check keeps a record to one page at a time, so no offset is fetched twice.
async::Task<int> ShellPlayback::loadMoreActiveQueue() {
  auto record = activeRecord();
  if (!record || record->loading || !record->hasMore) co_return 0;
  co_return co_await loadMore(std::move(record));
}

async::Task<int> ShellPlayback::loadMore(std::shared_ptr<ActiveQueuePaging> record) {
  record->loading = true;
  int result = 0;
  std::exception_ptr failure;
  try {
    auto page = co_await record->loadMore(record->offset);
    // The queue was replaced, or its kind switched, while the page loaded.
    if (activeRecord() == record) {
      if (page.empty()) {
        record->hasMore = false;
      } else {
        // Offsets and the short-page test use the full page, the queue only the matching items: a
        // page of 50 with 20 of the current kind moves the offset by 50, appends 20 and returns
        // 50.
        const auto length = static_cast<int>(page.size());
        const auto& now = playback_.state().current();
        std::vector<MediaItem> kept = now ? ofKind(page, now->kind()) : std::move(page);
        record->offset += length;
        // A page of 37 when 50 were asked for is the last one, which saves an extra request for an
        // empty page.
        if (length < record->pageSize) record->hasMore = false;
        if (!kept.empty()) {
          // Passing the record's revision ties the append to the queue the page was loaded for.
          // Without a count back, nothing is trimmed and the result stays 0.
          const std::optional<int> added = co_await playback_.appendToQueue(std::move(kept), record->revision);
          if (added) {
            if (record->windowed) playback_.trimQueueHistory();
            // An appended page ends the run of failures, so the next failure starts again from the
            // shortest wait.
            record->failures = 0;
            result = length;
          }
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared on failure as well, and before the retry is scheduled; a record left as loading would
  // never fetch again.
  record->loading = false;
  if (failure) {
    scheduleRetry(record);
    // Passed on for callers that await the load themselves; the retry is already on its way.
    std::rethrow_exception(failure);
  }
  co_return result;
}

void ShellPlayback::scheduleRetry(std::shared_ptr<ActiveQueuePaging> record) {
  // After the fifth failure in a row only the next trigger tries again.
  if (record->failures >= kMaxRetries) return;
  // Raised before the wait is worked out, so the first failure waits 5 seconds and not 0.
  ++record->failures;
  runDetached(retryAfter(record, kRetryStep * record->failures));
}

async::Task<void> ShellPlayback::retryAfter(std::shared_ptr<ActiveQueuePaging> record, std::chrono::seconds wait) {
  co_await async::delay(std::chrono::duration_cast<async::Duration>(wait));
  // The queue may have been replaced during the wait; its record is then no longer active and the
  // retry lapses. loadMoreActiveQueue checks again whether a page is loading or the source has
  // ended.
  if (!screen_.mounted() || activeRecord() != record) co_return;
  runIgnoringFailure(loadMoreActiveQueue());
}

void ShellPlayback::watchQueuePaging() {
  if (pagingWatched_) return;
  pagingWatched_ = true;
  // Starts from the present count, so only a later change triggers a load; this call fetches
  // nothing itself.
  lastRemaining_ = remainingInQueue(playback_.state());
}

void ShellPlayback::onStateChanged() {
  const playback::PlaybackState& state = playback_.state();
  if (historyWatched_) {
    const std::int64_t revision = playback_.queueRevision();
    if (revision != lastRevision_) {
      // The new revision is stored before the handler runs, so a state change raised from inside
      // it does not report the same replacement again.
      const std::int64_t previous = std::exchange(lastRevision_, revision);
      onQueueRevision(previous, revision);
    }
  } else {
    lastRevision_ = playback_.queueRevision();
  }
  if (pagingWatched_) {
    const int remaining = remainingInQueue(state);
    // Acts on a changed count only, so updates that merely move the position do not ask for pages.
    if (remaining != lastRemaining_) {
      lastRemaining_ = remaining;
      if (remaining <= kLowQueue) runIgnoringFailure(loadMoreActiveQueue());
    }
  }
  if (historyWatched_) {
    observePlay();
    std::optional<std::string> id;
    if (state.current()) id = state.current()->id();
    // Compares ids, so the check for metered links runs once when a video becomes current and not
    // on its pauses or seeks.
    if (id != lastCurrentId_) {
      lastCurrentId_ = id;
      if (state.current() && state.current()->kind() == MediaKind::video) runDetached(warnVideoOnMobileData());
    }
  }
  notifyActivePaging();
}

void ShellPlayback::onQueueRevision(std::int64_t previous, std::int64_t next) {
  // Copied now, because the clearing below or a newly armed record can drop it from the map before
  // the user chooses undo.
  std::optional<ActiveQueuePaging> old;
  for (const auto& [kind, record] : pagings_) {
    if (record->revision == previous) {
      old = *record;
      break;
    }
  }
  if (playback_.state().queue().empty()) pagings_.clear();
  if (activeRecord() && remainingInQueue(playback_.state()) <= kLowQueue) runIgnoringFailure(loadMoreActiveQueue());
  if (!screen_.mounted() || !playback_.canUndoQueue(next)) return;
  // The snack bar can outlast this object. The weak mark expires in the destructor, and it is
  // tested before `this` is touched.
  std::weak_ptr<bool> alive = alive_;
  screen_.showUndoSnackBar(screen_.texts().queueReplaced(), [this, alive, next, old] {
    if (alive.expired()) return;
    runDetached(undoReplacement(next, old));
  });
}

async::Task<void> ShellPlayback::undoReplacement(std::int64_t revision, std::optional<ActiveQueuePaging> old) {
  if (!screen_.mounted()) co_return;
  const bool undone = co_await playback_.undoQueue(revision);
  if (!undone || !screen_.mounted() || !old) co_return;
  // The record is rebuilt under the revision read after the undo, since its old tag would no
  // longer match. Offset and loader carry on where they were, while the loading flag and the
  // failure count start afresh.
  ActiveQueuePaging record;
  record.loadMore = old->loadMore;
  record.pageSize = old->pageSize;
  record.windowed = old->windowed;
  record.offset = old->offset;
  record.hasMore = old->hasMore;
  record.revision = playback_.queueRevision();
  armQueuePaging(record);
}

// ---- play recording and metered-video notices ----

void ShellPlayback::watchPlaybackHistory() {
  if (historyWatched_) return;
  screen_.watchSearchKeyboard();
  historyWatched_ = true;
  // The present revision and item become the baseline, so a queue that is already there brings no
  // undo notice and its current video no warning.
  lastRevision_ = playback_.queueRevision();
  const playback::PlaybackState& state = playback_.state();
  lastCurrentId_ = state.current() ? std::optional<std::string>(state.current()->id()) : std::nullopt;
  // The play count hears the present state at once.
  observePlay();
}

void ShellPlayback::observePlay() {
  const playback::PlaybackState& state = playback_.state();
  std::optional<std::string> id;
  if (state.current()) id = state.current()->id();
  // The counter is asked first, even with no current item, so that it also sees an item go away.
  // Only when it reports a play and there is an item is anything recorded.
  if (!playCounter_.observe(id, state.position(), state.duration(), state.playing()) || !state.current()) return;
  const MediaItem item = *state.current();
  // Runs apart from the recent-play record, so a failure of one does not stop the other.
  if (history_.recordWeekly) runDetached(history_.recordWeekly());
  runDetached(recordRecentPlay(item));
}

async::Task<void> ShellPlayback::recordRecentPlay(MediaItem item) {
  // The play is recorded and marked pending before it is sent, so a failed send leaves the mark
  // behind. If this first step fails, nothing is sent and the recent plays are not invalidated.
  try {
    if (history_.recordRecent) co_await history_.recordRecent(item);
    if (history_.markPending) co_await history_.markPending(item.id());
  } catch (...) {
    co_return;
  }
  try {
    co_await library_.recordPlay(item.id());
    if (history_.markSynced) co_await history_.markSynced(item.id());
  } catch (...) {
    // The play stays pending; start-up sends it again.
  }
  // Reached whether or not the send worked, because the recent plays have changed either way.
  if (history_.invalidateRecentPlays) history_.invalidateRecentPlays();
}

// Stays quiet when the stored flag says the user was warned, when there is no way to check the
// link, or when the link is not metered. An unknown flag counts as not warned, and a failed check
// gives no notice.
async::Task<void> ShellPlayback::warnVideoOnMobileData() {
  try {
    if (metered_.readWarned && metered_.readWarned().value_or(false)) co_return;
    if (!metered_.isMeteredNow) co_return;
    const bool meteredNow = co_await metered_.isMeteredNow();
    if (!meteredNow) co_return;
    if (metered_.storeWarned) metered_.storeWarned();
    if (screen_.mounted()) screen_.showSnackBar(screen_.texts().videoMobileDataWarning());
  } catch (...) {
  }
}

void ShellPlayback::onPlayingVideoChanged(const std::optional<std::string>& previous,
                                          const std::optional<std::string>& next) {
  // Uses the latest known link state without waiting for a new check; an unknown one counts as not
  // metered.
  const bool metered = metered_.latestMetered ? metered_.latestMetered().value_or(false) : false;
  if (!warnsAboutMeteredVideo(previous, next, meteredVideoWarned_, metered)) return;
  // Held in memory, so this notice comes at most once per object; it is separate from the stored
  // flag that warnVideoOnMobileData uses.
  meteredVideoWarned_ = true;
  if (screen_.mounted()) screen_.showSnackBar(screen_.texts().videoOnMobileData());
}

}  // namespace corvanta::shell
