/*
 * Keeps a play queue for each media kind, drives the audio handler with the active one and
 * publishes what screens see as PlaybackState. Commands change the private fields first (queue_,
 * index_, sourceOrder_, the modes), then either open the item at index_ through openCurrent() or
 * pass an edited queue on through applyQueue(). The player's streams and the handler's events come
 * back through the listeners that createPlayer() adds, and they correct index_ and the published
 * state. Much of the work is asynchronous, so steps after a co_await compare life_, queueRevision_
 * or openGeneration_ with what they were. saveQueue() stores the queues through a single writer.
 */
#include "features/playback/application/playback_controller.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "core/async/awaiters.h"
#include "core/async/main_context.h"
#include "core/json/json_format_error.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/mpv_player.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/data/video_controller.h"
#include "plugins/video_output/video_output.h"
#include "features/playback/domain/queue_duplicates.h"
#include "features/playback/domain/queue_operations.h"
#include "features/playback/domain/stored_queue.h"

namespace corvanta::playback {

using library::MediaItem;
using library::MediaKind;
using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

// previous() and canGoPrevious() share this limit: at exactly 4.0 s previous() still goes to the
// item before, at 4.1 s it seeks to zero.
constexpr microseconds kPreviousRestartsAfter{4'000'000};
constexpr std::chrono::seconds kLongestUnknownDuration{604'800};
constexpr milliseconds kUndoLifetime{8000};
constexpr milliseconds kHandoffUndoLifetime{45000};
constexpr milliseconds kAttemptTimeout{30000};
constexpr milliseconds kSaveEvery{30000};
constexpr milliseconds kFadeLength{30000};
constexpr std::chrono::minutes kSleepExtension{15};

const char* kindName(MediaKind kind) { return kind == MediaKind::video ? "video" : "audio"; }

// Reverse of kindName() for stored text. A name it doesn't know gives nothing, and restoreQueue()
// then gives up.
std::optional<MediaKind> kindNamed(std::string_view name) {
  if (name == "audio") return MediaKind::audio;
  if (name == "video") return MediaKind::video;
  return std::nullopt;
}

MediaKind otherKind(MediaKind kind) { return kind == MediaKind::audio ? MediaKind::video : MediaKind::audio; }

// An empty list mixes nothing and gives false, so callers that need at least one item have to test
// for that themselves.
bool mixesKinds(const std::vector<MediaItem>& items, MediaKind kind) {
  return std::any_of(items.begin(), items.end(), [kind](const MediaItem& i) { return i.kind() != kind; });
}

// Gives the first match, or -1 when the id isn't queued; applyQueue() ignores a negative index.
int indexOf(const std::vector<MediaItem>& items, const std::string& id) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].id() == id) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> idsOf(const std::vector<MediaItem>& items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.id());
  return ids;
}

time::Instant instantOf(async::WallTime time) {
  return time::Instant(std::chrono::duration_cast<microseconds>(time.time_since_epoch()));
}

}  // namespace

// ---- playback attempts -----------------------------------------------------------------------

struct PlaybackController::FirstSound {
  bool complete = false;
  // Time from the start of the attempt to its first sound. Stays empty when the attempt ended as
  // cancelled, failed or timed out.
  std::optional<std::int64_t> ms;
  std::vector<std::function<void()>> waiters;

  // The waiters are moved to a local list before they are called, so code they resume can't change
  // the list being walked.
  void finish(std::optional<std::int64_t> value) {
    if (complete) return;
    complete = true;
    ms = value;
    auto waiting = std::move(waiters);
    for (auto& w : waiting) w();
  }
};

// Times one try at playing an item and reports at most one outcome: started, failed, cancelled or
// timeout. The time-out comes from its own timer, the others from finishAttempt().
class PlaybackController::Attempt {
 public:
  using Finish = std::function<void(const std::string& outcome, std::optional<std::int64_t> ms)>;

  explicit Attempt(Finish finish)
      : finish_(std::move(finish)), startedAt_(async::currentClock().monotonicNow()) {
    timer_ = async::currentClock().startTimer(kAttemptTimeout, [this] { this->finish("timeout"); });
  }

  // Reports once; a late first sound after a time-out, or the reverse, reports nothing.
  void finish(const std::string& outcome) {
    if (finished_) return;
    finished_ = true;
    timer_.reset();
    std::optional<std::int64_t> ms;
    // Only a real start has a meaningful time; the other outcomes are reported without one.
    if (outcome == "started") {
      ms = std::chrono::duration_cast<milliseconds>(async::currentClock().monotonicNow() - startedAt_).count();
    }
    auto finish = std::move(finish_);
    if (finish) finish(outcome, ms);
  }

 private:
  Finish finish_;
  async::MonotonicTime startedAt_;
  std::unique_ptr<async::Timer> timer_;
  bool finished_ = false;
};

// ---- construction ----------------------------------------------------------------------------

PlaybackController::PlaybackController(PlaybackControllerServices services)
    : Controller(PlaybackState()), services_(std::move(services)) {
  skipDuplicates_ = services_.skipDuplicates.value_or(true);
  // Set before either task is spawned, because a restore that ends at once already counts down. A
  // restore that failed counts as well, so restored() can't wait forever on unreadable
  // preferences.
  restoring_ = 2;
  auto restoredOne = [this](async::Outcome<void>) {
    if (--restoring_ > 0) return;
    restoreWaiters_.resumeAll();
  };
  async::spawn(scope_, restoreModes(), restoredOne);
  async::spawn(scope_, restoreQueue(), restoredOne);
}

// Stops the timers before anything else is taken apart, since their callbacks use this object.
// Ending the attempt as cancelled also releases whoever still waits in firstSound().
PlaybackController::~PlaybackController() {
  sleepTimer_.reset();
  saveTimer_.reset();
  countdown_.reset();
  // A fade cut short would leave the process-wide player quiet for whoever plays next.
  restoreVolume();
  finishAttempt("cancelled");
  subscriptions_.clear();
}

CorvantaAudioHandler* PlaybackController::handler() const {
  return services_.handler ? services_.handler() : nullptr;
}

std::optional<MediaItem> PlaybackController::currentItem() const {
  if (index_ >= 0 && index_ < static_cast<int>(queue_.size())) return queue_[index_];
  return std::nullopt;
}

// Wraps round only when repeating all with at least two items: at index 2 of 3 items it gives 0
// with repeat all and nothing with the other modes. Repeating one item isn't decided here; the
// handler is told of that mode in applyRepeatToHandler().
std::optional<int> PlaybackController::nextIndex() const {
  const int size = static_cast<int>(queue_.size());
  if (index_ < 0 || size == 0) return std::nullopt;
  if (index_ + 1 < size) return index_ + 1;
  if (repeat_ == PlaybackRepeatMode::all && size >= 2) return 0;
  return std::nullopt;
}

// Mirror of nextIndex(): from index 0 of 3 items repeat all leads to index 2.
std::optional<int> PlaybackController::previousIndex() const {
  const int size = static_cast<int>(queue_.size());
  if (index_ < 0 || size == 0) return std::nullopt;
  if (index_ >= 1) return index_ - 1;
  if (repeat_ == PlaybackRepeatMode::all && size >= 2) return size - 1;
  return std::nullopt;
}

void PlaybackController::update(const PlaybackState::Changes& changes) { setState(state().copyWith(changes)); }

void PlaybackController::publish(PlaybackState next) { setState(std::move(next)); }

// A revision names one queue. Edits keep it, while a new play, a clearing or an undo draws a new
// one, which is how late appends and undo requests notice that their queue is gone. The counter is
// separate from queueRevision_ because a parked queue keeps a revision of its own and the two must
// not clash.
std::int64_t PlaybackController::drawRevision() {
  revisionCounter_ += 1;
  queueRevision_ = revisionCounter_;
  return queueRevision_;
}

// Takes the position from the published state, not from the player. The set of unplayable items is
// left out; installQueue() starts with an empty one.
PlaybackController::SavedQueue PlaybackController::captureQueue() const {
  return SavedQueue{.items = queue_,
                    .index = index_,
                    .position = state().position(),
                    .sourceOrder = sourceOrder_,
                    .sourceLabel = sourceLabel_,
                    .revision = queueRevision_,
                    .offlineOnly = offlineOnly_,
                    .windowed = windowed_,
                    .undo = undo_};
}

