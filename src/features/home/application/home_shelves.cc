/*
 * Builds the Home shelves: a provider watches the versions, settings or lists it depends on, then
 * returns a task that yields a media list. Most go through cachedShelf, which pairs a loader with
 * a text key naming the stored snapshot, so the key carries the arguments that shape the query.
 * runCachedShelf gets the list from the cache-first routine and filters it for display. A
 * background refresh that brings a different list invalidates the provider, which then builds
 * again. Recent plays and new channel media are derived from other providers and store no snapshot
 * of their own here.
 */
#include "features/home/application/home_shelves.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/async/clock.h"
#include "core/async/task_scope.h"
#include "core/async/when_all.h"
#include "core/network/device_link.h"
#include "core/refresh/cache_first.h"
#include "features/home/application/home_store.h"
#include "features/home/application/recent_plays_store.h"
#include "features/home/data/home_snapshot_store.h"
#include "features/library/application/library_controller.h"
#include "features/playback/application/playback_preference_controllers.h"

namespace corvanta::home {

using library::LibraryController;
using library::MediaItem;
using library::MediaKind;
using library::MediaQuery;
using library::MediaSort;

// ---- query keys ----------------------------------------------------------------------------------

namespace {

std::string shelfKindText(MediaKind kind) { return std::string(library::mediaKindName(kind)); }

// Appends a value as plain text without quotes: {"q":"jazz","ids":[1,2]} becomes {q: jazz, ids:
// [1, 2]}. ordered_json keeps the members in insertion order, so the text follows the order in
// which toJson adds them. The text serves as a key and for comparison, not for parsing back.
void printShelfQueryValue(const nlohmann::ordered_json& value, std::string& out) {
  if (value.is_string()) {
    out += value.get<std::string>();
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ", ";
      first = false;
      printShelfQueryValue(element, out);
    }
    out += ']';
  } else if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, element] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += key;
      out += ": ";
      printShelfQueryValue(element, out);
    }
    out += '}';
  } else {
    out += value.dump();  // numbers, booleans, null
  }
}

// Cuts a moment to the start of its UTC day, whatever zone it came in: 01:30 on 5 March at +02:00
// is 23:30 UTC on 4 March, so the result is 4 March 00:00 UTC.
time::DateTime shelfDayMidnight(const time::DateTime& day) {
  const auto fields = time::calendarFields(day.toUtc());
  return time::DateTime::utcFromFields(fields.year, fields.month, fields.day);
}

// Writes the date as one decimal number, so each calendar day has its own seed: 5 March 2024 gives
// 20240000 + 300 + 5 = 20240305.
std::int64_t shelfDaySeed(const time::CalendarFields& fields) {
  return static_cast<std::int64_t>(fields.year) * 10000 + fields.month * 100 + fields.day;
}

time::DateTime shelfClockNow() {
  return time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now()));
}

}  // namespace

// The same text goes into the saved search key and into ShelfGroup's comparison, so changing the
// format changes the keys under which saved search snapshots are found.
std::string printShelfQuery(const telegram_sources::ShelfQuery& search) {
  std::string out;
  printShelfQueryValue(search.toJson(), out);
  return out;
}