// Fills the fields only: nothing is published and the handler isn't told, so the caller has to
// follow up with openCurrent() or a publish(). The saved position becomes a pending start tied to
// the item's id, so it isn't applied when another item is opened instead.
void PlaybackController::installQueue(SavedQueue saved) {
  queue_ = std::move(saved.items);
  index_ = saved.index;
  sourceOrder_ = std::move(saved.sourceOrder);
  sourceLabel_ = std::move(saved.sourceLabel);
  queueRevision_ = saved.revision;
  offlineOnly_ = saved.offlineOnly;
  windowed_ = saved.windowed;
  undo_ = std::move(saved.undo);
  pendingStart_.reset();
  if (auto item = currentItem()) pendingStart_ = PendingStart{saved.position, item->id()};
  unplayable_.clear();
}

// Common end of the queue edits: replaces the queue here and in the handler, publishes it and
// saves it, without opening an item again. The undo goes, because taking it back would also lose
// this edit. A negative index or an empty list changes nothing.
void PlaybackController::applyQueue(std::vector<MediaItem> items, int index) {
  if (index < 0 || items.empty()) return;
  undo_.reset();
  queue_ = std::move(items);
  index_ = index;
  if (auto* h = handler()) h->replaceQueue(queue_, index_);
  update({.hasNext = nextIndex().has_value(),
          .hasPrevious = previousIndex().has_value(),
          .queue = MediaQueue(queue_),
          .queueIndex = index_});
  saveQueue();
}

// ---- commands --------------------------------------------------------------------------------

async::Task<void> PlaybackController::play(MediaItem item, std::vector<MediaItem> items, PlayOptions options) {
  beginPlay(item, std::move(items), options);
  co_await openCurrent();
}

// Sets the queue up without opening it; play() and playContinuation() go on to openCurrent(). The
// check for mixed kinds comes before the first change to the queue, so a refused list leaves the
// old queue as it was.
void PlaybackController::beginPlay(const MediaItem& item, std::vector<MediaItem> items, const PlayOptions& options) {
  countCommand();
  if (mixesKinds(items, item.kind())) throw MixedPlaybackQueueException();
  // On a change of kind the running queue is parked and the earlier queue of the new kind is
  // brought back first. The undo snapshot below then describes the queue this play really
  // replaces, not the one just parked.
  if (item.kind() != activeKind_) {
    if (currentItem()) saved_[activeKind_] = captureQueue();
    activeKind_ = item.kind();
    auto taken = saved_.extract(activeKind_);
    queue_.clear();
    index_ = -1;
    undo_.reset();
    if (taken) installQueue(std::move(taken.mapped()));
  }
  // Has to run before the fields below are overwritten, as it copies the old label, order and
  // queue. It also counts on drawRevision() being called exactly once afterwards.
  takeUndoSnapshot();
  windowed_ = options.windowed;
  sourceLabel_ = options.sourceLabel;
  unplayable_.clear();
  finishAttempt("cancelled");
  drawRevision();
  pendingStart_.reset();

  // Counted before the list is moved away: 10 items given and 8 left after the filter make 2
  // skipped duplicates.
  const std::size_t given = items.size();
  std::vector<MediaItem> queue = skipDuplicates_ ? QueueDuplicates::filter(std::move(items), item.id()) : std::move(items);
  skippedDuplicates_ = static_cast<int>(given - queue.size());
  offlineOnly_ = options.offlineOnly;
  int index = indexOf(queue, item.id());
  // An item missing from its own list is put in front, so even an empty list gives a queue of one.
  if (index < 0) {
    queue.insert(queue.begin(), item);
    index = 0;
  }
  // Noted before shuffling, as toggleShuffle() needs the given order when shuffle is turned off
  // again.
  sourceOrder_ = idsOf(queue);
  if (shuffle_) {
    if (auto edit = QueueOperations::shuffleFrom(queue, index)) {
      queue = std::move(edit->items);
      index = edit->index;
    }
  }
  queue_ = std::move(queue);
  index_ = index;
  // Keeps the start inside the item: 700 s into a 600 s item becomes 600 s, and a negative
  // position becomes zero. With no known length the limit is seven days.
  if (options.startPosition) {
    const microseconds limit = item.durationSeconds() ? microseconds(std::chrono::seconds(*item.durationSeconds()))
                                                      : microseconds(kLongestUnknownDuration);
    pendingStart_ = PendingStart{std::clamp(*options.startPosition, microseconds::zero(), limit), item.id()};
  }
}

void PlaybackController::takeUndoSnapshot() {
  undo_.reset();
  auto current = currentItem();
  // No undo is offered for a windowed, empty or overlong queue; undoQueue() then answers false.
  if (windowed_ || !current || queue_.size() > kUndoLimit) return;
  // A start that hasn't been used yet is nearer the truth than the published position, which may
  // still belong to an earlier item.
  const microseconds position =
      pendingStart_ && pendingStart_->mediaId == current->id() ? pendingStart_->position : state().position();
  // Stored under the revision the new queue is about to get, since the undo is asked for while
  // that queue is active: with the counter at 7 the snapshot is kept under 8.
  undo_ = QueueUndo{.items = queue_,
                    .index = index_,
                    .position = position,
                    .sourceOrder = sourceOrder_,
                    .shuffle = shuffle_,
                    .repeat = repeat_,
                    .offlineOnly = offlineOnly_,
                    .sourceLabel = sourceLabel_,
                    .revision = revisionCounter_ + 1,
                    .expiresAt = async::currentClock().now() + kUndoLifetime};
}

// Swaps the active queue with the parked one and opens its item where it was left. The parked
// queue returns with its own revision and undo, so an undo that hasn't expired works again.
// Without a parked queue of that kind nothing happens.
async::Task<void> PlaybackController::activateQueue(MediaKind kind) {
  countCommand();
  if (kind == activeKind_ || !saved_.contains(kind)) co_return;
  auto taken = saved_.extract(kind);
  if (currentItem()) saved_[activeKind_] = captureQueue();
  activeKind_ = kind;
  installQueue(std::move(taken.mapped()));
  co_await openCurrent();
}

std::vector<MediaItem> PlaybackController::queueFor(MediaKind kind) const {
  if (kind == activeKind_) return queue_;
  auto it = saved_.find(kind);
  return it == saved_.end() ? std::vector<MediaItem>{} : it->second.items;
}

async::Task<void> PlaybackController::select(MediaItem item) {
  countCommand();
  const int index = indexOf(queue_, item.id());
  // The current item counts as nothing to do, so selecting it doesn't open it again.
  if (index < 0 || index == index_) co_return;
  undo_.reset();
  index_ = index;
  co_await openCurrent();
}

// Only index_ has to move, as openCurrent() reads the item from there and publishes the rest. At
// the end of the queue, unless all is repeated, playback is left as it is.
async::Task<void> PlaybackController::next() {
  countCommand();
  auto next = nextIndex();
  if (!next) co_return;
  index_ = *next;
  co_await openCurrent();
}

async::Task<void> PlaybackController::previous() {
  countCommand();
  if (state().position() <= kPreviousRestartsAfter) {
    auto previous = previousIndex();
    if (!previous) co_return;
    index_ = *previous;
    co_await openCurrent();
    co_return;
  }
  if (playerBound_) {
    if (auto* h = handler()) co_await h->seek(microseconds::zero());
  }
}

// Follows the rule of previous(): on the first item the command still has an effect once the
// position is past the limit, because it then restarts the item.
bool PlaybackController::canGoPrevious() const {
  if (!state().current()) return false;
  return state().hasPrevious() || state().position() > kPreviousRestartsAfter;
}

async::Task<void> PlaybackController::seek(microseconds position) {
  countCommand();
  if (!co_await awaitHandler()) co_return;
  auto* h = handler();
  if (!playerBound_ || !h) co_return;
  co_await h->seek(position);
}

// Pauses or resumes a bound player. After a restore no player is bound yet, so the first toggle
// opens the queue at its pending start instead.
async::Task<void> PlaybackController::toggle() {
  countCommand();
  if (!state().current()) co_return;
  if (!co_await awaitHandler()) co_return;
  auto* h = handler();
  if (playerBound_ && h) {
    if (!state().playing()) {
      // An attempt still open would otherwise be reported as started after the resume, with the
      // paused time counted in.
      finishAttempt("cancelled");
      co_await h->play();
    } else {
      co_await h->pause();
    }
    co_return;
  }
  if (h) co_await openCurrent();
}

// Leaves out items whose id is in `base` or came earlier in `items`, and keeps the order of the
// rest: a base of a, b with items b, c, c gives only c. With skipDuplicates_ on, QueueDuplicates
// may drop more.
std::vector<MediaItem> PlaybackController::newEntries(const std::vector<MediaItem>& base,
                                                      const std::vector<MediaItem>& items) const {
  std::set<std::string> ids;
  for (const auto& i : base) ids.insert(i.id());
  std::vector<MediaItem> additions;
  for (const auto& i : items) {
    if (ids.insert(i.id()).second) additions.push_back(i);
  }
  if (skipDuplicates_) additions = QueueDuplicates::filterAdditions(base, std::move(additions));
  return additions;
}

// Adds to the parked queue, so the handler isn't told and the playing item isn't disturbed.
// `items` must hold at least one item, since the first decides the kind; the callers see to that.
// The work is done on a copy that is written back only when something was new.
int PlaybackController::addInactive(const std::vector<MediaItem>& items, bool afterCurrent) {
  const MediaKind kind = items.front().kind();
  if (mixesKinds(items, kind)) throw MixedPlaybackQueueException();
  auto it = saved_.find(kind);
  const bool existed = it != saved_.end();
  SavedQueue base = existed ? it->second : SavedQueue{};
  std::vector<MediaItem> additions = newEntries(base.items, items);
  if (additions.empty()) return 0;
  // Place of the insertion: behind index 2 of a parked queue it is 3, never past the end; a queue
  // that didn't exist yet is filled from 0.
  const std::size_t at =
      afterCurrent ? (existed ? std::min(base.items.size(), static_cast<std::size_t>(base.index) + 1) : 0)
                   : base.items.size();
  base.items.insert(base.items.begin() + static_cast<std::ptrdiff_t>(at), additions.begin(), additions.end());
  for (const auto& a : additions) base.sourceOrder.push_back(a.id());
  if (!existed) base.revision = ++revisionCounter_;  // the active queue keeps its revision
  base.undo.reset();
  saved_[kind] = std::move(base);
  // Views of the other queue refresh.
  publish(state().copyWith({}));
  saveQueue();
  return static_cast<int>(additions.size());
}

// With a revision the append belongs to that one queue and gives nullopt once the queue has been
// replaced. Without one it may go to the parked queue of the other kind. Zero means that every
// item was queued already, which is different from nullopt, where nothing could be added.
async::Task<std::optional<int>> PlaybackController::appendToQueue(std::vector<MediaItem> items,
                                                                std::optional<std::int64_t> expectedRevision) {
  if (!expectedRevision && !items.empty() && items.front().kind() != activeKind_) {
    co_return addInactive(items, false);
  }
  if (expectedRevision && *expectedRevision != queueRevision_) co_return std::nullopt;
  if (items.empty() || queue_.empty()) co_return std::nullopt;
  auto current = currentItem();
  if (!current || mixesKinds(items, current->kind())) throw MixedPlaybackQueueException();
  std::vector<MediaItem> additions = newEntries(queue_, items);
  if (additions.empty()) co_return 0;
  // More items for the same play leave its undo valid; an append without a revision is an edit of
  // its own, which the undo would lose.
  if (!expectedRevision) {
    undo_.reset();
  } else if (*expectedRevision != queueRevision_) {
    co_return std::nullopt;
  }
  // The ids go to the end of the unshuffled order even when the items are mixed in among the
  // upcoming ones below.
  for (const auto& a : additions) sourceOrder_.push_back(a.id());
  std::optional<QueueEdit> shuffled;
  if (shuffle_) shuffled = QueueOperations::shuffleInAdditions(queue_, index_, additions);
  if (shuffled) {
    queue_ = std::move(shuffled->items);
    index_ = shuffled->index;
    if (auto* h = handler()) h->replaceQueue(queue_, index_);
  } else {
    // The handler is called before queue_ is extended, and its listeners can come back into this
    // controller. If they replaced the queue, these additions no longer belong to it and are left
    // out.
    const std::int64_t revision = queueRevision_;
    if (auto* h = handler()) h->appendToQueue(additions);
    if (revision != queueRevision_) co_return std::nullopt;
    queue_.insert(queue_.end(), additions.begin(), additions.end());
  }
  update({.hasNext = nextIndex().has_value(), .queue = MediaQueue(queue_), .queueIndex = index_});
  saveQueue();
  co_return static_cast<int>(additions.size());
}

// Gives the number of items added. At the end they go through appendToQueue(), which takes care of
// shuffle; after the current item they are put in as given, even with shuffle on: a, b, c playing
// b, with x and y added, becomes a, b, x, y, c.
async::Task<int> PlaybackController::queueAll(std::vector<MediaItem> items, bool afterCurrent) {
  if (!items.empty() && items.front().kind() != activeKind_) co_return addInactive(items, afterCurrent);
  auto current = currentItem();
  if (!current || items.empty()) co_return 0;
  if (mixesKinds(items, current->kind())) throw MixedPlaybackQueueException();
  std::vector<MediaItem> additions = newEntries(queue_, items);
  if (additions.empty()) co_return 0;
  if (!afterCurrent) {
    auto added = co_await appendToQueue(std::move(additions));
    co_return added.value_or(0);
  }
  for (const auto& a : additions) sourceOrder_.push_back(a.id());
  std::vector<MediaItem> queue(queue_.begin(), queue_.begin() + index_ + 1);
  queue.insert(queue.end(), additions.begin(), additions.end());
  queue.insert(queue.end(), queue_.begin() + index_ + 1, queue_.end());
  applyQueue(std::move(queue), index_);
  co_return static_cast<int>(additions.size());
}

void PlaybackController::playNext(const MediaItem& item) {
  if (item.kind() != activeKind_) {
    addInactive({item}, true);
    return;
  }
  if (auto edit = QueueOperations::playNext(queue_, index_, item)) applyQueue(std::move(edit->items), edit->index);
}

// Drops the history too: the current item moves to index 0 and `items` follow it. The current item
// is left out of the new list, so a list holding nothing else returns 0 and changes nothing.
int PlaybackController::replaceUpcoming(const std::vector<MediaItem>& items) {
  auto current = currentItem();
  if (!current || items.empty()) return 0;
  if (mixesKinds(items, current->kind())) throw MixedPlaybackQueueException();
  std::vector<MediaItem> queue{*current};
  for (const auto& i : items) {
    if (i.id() != current->id()) queue.push_back(i);
  }
  const int upcoming = static_cast<int>(queue.size()) - 1;
  if (upcoming == 0) return 0;
  sourceOrder_ = idsOf(queue);
  applyQueue(std::move(queue), 0);
  return upcoming;
}

void PlaybackController::insertIntoQueue(const MediaItem& item, int position) {
  if (item.kind() != activeKind_) return;
  if (auto edit = QueueOperations::insertAt(queue_, index_, item, position)) {
    applyQueue(std::move(edit->items), edit->index);
  }
}

std::optional<int> PlaybackController::removeFromQueue(const std::string& mediaId) {
  // Looked up before the edit, because the item's old place can't be found afterwards and the
  // caller gets it back.
  const int at = indexOf(queue_, mediaId);
  auto edit = QueueOperations::remove(queue_, index_, mediaId);
  if (!edit) return std::nullopt;
  applyQueue(std::move(edit->items), edit->index);
  return at;
}

void PlaybackController::reorderQueue(int from, int to) {
  if (auto edit = QueueOperations::reorder(queue_, index_, from, to)) applyQueue(std::move(edit->items), edit->index);
}

void PlaybackController::clearUpcoming() {
  if (index_ < 0 || index_ >= static_cast<int>(queue_.size()) - 1) return;
  applyQueue(std::vector<MediaItem>(queue_.begin(), queue_.begin() + index_ + 1), index_);
}

// The item is held by value in queue_ and again in the published state, so both copies are
// changed; otherwise the player would go on showing the old mark.
void PlaybackController::updateFavorite(const std::string& mediaId, bool isFavorite) {
  bool changed = false;
  for (auto& item : queue_) {
    if (item.id() == mediaId) {
      item = item.copyWith({.isFavorite = isFavorite});
      changed = true;
    }
  }
  if (!changed) return;
  PlaybackState::Changes changes{.queue = MediaQueue(queue_)};
  if (state().current() && state().current()->id() == mediaId) {
    changes.current = state().current()->copyWith({.isFavorite = isFavorite});
  }
  update(changes);
}