std::string ShelfQueryKeys::favorites(MediaKind kind) { return "favorites:" + shelfKindText(kind); }
std::string ShelfQueryKeys::mostPlayed(MediaKind kind) { return "most_played:" + shelfKindText(kind); }
std::string ShelfQueryKeys::rediscover(MediaKind kind, const time::DateTime& now) {
  // The first ten characters of the ISO text are the date, so the key changes at midnight UTC and
  // a new day starts without the previous day's snapshot.
  return "rediscover:" + shelfKindText(kind) + ":" + time::toIso8601String(now.toUtc()).substr(0, 10);
}
std::string ShelfQueryKeys::longPlays(MediaKind kind) {
  return "long_plays:" + shelfKindText(kind) + ":" + std::to_string(kLongPlaySeconds);
}
std::string ShelfQueryKeys::category(const std::string& category, MediaKind kind, std::int64_t minimumDuration) {
  // The minimum is part of the key because it changes the result. A list made with one minimum is
  // not shown for another; 0 stands for no minimum.
  return "category:" + category + ":" + shelfKindText(kind) + ":" + std::to_string(minimumDuration);
}
std::string ShelfQueryKeys::folder(const std::string& groupId, MediaKind kind, const std::vector<std::int64_t>& chatIds,
                                   std::int64_t minimumDuration) {
  std::string ids;
  // Joins the ids with commas in the order given: 5 and 7 become "5,7". The same chats in another
  // order make another key, and an empty list leaves nothing between the two colons.
  for (std::size_t i = 0; i < chatIds.size(); ++i) ids += (i ? "," : "") + std::to_string(chatIds[i]);
  return "folder:" + groupId + ":" + shelfKindText(kind) + ":" + ids + ":" + std::to_string(minimumDuration);
}
std::string ShelfQueryKeys::savedSearch(const std::string& groupId, const telegram_sources::ShelfQuery& search) {
  return "search:" + groupId + ":" + printShelfQuery(search);
}
std::string ShelfQueryKeys::saved(std::int64_t chatId, MediaKind kind) {
  return "saved:" + std::to_string(chatId) + ":" + shelfKindText(kind);
}
std::string ShelfQueryKeys::timeCapsule(std::int64_t chatId, const time::DateTime& day) {
  // The day is cut to midnight first, so any two moments of one UTC day share a key.
  return "saved_capsule:" + std::to_string(chatId) + ":" + time::toIso8601String(shelfDayMidnight(day));
}
std::string ShelfQueryKeys::channels(MediaKind kind, std::int64_t minimumDuration) {
  // Includes the list limit, so a snapshot made under a different limit is not taken for this one.
  return "channels:" + shelfKindText(kind) + ":" + std::to_string(kChannelListLimit) + ":" +
         std::to_string(minimumDuration);
}

// ---- list routines ---------------------------------------------------------------------------------

MediaList mediaPublishedAfter(const MediaList& items, const time::DateTime& time) {
  MediaList out;
  for (const auto& item : items) {
    // An item without a publication time is left out, and so is one published exactly at the given
    // time, since the comparison is strict.
    if (item.publishedAt() && item.publishedAt()->instant() > time.instant()) out.push_back(item);
  }
  return out;
}

// Returns the ids of up to three chats with the most plays, leaving out chats never played. The
// sort is stable, so ties keep their input order: chats 1 to 5 with 4, 0, 9, 4 and 2 plays give 3,
// 1, 4.
std::vector<std::int64_t> mostPlayedChatIds(const std::vector<telegram_sources::TelegramChatSummary>& summaries) {
  std::vector<const telegram_sources::TelegramChatSummary*> played;
  for (const auto& summary : summaries) {
    if (summary.playCount() > 0) played.push_back(&summary);
  }
  std::stable_sort(played.begin(), played.end(), [](auto* a, auto* b) { return a->playCount() > b->playCount(); });
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < played.size() && i < 3; ++i) ids.push_back(played[i]->id());
  return ids;
}

namespace {

MediaList withoutRepeatedMedia(const std::vector<const MediaList*>& lists) {
  MediaList out;
  std::set<std::string> seen;
  for (const auto* list : lists) {
    for (const auto& item : *list) {
      // insert reports false for an id already seen, so the first occurrence stays in its place
      // and later ones are skipped.
      if (seen.insert(item.id()).second) out.push_back(item);
    }
  }
  return out;
}

}  // namespace