// Forgetting the position and seeking both run code that may replace the queue or end this
// controller, so each is followed by a check. Without it the zero position would be published and
// saved for an item of another queue.
async::Task<void> PlaybackController::startOver(MediaItem item) {
  countCommand();
  const std::int64_t revision = queueRevision_;
  std::weak_ptr<int> life = life_;
  if (services_.forgetPosition) services_.forgetPosition(item.id());
  if (life.expired() || revision != queueRevision_) co_return;
  // openCurrent() prefers a pending start to a remembered position, so forgetting the latter alone
  // would not make the item begin at zero.
  if (pendingStart_ && pendingStart_->mediaId == item.id()) pendingStart_.reset();
  auto current = currentItem();
  if (!current || current->id() != item.id()) co_return;
  auto* h = handler();
  if (playerBound_ && h) {
    co_await h->seek(microseconds::zero());
    if (life.expired() || revision != queueRevision_) co_return;
  }
  update({.position = microseconds::zero()});
  saveQueue();
}

// The queue is cleared and the clearing written before the handler is stopped, so events caused by
// the stop find no queue here to save.
async::Task<void> PlaybackController::reset(bool forget) {
  countCommand();
  std::weak_ptr<int> life = life_;
  clearQueue(forget);
  co_await flushSaves();
  if (life.expired()) co_return;
  if (auto* h = handler()) co_await h->stop();
}

// Empties the active and the parked queue but keeps shuffle and repeat. With `forget` the stored
// queue is removed as well; without it the store keeps its text, which restoreStoppedQueue() can
// read back.
void PlaybackController::clearQueue(bool forget) {
  finishAttempt("cancelled");
  sleepTimer_.reset();
  restoreVolume();
  if (auto* h = handler()) h->sleepAfterCurrent = false;
  // The new revision turns away pages still being loaded for the old queue, and the new generation
  // makes an open still under way end without publishing.
  drawRevision();
  ++openGeneration_;
  undo_.reset();
  saved_.clear();
  sourceLabel_.reset();
  queue_.clear();
  index_ = -1;
  sourceOrder_.clear();
  offlineOnly_ = false;
  pendingStart_.reset();
  if (forget) saveQueue(true);
  publish(PlaybackState({.shuffle = shuffle_, .repeat = repeat_}));
}

async::Task<void> PlaybackController::retry() {
  if (!currentItem()) co_return;
  // Replaces the error with buffering at once, as opening may have to wait for the handler first.
  update({.buffering = true, .hasError = false});
  co_await openCurrent();
}

// ---- player binding and attempts -------------------------------------------------------------

async::Task<bool> PlaybackController::awaitHandler() {
  // True means only that the controller still exists, not that there is a handler, so callers ask
  // handler() again after the wait.
  if (handler() || !services_.handlerStarted) co_return true;
  std::weak_ptr<int> life = life_;
  co_await services_.handlerStarted();
  co_return !life.expired();
}

// Opens the item at index_: publishes it first, then has the handler open the queue. Without a
// handler it only publishes the item at its start position and saves. Each call draws a new
// openGeneration_, so when next() is used twice in quick succession the first open finds itself
// outdated after its wait and leaves state and errors to the second.
async::Task<void> PlaybackController::openCurrent() {
  if (!co_await awaitHandler()) co_return;
  auto current = currentItem();
  if (!current) co_return;
  const MediaItem item = *current;
  auto* h = handler();
  // With a handler the attempt begins through its playbackStarts event; without one nobody else
  // would begin it.
  if (!h) beginAttempt(item, "explicit");
  // The place of the item being left has to be handed over now, because the publish below replaces
  // both item and position.
  if (state().current() && state().current()->id() != item.id() && services_.rememberPosition) {
    services_.rememberPosition(*state().current(), state().position());
  }
  // Listens before openQueue() is called, so the first events of this open are heard.
  if (!playerBound_ && h) createPlayer();
  const std::uint64_t generation = ++openGeneration_;
  // A player that plays on while it opens the new item tells no change of its playing flag.
  const bool playing = h && h->player().player && h->player().player->state().playing && h->wantsPlay() && !h->failed();
  publish(PlaybackState({.revision = queueRevision_,
                         .sourceLabel = sourceLabel_,
                         .current = item,
                         .playing = playing,
                         // The item's own length until the player reads the file's.
                         .duration = std::chrono::seconds(item.durationSeconds().value_or(0)),
                         .hasNext = nextIndex().has_value(),
                         .hasPrevious = previousIndex().has_value(),
                         .queue = MediaQueue(queue_),
                         .queueIndex = index_,
                         .queueKind = item.kind(),
                         .sleepTimerEndsAt = state().sleepTimerEndsAt(),
                         .sleepAfterCurrentTrack = state().sleepAfterCurrentTrack(),
                         .shuffle = shuffle_,
                         .repeat = repeat_,
                         .speed = speed_,
                         .unplayable = unplayable_}));
  // A pending start wins over a remembered position. It is dropped whether it matched or not, as
  // it holds for one open only.
  std::optional<microseconds> start;
  if (pendingStart_ && pendingStart_->mediaId == item.id()) {
    start = pendingStart_->position;
  } else if (services_.positionFor) {
    if (auto remembered = services_.positionFor(item.id())) start = std::chrono::duration_cast<microseconds>(*remembered);
  }
  pendingStart_.reset();
  if (!h) {
    update({.position = start.value_or(microseconds::zero())});
    saveQueue();
    co_return;
  }
  std::weak_ptr<int> life = life_;
  std::exception_ptr error;
  try {
    co_await h->openQueue(queue_, item, offlineOnly_, start);
    if (life.expired() || generation != openGeneration_) co_return;
    if (speed_ != 1.0) co_await applySpeed();
    if (life.expired() || generation != openGeneration_) co_return;
    // The handler may have ended up on another item than the one asked for, so index and item are
    // read back from it before saving.
    if (auto handled = h->currentItem()) {
      index_ = indexOf(queue_, handled->id());
      update({.current = *handled,
              .hasNext = nextIndex().has_value(),
              .hasPrevious = previousIndex().has_value(),
              .queueIndex = index_,
              .queueKind = handled->kind()});
    }
    saveQueue();
  } catch (...) {
    error = std::current_exception();
  }
  // The error of an outdated open says nothing about the item opened since, so it isn't shown.
  if (!error || life.expired() || generation != openGeneration_) co_return;
  finishAttempt("failed");
  update({.hasError = true, .failure = PlaybackFailure({.kind = failureKindNow()})});
}

std::shared_ptr<Player> PlaybackController::player() const {
  if (boundPlayer_) return boundPlayer_;
  auto* h = handler();
  return h ? h->player().player : nullptr;
}

std::shared_ptr<VideoController> PlaybackController::videoController() const {
  auto mpv = std::dynamic_pointer_cast<MpvPlayer>(player());
  if (!mpv) return nullptr;
  // One controller per player, let go once its player is gone; kept for the process (never torn
  // down at exit, when the toolkit may be gone already).
  struct Entry {
    std::weak_ptr<MpvPlayer> player;
    std::shared_ptr<VideoController> controller;
  };
  static auto* video = new std::map<const MpvPlayer*, Entry>();
  static auto* output = new std::shared_ptr<plugins::VideoOutput>(plugins::makeVideoOutput());
  // Players are found by address. An entry whose player is gone must be removed before the lookup,
  // as a new player could have been given the same address and would then get the old controller.
  std::erase_if(*video, [](const auto& entry) { return entry.second.player.expired(); });
  auto it = video->find(mpv.get());
  if (it != video->end()) return it->second.controller;
  auto controller = std::make_shared<VideoController>(mpv, **output);
  video->emplace(mpv.get(), Entry{mpv, controller});
  return controller;
}

PlaybackFailureKind PlaybackController::failureKindNow() const {
  return online_ ? PlaybackFailureKind::unavailable : PlaybackFailureKind::offline;
}