// Joins the lists without repeats, then shuffles them with the local calendar date as the seed.
// The order holds for a whole local day as long as the merged list itself stays the same.
MediaList mergeForToday(const std::vector<MediaList>& lists, const time::DateTime& localNow) {
  std::vector<const MediaList*> pointers;
  for (const auto& list : lists) pointers.push_back(&list);
  MediaList merged = withoutRepeatedMedia(pointers);
  // Fisher–Yates over mt19937_64, whose output the standard fixes, with a fixed mapping to indexes:
  // one seed gives one order on every build (std::shuffle's algorithm is left open).
  std::mt19937_64 generator(static_cast<std::uint64_t>(shelfDaySeed(time::calendarFields(localNow.toLocal()))));
  // With three items, i takes the values 3 and 2: the last item swaps with one of indexes 0 to 2,
  // then the middle one with index 0 or 1. Lists of none or one skip the loop.
  for (std::size_t i = merged.size(); i > 1; --i) {
    const std::size_t j = static_cast<std::size_t>(generator() % i);
    std::swap(merged[i - 1], merged[j]);
  }
  return merged;
}

// Takes the forgotten items first and fills up with random ones, to at most kShelfLimit. An item
// played or published at or after the cutoff is skipped; a missing date does not exclude it.
MediaList savedTimeCapsuleItems(const MediaList& forgotten, const MediaList& random, const time::DateTime& cutoff) {
  MediaList out;
  for (const auto& item : withoutRepeatedMedia({&forgotten, &random})) {
    if (item.lastPlayedAt() && item.lastPlayedAt()->instant() >= cutoff.instant()) continue;
    if (item.publishedAt() && item.publishedAt()->instant() >= cutoff.instant()) continue;
    out.push_back(item);
    if (out.size() == static_cast<std::size_t>(kShelfLimit)) break;
  }
  return out;
}

async::Task<MediaList> rediscoverMedia(std::vector<telegram_sources::TelegramChatSummary> summaries, MediaKind kind,
                                       LibraryController* library, std::int64_t limit) {
  const auto chatIds = mostPlayedChatIds(summaries);
  std::vector<async::Task<MediaList>> searches;
  searches.push_back(
      library->searchMedia({.kind = kind, .favoritesOnly = true, .sort = MediaSort::forgotten, .limit = limit}));
  // Without a played chat there is nothing to base the second search on, so only the favorites
  // search runs.
  if (!chatIds.empty()) {
    searches.push_back(
        library->searchMedia({.kind = kind, .chatIds = chatIds, .sort = MediaSort::unplayed, .limit = limit}));
  }
  std::vector<MediaList> results = co_await async::whenAll(std::move(searches));
  // Two searches can bring up to twice the limit before repeats are removed. This function does
  // not shorten the list; its caller does.
  co_return mergeForToday(results, shelfClockNow().toLocal());
}

// ---- the cached shelf ------------------------------------------------------------------------------

namespace {

using ShelfLoader = std::function<async::Task<MediaList>()>;

// One build of a shelf provider: whether it is still the current one, and the background refresh
// it started, which ends with it.
struct ShelfBuild {
  explicit ShelfBuild(state::Ref* ref) : ref(ref) {}
  state::Ref* ref;
  bool current = true;
  async::TaskScope background;
};

std::shared_ptr<ShelfBuild> startBuild(state::Ref& ref) {
  auto build = std::make_shared<ShelfBuild>(&ref);
  // The build keeps its background refresh running after its value is out, until it is dropped.
  ref.onDispose([build] {
    // Marked as outdated before the cancellation, so a callback that still runs sees that its
    // build is gone.
    build->current = false;
    build->background.cancelAll();
  });
  return build;
}

async::Task<std::optional<refresh::Cached<HomeShelfSnapshot>>> readSnapshot(std::shared_ptr<HomeSnapshotStore> store,
                                                                           std::string userId, std::string key) {
  auto snapshot = store->peek(userId, key);
  if (!snapshot) co_return std::nullopt;
  // The snapshot's version serves as the cache tag. fetchSnapshot compares it with the fingerprint
  // of a newly loaded list. It is copied here before the snapshot is moved away.
  std::string tag = snapshot->version();
  co_return refresh::Cached<HomeShelfSnapshot>{std::move(*snapshot), std::move(tag)};
}

// Runs the loader in every case, then compares content: an equal fingerprint reports "not
// modified" in place of a new snapshot. The tag therefore spares the store and the watchers, not
// the search.
async::Task<refresh::Fetched<HomeShelfSnapshot>> fetchSnapshot(ShelfLoader loader, std::string key, std::int64_t limit,
                                                                std::optional<std::string> tag) {
  MediaList items = co_await loader();
  std::string version = shelfFingerprint(items);
  if (tag && *tag == version) co_return refresh::Fetched<HomeShelfSnapshot>::notModified();
  // Fewer items than asked for means the search had no more to give. With a limit of 20, 19 items
  // are complete, while exactly 20 leave it open and count as incomplete.
  const bool complete = static_cast<std::int64_t>(items.size()) < limit;
  // version is passed without a move because the returned tag needs it once more below.
  HomeShelfSnapshot snapshot(std::move(key), std::move(items), shelfClockNow(), complete, version);
  co_return refresh::Fetched<HomeShelfSnapshot>(std::move(snapshot), version);
}

async::Task<void> storeSnapshot(std::shared_ptr<HomeSnapshotStore> store, std::string userId,
                                HomeShelfSnapshot snapshot, std::int64_t generation) {
  try {
    co_await store->write(std::move(userId), std::move(snapshot), generation);
  } catch (const std::exception&) {
    // Only the cache is lost.
  }
}

// Keeps the order and decides item by item: videos and music pass, audio of unknown kind passes
// only with the user's setting, and speech is left out.
MediaList shownOnHome(const MediaList& items, bool showUnknownAudio) {
  MediaList out;
  for (const auto& item : items) {
    if (item.kind() == MediaKind::video) {
      out.push_back(item);
      continue;
    }
    switch (item.audioContentKind()) {
      case library::AudioContentKind::music:
        out.push_back(item);
        break;
      case library::AudioContentKind::unknown:
        if (showUnknownAudio) out.push_back(item);
        break;
      case library::AudioContentKind::speech:
        break;
    }
  }
  return out;
}

async::Task<MediaList> runCachedShelf(state::ProviderContainer* container, std::shared_ptr<HomeSnapshotStore> store,
                                      std::shared_ptr<ShelfBuild> build, ShelfLoader loader, std::string key,
                                      std::string userId, std::int64_t limit) {
  const bool showUnknown = co_await state::futureOf(container, &showUnknownHomeAudioProvider(userId));
  // readSnapshot only peeks and does not wait for storage, so the user's snapshots have to be
  // hydrated before it runs.
  co_await store->hydrate(userId);
  // Taken before the load, so a later write carries the generation that was current when its load
  // began, not the one current when it is stored.
  const std::int64_t generation = store->generation(userId);

  // The background scope belongs to the build. A callback owning the build from inside that scope
  // would form a cycle and keep it alive, hence the weak pointer.
  std::weak_ptr<ShelfBuild> weak = build;
  refresh::CacheFirstSources<HomeShelfSnapshot> sources;
  sources.read = [store, userId, key] { return readSnapshot(store, userId, key); };
  // The captures are copies, as a background refresh may call this after the coroutine has
  // returned.
  sources.fetch = [loader, key, limit](std::optional<std::string> tag) {
    return fetchSnapshot(loader, key, limit, std::move(tag));
  };
  // The tag argument is ignored because the snapshot already holds the same version.
  sources.store = [store, userId, generation](HomeShelfSnapshot snapshot, std::optional<std::string>) {
    return storeSnapshot(store, userId, std::move(snapshot), generation);
  };
  // An outdated build starts no refresh. A link state that is not known yet counts as connected,
  // so the refresh is tried.
  sources.canRefresh = [container, weak] {
    auto b = weak.lock();
    if (!b || !b->current) return false;
    return container->read(network::deviceHasLinkProvider).value_or(true);
  };
  sources.onRefreshed = [weak](refresh::Cached<HomeShelfSnapshot>, refresh::RefreshOutcome outcome) {
    auto b = weak.lock();
    // Only a changed list rebuilds the shelf. Invalidating after an unmodified result too would
    // start a build, its refresh and another invalidation without end.
    if (b && b->current && outcome == refresh::RefreshOutcome::updated) b->ref->invalidateSelf();
  };
  refresh::Cached<HomeShelfSnapshot> shown = co_await refresh::cacheFirst(&build->background, std::move(sources));
  // The filter comes last, so the snapshot holds the unfiltered list, and a change of the setting
  // can reuse it under the same key.
  co_return shownOnHome(shown.value.items(), showUnknown);
}

// Watches what every cached shelf depends on, then loads through the snapshot store.
async::Task<MediaList> cachedShelf(state::Ref& ref, ShelfLoader loader, std::string key, const std::string& userId,
                                   std::int64_t limit = kShelfLimit) {
  auto store = ref.watch(homeSnapshotStoreProvider);
  // The value is not used here. The watch makes the shelf rebuild when the setting changes, while
  // runCachedShelf awaits the setting itself.
  ref.watch(showUnknownHomeAudioProvider(userId));
  return runCachedShelf(&ref.container(), std::move(store), startBuild(ref), std::move(loader), std::move(key),
                        userId, limit);
}

MediaList firstShelfItems(MediaList items, std::int64_t limit) {
  // The size check comes first because begin() + limit is a valid position only within the list.
  if (static_cast<std::int64_t>(items.size()) > limit) items.erase(items.begin() + limit, items.end());
  return items;
}

// ---- what the shelves watch ------------------------------------------------------------------------

const library::LibraryState* shelfLibraryState(state::ProviderContainer& container, const std::string& userId) {
  return container.read(library::libraryControllerProvider(userId)).valueOrNull();
}

// Reduces the library state to one number, so shelves depend on that and not on the whole state. 0
// stands for a library that has no value yet.
const state::Family<state::Provider<std::int64_t>, std::string> shelfDataVersion(
    [](state::Ref& ref, const std::string& userId) -> std::int64_t {
      const auto* state = ref.watch(library::libraryControllerProvider(userId)).valueOrNull();
      return state ? state->dataVersion() : 0;
    });

// Kept apart from the data version so that a change of favorites concerns just the favorites
// shelf, which watches both numbers.
const state::Family<state::Provider<std::int64_t>, std::string> shelfFavoritesVersion(
    [](state::Ref& ref, const std::string& userId) -> std::int64_t {
      const auto* state = ref.watch(library::libraryControllerProvider(userId)).valueOrNull();
      return state ? state->favoritesVersion() : 0;
    });

const state::Provider<std::int64_t> shelfMinimumDuration([](state::Ref& ref) -> std::int64_t {
  const auto* seconds = ref.watch(playback::minimumDurationControllerProvider).valueOrNull();
  // No loaded value, an unset minimum and a negative one all become 0: -5 gives 0, while 90 stays
  // 90.
  return seconds && *seconds ? std::max<std::int64_t>(**seconds, 0) : 0;
});

// A source group's chats and saved search, as far as a shelf reads them.
struct ShelfGroup {
  std::vector<std::int64_t> chatIds;
  std::optional<telegram_sources::ShelfQuery> search;
  std::string searchText;
  // Searches are compared by their printed text. The has_value check is still needed, because a
  // group without a search also has an empty text.
  bool operator==(const ShelfGroup& other) const {
    return chatIds == other.chatIds && search.has_value() == other.search.has_value() &&
           searchText == other.searchText;
  }
};

// The argument is the user id followed by the group id. The result is empty both while the library
// has no value and when no group has that id.
const state::Family<state::Provider<std::optional<ShelfGroup>>, std::pair<std::string, std::string>> shelfGroup(
    [](state::Ref& ref, const std::pair<std::string, std::string>& arg) -> std::optional<ShelfGroup> {
      const auto* state = ref.watch(library::libraryControllerProvider(arg.first)).valueOrNull();
      if (!state) return std::nullopt;
      for (const auto& group : state->sourceGroups()) {
        if (group.id() != arg.second) continue;
        ShelfGroup found{.chatIds = group.chatIds(), .search = group.filters(), .searchText = {}};
        // Must be filled whenever a search is present, since equality sees changes in the search
        // through this text alone.
        if (found.search) found.searchText = printShelfQuery(*found.search);
        return found;
      }
      return std::nullopt;
    });

LibraryController& shelfLibrary(state::ProviderContainer* container, const std::string& userId) {
  return container->controller(library::libraryControllerProvider(userId));
}

// A library search, run against the account's library controller of the moment it starts.
ShelfLoader searchLoader(state::ProviderContainer* container, std::string userId, MediaQuery query) {
  return [container, userId, query] { return shelfLibrary(container, userId).searchMedia(query); };
}

// Turns 0 into no duration filter at all. The shelf keys still carry the 0.
std::optional<std::int64_t> minimumOrNone(std::int64_t seconds) {
  return seconds > 0 ? std::optional<std::int64_t>(seconds) : std::nullopt;
}

async::Task<MediaList> loadRediscover(state::ProviderContainer* container, std::string userId, MediaKind kind) {
  std::vector<telegram_sources::TelegramChatSummary> summaries;
  // The summaries are copied out before the first await, so the task does not hold on to library
  // state that may change meanwhile. Without a loaded library the list stays empty and only
  // favorites are searched.
  if (const auto* state = shelfLibraryState(*container, userId)) summaries = state->chatSummaries();
  MediaList mix = co_await rediscoverMedia(std::move(summaries), kind, &shelfLibrary(container, userId), kShelfLimit);
  // Cut after the shuffle, so items from both searches can reach the shelf.
  co_return firstShelfItems(std::move(mix), kShelfLimit);
}

async::Task<MediaList> loadTimeCapsule(state::ProviderContainer* container, std::string userId, std::int64_t chatId,
                                       time::DateTime day) {
  const time::DateTime midnight = shelfDayMidnight(day);
  // Goes back 30 days of 24 hours from midnight UTC: 31 March gives 1 March 00:00 UTC.
  const time::DateTime cutoff = time::DateTime::utc(midnight.instant() - std::chrono::hours(24 * 30));
  const std::vector<std::int64_t> chat{chatId};
  auto& library = shelfLibrary(container, userId);
  // The random search is seeded with the capsule's date, for example 20240331, so repeated loads
  // for one day ask with the same seed.
  auto [forgotten, random] = co_await async::whenAll(
      library.searchMedia({.kind = MediaKind::audio, .chatIds = chat, .sort = MediaSort::forgotten,
                           .limit = kShelfLimit}),
      library.searchMedia({.kind = MediaKind::audio, .chatIds = chat,
                           .seed = shelfDaySeed(time::calendarFields(midnight)), .sort = MediaSort::random,
                           .limit = kShelfLimit}));
  co_return savedTimeCapsuleItems(forgotten, random, cutoff);
}

async::Task<MediaList> recentOfKind(state::ProviderContainer* container, std::string userId, MediaKind kind) {
  MediaList all = co_await state::futureOf(container, &accountRecentPlaysProvider(userId));
  MediaList out;
  for (const auto& item : all) {
    if (item.kind() == kind) out.push_back(item);
  }
  // Shortened only after filtering by kind, so plays of the other kind do not use up places on
  // this shelf.
  co_return firstShelfItems(std::move(out), kShelfLimit);
}

async::Task<MediaList> firstOfProvider(state::ProviderContainer* container, const state::FutureProvider<MediaList>* p,
                                       std::int64_t limit) {
  co_return firstShelfItems(co_await state::futureOf(container, p), limit);
}

async::Task<MediaList> newSince(state::ProviderContainer* container, std::string userId, MediaKind kind) {
  // The seen mark is the lower bound: of the channel list, only items published after it remain.
  const time::DateTime mark = co_await state::futureOf(container, &homeNewSeenProvider(userId));
  // A named argument: a braced temporary inside the awaited expression is freed twice by GCC 12.
  const ShelfArgs args{userId, kind};
  MediaList channels = co_await state::futureOf(container, &channelMediaProvider(args));
  co_return mediaPublishedAfter(channels, mark);
}

// A coroutine, so that a shelf without a group returns the same task type as one that loads.
async::Task<MediaList> emptyShelfList() { co_return MediaList{}; }

}  // namespace