// Ties the controller to the handler's player for the rest of its life: openCurrent() calls it
// only while playerBound_ is false, and the subscriptions stay until the destructor clears them.
void PlaybackController::createPlayer() {
  auto* h = handler();
  if (!h) return;
  playerBound_ = true;
  boundPlayer_ = h->player().player;
  auto& streams = h->player().player->streams;
  subscriptions_.push_back(
      h->playbackStarts.listen([this](const PlaybackStart& start) { beginAttempt(start.item, start.trigger); }));
  subscriptions_.push_back(streams.playing.listen([this, h](bool flag) {
    followPlaying(flag && h->wantsPlay() && !h->failed());
  }));
  subscriptions_.push_back(streams.position.listen([this](microseconds p) { onPosition(p); }));
  subscriptions_.push_back(streams.duration.listen([this](microseconds d) { onDuration(d); }));
  subscriptions_.push_back(streams.buffered.listen([this](microseconds b) { update({.buffered = b}); }));
  subscriptions_.push_back(streams.buffering.listen([this, h](bool flag) {
    update({.buffering = flag && h->wantsPlay() && !h->failed()});
  }));
  // An error on the stream isn't yet a failure. While the handler still wants to play and hasn't
  // given up it shows as buffering; the final word comes through h->failures.
  subscriptions_.push_back(streams.error.listen([this, h](const std::string&) {
    if (h->wantsPlay() && !h->failed()) update({.buffering = true, .hasError = false});
  }));
  subscriptions_.push_back(h->failures.listen([this](const PlaybackFailure& failure) { onFailure(failure); }));
  subscriptions_.push_back(h->events.listen([this](std::monostate) { onHandlerEvent(); }));
}

void PlaybackController::onDuration(microseconds reported) {
  // The item the player has open, which may be ahead of the one published.
  auto* h = handler();
  std::optional<MediaItem> current = h ? h->currentItem() : std::nullopt;
  if (!current) current = state().current();
  const bool readWhole = h && h->player().player && h->player().player->state().durationReadWhole;
  const auto shown = lengthToShow(current ? current->durationSeconds() : std::nullopt, reported, readWhole);
  // No answer leaves the published length alone, so the item's own length from openCurrent() stays
  // in view.
  if (shown) update({.duration = *shown});
}

// Used by the playing stream and by onPosition(). Playing clears a shown error and starts the
// regular saves; a stop ends them and saves once at once, so the place of a pause is kept.
void PlaybackController::followPlaying(bool playing) {
  PlaybackState::Changes changes{.playing = playing};
  if (playing) changes.hasError = false;
  update(changes);
  snapshotWhilePlaying(playing);
  if (!playing) async::spawn(scope_, saveNow(), [](async::Outcome<void>) {});
}

void PlaybackController::onPosition(microseconds position) {
  auto* h = handler();
  // The player tells its playing flag only when it changes: the next item opened after a failure,
  // while the failure's pause was still on its way, plays on without a word. A moving position
  // reads the flag again, so the state never shows a playing item paused.
  if (h && h->player().player) {
    const bool playing = h->player().player->state().playing && h->wantsPlay() && !h->failed();
    if (playing != state().playing()) followPlaying(playing);
  }
  auto handled = h ? h->currentItem() : std::nullopt;
  // The first sound is proved by a position that moves on. beginAttempt() clears
  // lastSeenPosition_, so the first report only sets the mark and a later, larger one ends the
  // attempt. The handler's item must be the published one, as the position could otherwise belong
  // to the item before.
  if (state().playing() && !state().buffering() && handled && state().current() &&
      handled->id() == state().current()->id() && lastSeenPosition_ && position > *lastSeenPosition_) {
    finishAttempt("started");
  }
  lastSeenPosition_ = position;
  const auto now = async::currentClock().monotonicNow();
  // Passes on about one position a second to spare the listeners, but a zero goes through at once
  // so that a restart is visible without delay. The check above still sees each report.
  if (position == microseconds::zero() || now - lastPublishedPositionAt_ >= std::chrono::seconds(1)) {
    lastPublishedPositionAt_ = now;
    update({.position = position});
  }
}

// Closes the attempt before and starts timing a new one. Queue length and telemetry generation are
// read now, so the event describes the moment of the start even if it is reported much later.
void PlaybackController::beginAttempt(const MediaItem& item, const std::string& trigger) {
  finishAttempt("cancelled");
  auto firstSound = std::make_shared<FirstSound>();
  firstSound_ = firstSound;
  lastSeenPosition_.reset();
  const std::uint64_t generation = services_.telemetryGeneration ? services_.telemetryGeneration() : 0;
  const std::string kind = kindName(item.kind());
  const int length = static_cast<int>(queue_.size());
  auto track = services_.trackPlaybackStarted;
  auto telemetryGeneration = services_.telemetryGeneration;
  attempt_ = std::make_unique<Attempt>([firstSound, track, telemetryGeneration, generation, trigger, kind, length](
                                           const std::string& outcome, std::optional<std::int64_t> ms) {
    // Comes before the telemetry checks, so those waiting for the first sound are released even
    // when nothing is tracked.
    firstSound->finish(ms);
    if (!track) return;
    // A generation that changed since the start means the event belongs to an earlier telemetry
    // state, so it is dropped.
    if (telemetryGeneration && telemetryGeneration() != generation) return;
    try {
      track(PlaybackStartedEvent{outcome, trigger, kind, length, ms});
    } catch (...) {
      // Telemetry never reaches playback.
    }
  });
}

// The finished attempt stays in attempt_ and ignores further outcomes, so callers needn't know
// whether it is still open.
void PlaybackController::finishAttempt(const std::string& outcome) {
  if (attempt_) attempt_->finish(outcome);
}

async::Task<std::optional<std::int64_t>> PlaybackController::firstSound() {
  // The local pointer keeps this attempt's record alive while a new attempt replaces firstSound_.
  // The wait still ends, because the old attempt is then finished as cancelled, without a time.
  auto first = firstSound_;
  if (!first) co_return std::nullopt;
  if (!first->complete) {
    auto start = [first](async::Completion<void> completion) {
      first->waiters.push_back([completion] { completion.resolve(); });
    };
    co_await async::fromCallback<void>(start);
  }
  co_return first->ms;
}

// A skipped item is only marked as unplayable and named as the last one skipped; no error is shown
// for it. Other failures end the buffering, are published and may start a countdown.
void PlaybackController::onFailure(const PlaybackFailure& failure) {
  finishAttempt("failed");
  if (failure.kind() == PlaybackFailureKind::skipped) {
    if (failure.item()) {
      unplayable_.insert(failure.item()->id());
      update({.unplayable = unplayable_, .lastSkipped = *failure.item()});
    }
    return;
  }
  update({.buffering = false, .hasError = true, .failure = failure});
  scheduleCountdown(failure);
}

// Looks at the time left each second but publishes only when the number of minutes changes, so
// listeners aren't woken 60 times a minute. The last number is cleared here so that the first tick
// of a new failure is published.
void PlaybackController::scheduleCountdown(const PlaybackFailure& failure) {
  countdown_.reset();
  lastMinutesLeft_.reset();
  if (!failure.retryAt()) return;
  countdown_ = async::currentClock().startRepeatingTimer(std::chrono::seconds(1), [this] {
    const auto& published = state().failure();
    if (!published || !published->retryAt()) {
      countdown_.reset();
      return;
    }
    auto minutes = published->minutesLeft(instantOf(async::currentClock().now()));
    if (minutes != lastMinutesLeft_) {
      lastMinutesLeft_ = minutes;
      publish(state().copyWith({}));
    }
  });
}

// Brings this controller in line with the handler, which can move to another item by itself. A
// handler without an item has stopped: the queue is cleared here, but the stored one is kept.
void PlaybackController::onHandlerEvent() {
  auto* h = handler();
  if (!h) return;
  // The handler's flag is gone while the state still shows it, so the sleep after this track is
  // over and the display follows.
  if (state().sleepAfterCurrentTrack() && !h->sleepAfterCurrent) update({.clearSleepTimer = true});
  auto handled = h->currentItem();
  if (!handled) {
    clearQueue(false);
    return;
  }
  const int index = indexOf(queue_, handled->id());
  // An item outside the active queue can't be given an index, so the event is ignored and the
  // published state stays whole.
  if (index < 0 || handled->kind() != activeKind_) return;
  const bool moved = index != index_;
  index_ = index;
  PlaybackState::Changes changes{.current = *handled,
                                 .hasNext = nextIndex().has_value(),
                                 .hasPrevious = previousIndex().has_value(),
                                 .queue = MediaQueue(queue_),
                                 .queueIndex = index_,
                                 .queueKind = handled->kind()};
  const auto& shown = state().current();
  if (!shown || shown->id() != handled->id()) {
    // The handler moved on by itself: the times and a failure of the item before are not this one's.
    changes.position = microseconds::zero();
    changes.buffered = microseconds::zero();
    changes.duration = std::chrono::seconds(handled->durationSeconds().value_or(0));
    // The failure of this very item may have been published before the event, so an error that
    // names it stays; an error of another item is cleared.
    const auto& failure = state().failure();
    if (state().hasError() && !(failure && failure->item() && failure->item()->id() == handled->id()))
      changes.hasError = false;
  }
  update(changes);
  // Events can come without a change of item; only a move is worth writing the whole queue again.
  if (moved) saveQueue();
}