// ---- the providers ---------------------------------------------------------------------------------

const ShelfFamily<ShelfArgs> recentPlaysProvider([](state::Ref& ref, const ShelfArgs& args) {
  // The watch makes the shelf rebuild after a new play; the task then gets the list through the
  // container.
  ref.watch(accountRecentPlaysProvider(args.userId));
  return recentOfKind(&ref.container(), args.userId, args.kind);
});

const ShelfFamily<ShelfArgs> favoriteMediaProvider([](state::Ref& ref, const ShelfArgs& args) {
  ref.watch(shelfDataVersion(args.userId));
  ref.watch(shelfFavoritesVersion(args.userId));
  auto* container = &ref.container();
  ShelfLoader loader = [container, args] { return shelfLibrary(container, args.userId).loadFavorites(args.kind, kShelfLimit); };
  return cachedShelf(ref, std::move(loader), ShelfQueryKeys::favorites(args.kind), args.userId);
});

const ShelfFamily<ShelfArgs> mostPlayedMediaProvider([](state::Ref& ref, const ShelfArgs& args) {
  ref.watch(shelfDataVersion(args.userId));
  MediaQuery query{.kind = args.kind, .playedOnly = true, .sort = MediaSort::played, .limit = kShelfLimit};
  return cachedShelf(ref, searchLoader(&ref.container(), args.userId, query), ShelfQueryKeys::mostPlayed(args.kind),
                     args.userId);
});

const ShelfFamily<ShelfArgs> rediscoverProvider([](state::Ref& ref, const ShelfArgs& args) {
  ref.watch(shelfDataVersion(args.userId));
  auto* container = &ref.container();
  ShelfLoader loader = [container, args] { return loadRediscover(container, args.userId, args.kind); };
  // The date in the key is that of the build, so a shelf left open past midnight UTC keeps its key
  // until it is rebuilt.
  return cachedShelf(ref, std::move(loader), ShelfQueryKeys::rediscover(args.kind, shelfClockNow()), args.userId);
});

const ShelfFamily<ShelfArgs> longPlaysProvider([](state::Ref& ref, const ShelfArgs& args) {
  ref.watch(shelfDataVersion(args.userId));
  // Items of unknown length are left out, as they cannot be shown to reach the minimum.
  MediaQuery query{.kind = args.kind, .minDurationSeconds = kLongPlaySeconds, .knownDurationOnly = true,
                   .limit = kShelfLimit};
  return cachedShelf(ref, searchLoader(&ref.container(), args.userId, query), ShelfQueryKeys::longPlays(args.kind),
                     args.userId);
});

const ShelfFamily<CategoryShelfArgs> latestCategoryMediaProvider([](state::Ref& ref, const CategoryShelfArgs& args) {
  // This category reuses the channel list and cuts it to shelf size, so it needs no search or
  // snapshot of its own.
  if (args.category == "channels") {
    const auto& channels = channelMediaProvider({args.userId, args.kind});
    ref.watch(channels);
    return firstOfProvider(&ref.container(), &channels, kShelfLimit);
  }
  ref.watch(shelfDataVersion(args.userId));
  const std::int64_t minimum = ref.watch(shelfMinimumDuration);
  MediaQuery query{.kind = args.kind, .category = args.category, .minDurationSeconds = minimumOrNone(minimum),
                   .limit = kShelfLimit};
  return cachedShelf(ref, searchLoader(&ref.container(), args.userId, query),
                     ShelfQueryKeys::category(args.category, args.kind, minimum), args.userId);
});