// The flag is kept even without a handler, because failureKindNow() reads it. Playback is resumed
// only on the change from offline to online and only while an error is shown, so repeated reports
// of being online start nothing.
void PlaybackController::setNetworkOnline(bool online) {
  const bool cameBack = online && !online_;
  online_ = online;
  auto* h = handler();
  if (!h) return;
  h->online = online;
  if (cameBack && state().hasError()) async::spawn(scope_, h->resumeAfterReconnect(), [](async::Outcome<void>) {});
}

void PlaybackController::setAudioFilters(EqualiserPreset preset, bool loudnessNormalization) {
  equaliser_ = preset;
  loudnessNormalization_ = loudnessNormalization;
  applyAudioFilters();
}

// Called without a handler it does nothing, but the chosen settings remain in the fields.
void PlaybackController::applyAudioFilters() {
  auto* h = handler();
  if (!h) return;
  std::weak_ptr<int> life = life_;
  MpvPlayer* mpv = h->player().player->mpv();
  if (!mpv) {
    // Only libmpv takes filters; said on a later turn, like the answer of a player that has them.
    async::postToMain([this, life] {
      if (!life.expired()) setAudioFiltersSupported(false);
    });
    return;
  }
  // The answer may come after the controller has gone, hence the check of life. An error is taken
  // to mean that this player can't filter, and the state says so.
  mpv->setProperty("af", audioFilterChain(equaliser_, loudnessNormalization_),
                   [this, life](std::optional<std::string> error) {
                     if (!life.expired()) setAudioFiltersSupported(!error);
                   });
}

void PlaybackController::setAudioFiltersSupported(bool value) {
  if (state().audioFiltersSupported() != value) update({.audioFiltersSupported = value});
}

// Turning it on also cleans the active queue; turning it off affects later plays and additions
// only and brings nothing back.
void PlaybackController::setSkipDuplicates(bool on) {
  if (on == skipDuplicates_) return;
  skipDuplicates_ = on;
  if (on) dropQueueDuplicates();
}

void PlaybackController::dropQueueDuplicates() {
  auto current = currentItem();
  if (!current) return;
  auto filtered = QueueDuplicates::filter(queue_, current->id());
  // The same size means nothing was dropped. Going on would cost the undo and a save for no
  // change.
  if (filtered.size() == queue_.size()) return;
  const int index = indexOf(filtered, current->id());
  applyQueue(std::move(filtered), index);
}

// ---- saved queue -----------------------------------------------------------------------------

namespace {

// A queue longer than `limit` is written from the current item on, and that item gets index 0.
// With 1,000 items, index 900 and a limit of 300, first is 900 and count is min(300, 100) = 100,
// so the history is lost rather than used to fill up.
void writeQueueObject(json::JsonWriter& w, const std::vector<MediaItem>& items, int index, microseconds position,
                      const std::vector<std::string>& sourceOrder, const std::optional<std::string>& sourceLabel,
                      std::int64_t revision, bool offlineOnly, std::size_t limit) {
  std::size_t first = 0;
  std::size_t count = items.size();
  int writtenIndex = index;
  if (items.size() > limit) {
    first = static_cast<std::size_t>(std::max(index, 0));
    count = std::min(limit, items.size() - first);
    writtenIndex = 0;
  }
  std::set<std::string> written;
  w.beginObject();
  w.key("items");
  w.beginArray();
  for (std::size_t i = first; i < first + count; ++i) {
    items[i].writeJson(w);
    written.insert(items[i].id());
  }
  w.endArray();
  w.field("index", writtenIndex);
  w.field("positionMs", static_cast<std::int64_t>(position.count() / 1000));
  w.field("sourceLabel", sourceLabel);
  w.key("sourceOrder");
  w.beginArray();
  // Ids of items cut off above are left out, so the stored order names only items that are stored
  // with it.
  for (const auto& id : sourceOrder) {
    if (written.contains(id)) w.string(id);
  }
  w.endArray();
  w.field("revision", revision);
  w.field("offlineOnly", offlineOnly);
  w.endObject();
}

}  // namespace

// Works on a copy of the parked queues with the active one added from the fields. Gives nothing
// when no queue is left, which writeQueue() receives after a clearing that forgets.
std::optional<std::string> PlaybackController::queueJson() const {
  std::map<MediaKind, SavedQueue> queues = saved_;
  if (currentItem()) queues[activeKind_] = captureQueue();
  if (queues.empty()) return std::nullopt;
  json::JsonTextWriter w;
  w.beginObject();
  w.field("version", 2);
  w.field("activeKind", kindName(activeKind_));
  auto write = [&](MediaKind kind) {
    auto it = queues.find(kind);
    if (it == queues.end()) return;
    const SavedQueue& q = it->second;
    w.key(kindName(kind));
    writeQueueObject(w, q.items, q.index, q.position, q.sourceOrder, q.sourceLabel, q.revision, q.offlineOnly,
                     kStoredQueueLimit);
  };
  write(otherKind(activeKind_));
  write(activeKind_);
  w.endObject();
  return w.take();
}

void PlaybackController::saveQueue(bool forget) {
  auto text = queueJson();
  // With nothing queued only a clearing that forgets removes the stored queue: the stop that
  // follows a clearing without it would otherwise erase what the stop's undo restores.
  if (!text && !forget) return;
  // One writer runs at a time. A save during a write only replaces the waiting text, so ten saves
  // in the course of one slow write lead to a single further write, with the last of them.
  latestSave_ = std::move(text);
  saveRequested_ = true;
  if (saving_) return;
  // Set before the spawn, since the writer may run at once and clears it again at its end.
  saving_ = true;
  async::spawn(scope_, writeSaves(), [](async::Outcome<void>) {});
}

// Writes the newest text until no newer one is waiting; the store always ends with the last save.
async::Task<void> PlaybackController::writeSaves() {
  auto preferences = services_.preferences;
  while (saveRequested_) {
    // Cleared before the write, so a save asked for while it runs sets it again and the loop makes
    // another round.
    saveRequested_ = false;
    auto text = latestSave_;
    try {
      co_await preferences->writeQueue(std::move(text));
    } catch (...) {
      // The previous text may remain; the next save tries again.
    }
  }
  saving_ = false;
  saveWaiters_.resumeAll();
}

// Waits until the writer has nothing left, which includes texts that are added during the wait.
async::Task<void> PlaybackController::flushSaves() {
  if (!saving_) co_return;
  co_await saveWaiters_.wait();
}

// Doesn't wait for the queue to reach the store; saveBeforeExit() adds flushSaves() for that.
async::Task<void> PlaybackController::saveNow() {
  saveQueue();
  co_await rememberPosition();
}

async::Task<void> PlaybackController::saveBeforeExit() {
  std::weak_ptr<int> life = life_;
  // The published position may lag the player by a second or more: the place kept is the player's
  // own, unless the player is still on its way to the item (an open, a recovery).
  auto* h = handler();
  const auto& shown = state().current();
  const auto handled = h ? h->currentItem() : std::nullopt;
  if (playerBound_ && h && shown && handled && handled->id() == shown->id() && !h->opening() && !h->buffering() &&
      !h->failed()) {
    update({.position = h->player().position()});
  }
  co_await saveNow();
  if (life.expired()) co_return;
  co_await flushSaves();
}

async::Task<void> PlaybackController::rememberPosition() {
  auto current = currentItem();
  if (!current || !services_.rememberPosition) co_return;
  // Only videos and items longer than ten minutes are reported from here: audio of 600 s is not,
  // of 601 s is. An unknown length counts as 0.
  if (current->kind() == MediaKind::video || current->durationSeconds().value_or(0) > 600) {
    services_.rememberPosition(*current, state().position());
  }
}

void PlaybackController::snapshotWhilePlaying(bool playing) {
  // A running timer is left alone when playing is reported again, or frequent reports would keep
  // pushing the next save 30 s away.
  if (saveTimer_ && saveTimerWhilePlaying_ == playing && playing) return;
  saveTimer_.reset();
  saveTimerWhilePlaying_ = playing;
  if (!playing) return;
  saveTimer_ = async::currentClock().startRepeatingTimer(
      kSaveEvery, [this] { async::spawn(scope_, saveNow(), [](async::Outcome<void>) {}); });
}

async::Task<void> PlaybackController::restored() {
  if (restoring_ == 0) co_return;
  co_await restoreWaiters_.wait();
}

async::Task<void> PlaybackController::restoreStoppedQueue() { co_await restoreQueue(); }

// Reads the stored queues and shows the active one without opening it: the handler isn't touched,
// and the position waits in pendingStart_ for the first toggle(). Text that can't be read, an
// unknown kind or a queue of mixed kinds ends the restore with nothing changed.
async::Task<void> PlaybackController::restoreQueue() {
  const std::int64_t revision = queueRevision_;
  std::weak_ptr<int> life = life_;
  std::optional<std::string> text;
  try {
    text = co_await services_.preferences->readQueue();
  } catch (...) {
    co_return;
  }
  if (life.expired() || !text) co_return;
  std::map<MediaKind, StoredQueue> restored;
  MediaKind active = MediaKind::audio;
  try {
    auto doc = json::JsonDocument::parse(*text);
    auto root = doc.root().asObject();
    auto version = root.find("version");
    // Version 2 has an object for each kind. Other text is read as a single queue at the root,
    // whose first item decides the kind.
    if (version && version->isNumber() && version->asNumber() == 2) {
      auto kind = kindNamed(root.requiredString("activeKind"));
      if (!kind) co_return;
      active = *kind;
      for (MediaKind k : {MediaKind::audio, MediaKind::video}) {
        auto object = root.optionalObject(kindName(k));
        if (!object) continue;
        StoredQueue q = readQueueObject(*object);
        if (mixesKinds(q.items, k)) co_return;
        restored[k] = std::move(q);
      }
    } else {
      StoredQueue q = readQueueObject(root);
      if (q.items.empty()) co_return;
      active = q.items.front().kind();
      if (mixesKinds(q.items, active)) co_return;
      restored[active] = std::move(q);
    }
  } catch (...) {
    co_return;
  }
  // Reading took time. A play begun meanwhile has drawn a revision or filled the queue, and the
  // stored queue must not replace it.
  if (revision != queueRevision_ || !queue_.empty()) co_return;
  auto taken = restored.extract(active);
  if (!taken) co_return;
  auto toSaved = [](StoredQueue q) {
    return SavedQueue{.items = std::move(q.items),
                      .index = q.index,
                      .position = q.position,
                      .sourceOrder = std::move(q.sourceOrder),
                      .sourceLabel = std::move(q.sourceLabel),
                      .revision = q.revision,
                      .offlineOnly = q.offlineOnly};
  };
  activeKind_ = active;
  std::int64_t highest = taken.mapped().revision;
  for (auto& [kind, q] : restored) {
    highest = std::max(highest, q.revision);
    saved_[kind] = toSaved(std::move(q));
  }
  // Lifts the counter to the highest restored revision so that the next one is new: stored
  // revisions 12 and 7 with a counter of 0 make the next 13.
  revisionCounter_ = std::max(revisionCounter_, highest);
  const microseconds position = taken.mapped().position;
  installQueue(toSaved(std::move(taken.mapped())));
  const MediaItem item = queue_[index_];
  publish(PlaybackState({.revision = queueRevision_,
                         .sourceLabel = sourceLabel_,
                         .current = item,
                         .position = position,
                         .duration = std::chrono::seconds(item.durationSeconds().value_or(0)),
                         .hasNext = nextIndex().has_value(),
                         .hasPrevious = previousIndex().has_value(),
                         .queue = MediaQueue(queue_),
                         .queueIndex = index_,
                         .queueKind = item.kind(),
                         .shuffle = shuffle_,
                         .repeat = repeat_}));
}

// Drops the oldest items but keeps 25 before the current one and at least 100 in all. With 300
// items at index 150, n is min(125, 200) = 125, which leaves 175 items at index 25. With 120 items
// at index 110, n is min(85, 20) = 20, which leaves 100 at index 90.
void PlaybackController::trimQueueHistory() {
  const int length = static_cast<int>(queue_.size());
  if (length <= 100 || index_ <= 25) return;
  const int n = std::min(index_ - 25, length - 100);
  std::set<std::string> dropped;
  for (int i = 0; i < n; ++i) dropped.insert(queue_[i].id());
  queue_.erase(queue_.begin(), queue_.begin() + n);
  index_ -= n;
  // The source order loses the same ids, so a later restoreOrder() isn't given items that are
  // gone.
  std::erase_if(sourceOrder_, [&dropped](const std::string& id) { return dropped.contains(id); });
  if (auto* h = handler()) h->replaceQueue(queue_, index_);
  update({.hasNext = nextIndex().has_value(),
          .hasPrevious = previousIndex().has_value(),
          .queue = MediaQueue(queue_),
          .queueIndex = index_});
  saveQueue();
}

// ---- sleep timer, speed, modes ---------------------------------------------------------------

void PlaybackController::startSleepTimer(milliseconds duration, bool afterCurrentTrack) {
  // Ends an earlier timer and its fade first; otherwise the new fade would take a half-faded
  // volume for the user's own.
  sleepTimer_.reset();
  restoreVolume();
  auto* h = handler();
  if (afterCurrentTrack) {
    if (h) h->sleepAfterCurrent = true;
    update({.clearSleepTimer = true});
    update({.sleepAfterCurrentTrack = true});
    return;
  }
  if (h) h->sleepAfterCurrent = false;
  const auto endsAt = async::currentClock().now() + duration;
  sleepTimer_ = async::currentClock().startTimer(duration, [this] {
    sleepTimer_.reset();
    std::weak_ptr<int> life = life_;
    auto* handler = this->handler();
    // Runs only after the pause has completed. Putting the volume back earlier would let the faded
    // item be heard at full strength for a moment.
    auto finish = [this, life] {
      if (life.expired()) return;
      restoreVolume();
      update({.clearSleepTimer = true});
    };
    if (!handler) {
      finish();
      return;
    }
    async::spawn(scope_, handler->pause(), [finish](async::Outcome<void>) { finish(); });
  });
  scheduleFade(duration);
  update({.clearSleepTimer = true});
  update({.sleepTimerEndsAt = time::DateTime::local(instantOf(endsAt))});
}

void PlaybackController::scheduleFade(milliseconds duration) {
  fadeTimer_.reset();
  if (!handler()) return;
  // A timer of 10 minutes leaves the volume alone for 9 minutes 30 seconds and fades over the
  // rest; one of 20 seconds fades from the start.
  if (duration > kFadeLength) {
    fadeTimer_ = async::currentClock().startTimer(duration - kFadeLength, [this] { fade(kFadeLength); });
  } else {
    fade(duration);
  }
}

void PlaybackController::fade(milliseconds duration) {
  auto* h = handler();
  if (!h) return;
  auto player = h->player().player;
  // Kept from the first fade until restoreVolume(), so a second fade doesn't start from a lowered
  // volume.
  if (!baseVolume_) baseVolume_ = player->state().volume;
  const double base = *baseVolume_;
  // One step a second, at least 1 and at most 300. From volume 80 over 30 steps, tick 15 gives a
  // share of 0.5 and volume 40, and tick 30 gives 0.
  const int steps = static_cast<int>(std::clamp<std::int64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(duration).count(), 1, 300));
  auto tick = std::make_shared<int>(0);
  fadeTimer_ = async::currentClock().startRepeatingTimer(std::chrono::seconds(1), [this, player, base, steps, tick] {
    const int k = ++*tick;
    const double share = std::clamp(static_cast<double>(steps - k) / steps, 0.0, 1.0);
    player->setVolume(base * share, nullptr);
    if (k >= steps) fadeTimer_.reset();
  });
}