const ShelfFamily<FolderShelfArgs> latestFolderMediaProvider([](state::Ref& ref, const FolderShelfArgs& args) {
  ref.watch(shelfDataVersion(args.userId));
  const std::int64_t minimum = ref.watch(shelfMinimumDuration);
  std::optional<ShelfGroup> group = ref.watch(shelfGroup({args.userId, args.groupId}));
  // The watches above are already registered, so an empty shelf fills once the group appears.
  // Until then no snapshot is read or written.
  if (!group) return emptyShelfList();
  MediaQuery query{.kind = args.kind, .chatIds = group->chatIds, .minDurationSeconds = minimumOrNone(minimum),
                   .limit = kShelfLimit};
  return cachedShelf(ref, searchLoader(&ref.container(), args.userId, query),
                     ShelfQueryKeys::folder(args.groupId, args.kind, group->chatIds, minimum), args.userId);
});

const ShelfFamily<SavedSearchShelfArgs> savedSearchMediaProvider([](state::Ref& ref, const SavedSearchShelfArgs& args) {
  ref.watch(shelfDataVersion(args.userId));
  std::optional<ShelfGroup> group = ref.watch(shelfGroup({args.userId, args.groupId}));
  // A group without a saved search gives an empty shelf as well.
  if (!group || !group->search) return emptyShelfList();
  auto* container = &ref.container();
  telegram_sources::ShelfQuery search = *group->search;
  // Holds its own copy of the search, since group is local to this call and the loader can run
  // after it.
  ShelfLoader loader = [container, userId = args.userId, search] {
    return shelfLibrary(container, userId).searchShelf(search, kShelfLimit);
  };
  return cachedShelf(ref, std::move(loader), ShelfQueryKeys::savedSearch(args.groupId, search), args.userId);
});

const ShelfFamily<SavedChatShelfArgs> savedMessagesMediaProvider([](state::Ref& ref, const SavedChatShelfArgs& args) {
  ref.watch(shelfDataVersion(args.userId));
  // The minimum duration setting is not applied to this chat, so it is neither watched nor part of
  // the key.
  MediaQuery query{.kind = args.kind, .chatIds = std::vector<std::int64_t>{args.chatId}, .limit = kShelfLimit};
  return cachedShelf(ref, searchLoader(&ref.container(), args.userId, query),
                     ShelfQueryKeys::saved(args.chatId, args.kind), args.userId);
});

const ShelfFamily<TimeCapsuleArgs> savedTimeCapsuleProvider([](state::Ref& ref, const TimeCapsuleArgs& args) {
  ref.watch(shelfDataVersion(args.userId));
  auto* container = &ref.container();
  // The loader and the key use the same args.day, so the stored list belongs to the day its key
  // names.
  ShelfLoader loader = [container, args] { return loadTimeCapsule(container, args.userId, args.chatId, args.day); };
  return cachedShelf(ref, std::move(loader), ShelfQueryKeys::timeCapsule(args.chatId, args.day), args.userId);
});

const ShelfFamily<ShelfArgs> channelMediaProvider([](state::Ref& ref, const ShelfArgs& args) {
  ref.watch(shelfDataVersion(args.userId));
  const std::int64_t minimum = ref.watch(shelfMinimumDuration);
  MediaQuery query{.kind = args.kind, .category = std::string("channels"),
                   .minDurationSeconds = minimumOrNone(minimum), .limit = kChannelListLimit};
  // The limit is passed here as well as in the query, because fetchSnapshot judges completeness by
  // it. With the default, the check would use the shelf limit instead of the one searched with.
  return cachedShelf(ref, searchLoader(&ref.container(), args.userId, query),
                     ShelfQueryKeys::channels(args.kind, minimum), args.userId, kChannelListLimit);
});

const ShelfFamily<ShelfArgs> newFromChannelsProvider([](state::Ref& ref, const ShelfArgs& args) {
  // Rebuilds when the seen mark moves or the channel list changes, as either can alter which items
  // count as new.
  ref.watch(homeNewSeenProvider(args.userId));
  ref.watch(channelMediaProvider(args));
  return newSince(&ref.container(), args.userId, args.kind);
});

}  // namespace corvanta::home