// Without a begun fade there is no base volume and the player isn't touched, so callers can use
// this at any time without overriding the user's volume.
void PlaybackController::restoreVolume() {
  fadeTimer_.reset();
  if (!baseVolume_) return;
  const double base = *baseVolume_;
  baseVolume_.reset();
  if (auto* h = handler()) h->player().player->setVolume(base, nullptr);
}

// Starts the timer anew with the time left plus 15 minutes: 4 minutes left become 19. A fade
// already under way is undone by the restart.
void PlaybackController::extendSleepTimer() {
  const auto& endsAt = state().sleepTimerEndsAt();
  if (!endsAt) return;
  const auto left = std::chrono::duration_cast<milliseconds>(endsAt->instant() - instantOf(async::currentClock().now()));
  const auto extended = left + std::chrono::duration_cast<milliseconds>(kSleepExtension);
  if (extended > milliseconds::zero()) startSleepTimer(extended);
}

void PlaybackController::cancelSleepTimer() {
  sleepTimer_.reset();
  restoreVolume();
  if (auto* h = handler()) h->sleepAfterCurrent = false;
  update({.clearSleepTimer = true});
}

// The speed is kept even when there is no handler yet; openCurrent() applies it once an item has
// been opened.
async::Task<void> PlaybackController::setSpeed(double speed) {
  countCommand();
  speed_ = speed;
  std::weak_ptr<int> life = life_;
  co_await applySpeed();
  if (life.expired()) co_return;
  update({.speed = speed_});
}

async::Task<void> PlaybackController::applySpeed() {
  auto* h = handler();
  if (!h) co_return;
  h->player().player->setRate(speed_, nullptr);
  co_return;
}

void PlaybackController::applyRepeatToHandler() {
  if (auto* h = handler()) h->repeatMode = repeat_;
}

async::Task<void> PlaybackController::cycleRepeat() {
  countCommand();
  // Tells restoreModes() that the stored mode is out of date, in case it is still being read.
  repeatChosen_ = true;
  repeat_ = repeat_ == PlaybackRepeatMode::off   ? PlaybackRepeatMode::all
            : repeat_ == PlaybackRepeatMode::all ? PlaybackRepeatMode::one
                                                 : PlaybackRepeatMode::off;
  applyRepeatToHandler();
  update({.hasNext = nextIndex().has_value(), .hasPrevious = previousIndex().has_value(), .repeat = repeat_});
  // Copied before the wait, as another press may change repeat_ while the write runs and each call
  // has to push the mode it chose.
  const PlaybackRepeatMode mode = repeat_;
  auto preferences = services_.preferences;
  auto push = services_.pushAccount;
  // A failed write is swallowed: the mode stays in force here and is still pushed to the account.
  try {
    co_await preferences->writeRepeatMode(std::string(playbackRepeatModeName(mode)));
  } catch (...) {
  }
  if (push) co_await push(std::nullopt, mode);
}

async::Task<void> PlaybackController::toggleShuffle() {
  countCommand();
  shuffleChosen_ = true;
  shuffle_ = !shuffle_;
  // Published on its own, because the edits below may find nothing to change and then publish
  // nothing.
  update({.shuffle = shuffle_});
  if (shuffle_) {
    shuffleQueue();
  } else if (auto edit = QueueOperations::restoreOrder(queue_, index_, sourceOrder_)) {
    applyQueue(std::move(edit->items), edit->index);
  }
  const bool on = shuffle_;
  auto preferences = services_.preferences;
  auto push = services_.pushAccount;
  try {
    co_await preferences->writeShuffle(on);
  } catch (...) {
  }
  if (push) co_await push(on, std::nullopt);
}

void PlaybackController::shuffleQueue() {
  if (auto edit = QueueOperations::shuffleUpcoming(queue_, index_)) applyQueue(std::move(edit->items), edit->index);
}

async::Task<void> PlaybackController::restoreModes() {
  std::weak_ptr<int> life = life_;
  auto preferences = services_.preferences;
  try {
    // A mode the user changed while the stored one was being read is newer than the stored one.
    auto shuffle = co_await preferences->readShuffle();
    if (life.expired()) co_return;
    if (!shuffleChosen_) shuffle_ = shuffle.value_or(false);
    auto repeat = co_await preferences->readRepeatMode();
    if (life.expired()) co_return;
    if (!repeatChosen_) {
      repeat_ = PlaybackRepeatMode::off;
      for (auto mode : {PlaybackRepeatMode::off, PlaybackRepeatMode::all, PlaybackRepeatMode::one}) {
        if (repeat && *repeat == playbackRepeatModeName(mode)) repeat_ = mode;
      }
    }
  } catch (...) {
    if (life.expired()) co_return;
  }
  // Also reached after a failed read, so handler and state carry whatever modes are then in force.
  applyRepeatToHandler();
  update({.shuffle = shuffle_, .repeat = repeat_});
}

// ---- undo and hand-off -----------------------------------------------------------------------

bool PlaybackController::canUndoQueue(std::int64_t revision) const {
  // The revision alone isn't enough, because edits keep it; they drop undo_ instead. The time
  // limit is checked here too, so an expired undo is refused even though it is still held.
  return undo_ && undo_->revision == revision && revision == queueRevision_ &&
         async::currentClock().now() < undo_->expiresAt;
}

async::Task<bool> PlaybackController::undoQueue(std::int64_t revision) {
  countCommand();
  if (!canUndoQueue(revision)) co_return false;
  QueueUndo undo = std::move(*undo_);
  undo_.reset();
  windowed_ = false;
  // The old queue returns under a new revision, so pages still being loaded for the queue it
  // replaces are turned away.
  drawRevision();
  queue_ = std::move(undo.items);
  index_ = undo.index;
  sourceOrder_ = std::move(undo.sourceOrder);
  sourceLabel_ = std::move(undo.sourceLabel);
  shuffle_ = undo.shuffle;
  repeat_ = undo.repeat;
  offlineOnly_ = undo.offlineOnly;
  pendingStart_.reset();
  if (auto item = currentItem()) pendingStart_ = PendingStart{undo.position, item->id()};
  unplayable_.clear();
  applyRepeatToHandler();
  // Compared after the open: the answer is true only if no other play, clearing or undo took over
  // while the item was opening.
  const std::int64_t remembered = queueRevision_;
  std::weak_ptr<int> life = life_;
  co_await openCurrent();
  co_return !life.expired() && queueRevision_ == remembered;
}

// Uses the limits of takeUndoSnapshot(), so true means that the queue can be brought back after a
// hand-off. An empty or missing queue passes, as there is nothing to lose.
bool PlaybackController::canReplaceQueueForHandoff(MediaKind kind) const {
  if (kind == activeKind_) return !windowed_ && queue_.size() <= kUndoLimit;
  auto it = saved_.find(kind);
  return it == saved_.end() || (!it->second.windowed && it->second.items.size() <= kUndoLimit);
}

async::Task<void> PlaybackController::playContinuation(MediaItem item, microseconds position) {
  if (!canReplaceQueueForHandoff(item.kind())) throw std::logic_error("Queue cannot be restored");
  beginPlay(item, {item}, PlayOptions{.startPosition = position});
  // A hand-off gives the user longer to take it back.
  if (undo_) undo_->expiresAt = async::currentClock().now() + kHandoffUndoLifetime;
  co_await openCurrent();
}

// Chooses the way back. If another kind was active before, its parked queue is activated; if there
// was no previous kind and no undo is held, everything is cleared and forgotten; otherwise the
// snapshot is used. A revision that is no longer current changes nothing.
async::Task<bool> PlaybackController::undoContinuation(std::int64_t revision, std::optional<MediaKind> previousKind) {
  if (revision != queueRevision_) co_return false;
  if (previousKind && *previousKind != activeKind_) {
    co_await activateQueue(*previousKind);
    co_return true;
  }
  if (!previousKind && !undo_) {
    co_await reset(true);
    co_return true;
  }
  co_return co_await undoQueue(revision);
}

// Adds the handler's own counters, so plays and seeks that didn't come through this controller
// change the number as well. It is only good for comparing with an earlier reading.
std::int64_t PlaybackController::commandGeneration() const {
  std::int64_t generation = commandCount_;
  if (auto* h = handler()) generation += static_cast<std::int64_t>(h->playGeneration()) + h->seekRevision();
  return generation;
}

}  // namespace corvanta::playback
