// The library's queries (answered on the device when the service cannot be reached) and the user's
// changes.

#include <algorithm>
#include <set>

#include "core/async/awaiters.h"
#include "core/async/when_all.h"
#include "features/library/application/library_controller.h"
#include "features/library/application/library_controller_guard.h"

namespace corvanta::library {

namespace ts = telegram_sources;

namespace {

// Translates every search criterion of a media query into the filters that fetchAction takes. The
// limit and offset are left out on purpose: searchMedia hands them to fetchAction separately, so
// two pages of one search carry equal filters. A criterion added to MediaQuery has to be copied
// here too, or online searches will ignore it.
LibraryFilters filtersOf(const MediaQuery& q) {
  LibraryFilters::Fields f;
  f.query = q.query;
  f.chatIds = q.chatIds;
  f.kind = q.kind;
  f.minDurationSeconds = q.minDurationSeconds;
  f.knownDurationOnly = q.knownDurationOnly;
  f.favoritesOnly = q.favoritesOnly;
  f.playedOnly = q.playedOnly;
  f.sort = std::string(mediaSortWireName(q.sort));
  f.seed = q.seed;
  f.artist = q.artist;
  f.publishedAfter = q.publishedAfter;
  f.publishedBefore = q.publishedBefore;
  f.category = q.category;
  return LibraryFilters(std::move(f));
}

// Anything that is not video is sent as audio, so a new MediaKind value would silently ask for
// audio until it gets its own case.
ts::TelegramIndexedMediaKind wireKind(MediaKind kind) {
  return kind == MediaKind::video ? ts::TelegramIndexedMediaKind::video : ts::TelegramIndexedMediaKind::audio;
}

// Cuts a page out of the published items, keeping their order. The offset counts matching items,
// not positions in the list: with offset 2, limit 2 and five matches, the first two are skipped,
// the third and fourth are returned, and the loop stops at the fifth. No limit means every match
// from the offset on.
std::vector<MediaItem> localQueue(const std::vector<MediaItem>& items, const std::vector<std::int64_t>& chatIds,
                                  MediaKind kind, std::int64_t offset, std::optional<std::int64_t> limit) {
  std::vector<MediaItem> out;
  std::int64_t skipped = 0;
  for (const auto& item : items) {
    if (limit && static_cast<std::int64_t>(out.size()) >= *limit) break;
    if (item.kind() != kind || std::find(chatIds.begin(), chatIds.end(), item.chatId()) == chatIds.end()) continue;
    if (skipped++ < offset) continue;
    out.push_back(item);
  }
  return out;
}

// Takes the repository as a shared pointer by value, so the coroutine itself keeps it alive while
// the three requests run.
async::Task<ChannelSelection> selectionWith(std::shared_ptr<ts::TelegramSourcesRepository> repository,
                                            std::string token) {
  auto chats = repository->listChats(token);
  auto sources = repository->listSelectedSources(token);
  auto groups = repository->listSourceGroups(token);
  auto all = async::whenAll(std::move(chats), std::move(sources), std::move(groups));
  // The results come in the order the tasks were passed: chats, sources, groups. ChannelSelection
  // declares groups before sources, hence the reordering below. Chats and sources have the same
  // type, so swapping those two would still compile.
  auto [allChats, selected, sourceGroups] = co_await std::move(all);
  co_return ChannelSelection{std::move(allChats), std::move(sourceGroups), std::move(selected)};
}

// Serves two limits: the number of custom groups in createSourceGroup and the number of chats in
// one folder in setSourceGroupChatIncluded. Changing it moves both.
constexpr std::size_t kGroupLimit = 20;

}  // namespace

// ---- queries ----------------------------------------------------------------------------------------

async::Task<std::vector<MediaItem>> LibraryController::searchMedia(MediaQuery query) {
  if (useCache()) co_return searchLocalMedia(published()->items(), index_, query);
  // A list that is present but empty can match no chat, so the answer is given without a call. An
  // absent list is different: it goes on to the filters as absent.
  if (query.chatIds && query.chatIds->empty()) co_return std::vector<MediaItem>{};
  auto action = fetchAction(filtersOf(query), query.limit, query.offset, std::string("search"));
  auto media = co_await authorized<std::vector<ts::TelegramIndexedMedia>>(action);
  co_return mappedMedia(media);
}

// Turns a stored shelf into a media query and leaves the choice between device and service to
// searchMedia. A shelf kind other than "audio" or "video" keeps the query's default kind.
async::Task<std::vector<MediaItem>> LibraryController::searchShelf(ts::ShelfQuery shelf, std::int64_t limit,
                                                                   std::int64_t offset) {
  MediaQuery query;
  if (shelf.kind() == "audio") query.kind = MediaKind::audio;
  if (shelf.kind() == "video") query.kind = MediaKind::video;
  // An empty chat list is not copied, because searchMedia answers a present but empty list with no
  // results. A shelf that names no chats would otherwise come back empty from the service path.
  if (!shelf.chatIds().empty()) query.chatIds = shelf.chatIds();
  query.query = shelf.query();
  query.artist = shelf.artist();
  query.category = shelf.category();
  query.minDurationSeconds = shelf.minDurationSeconds();
  query.favoritesOnly = shelf.favoritesOnly();
  query.sort = mediaSortFromWireName(shelf.sort());
  query.limit = limit;
  query.offset = offset;
  co_return co_await searchMedia(std::move(query));
}

// Replaces the kUserMinimumDuration marker with the user's preference and passes everything else
// through: 90 stays 90, and no value stays no value, since an empty optional also differs from the
// marker.
async::Task<std::optional<std::int64_t>> LibraryController::queueMinimum(std::optional<std::int64_t> minimum) {
  if (minimum != kUserMinimumDuration) co_return minimum;
  auto source = ref_.read(minimumDurationSourceProvider);
  co_return co_await source->minimumDurationSeconds();
}

async::Task<std::vector<MediaItem>> LibraryController::loadQueue(std::vector<std::int64_t> chatIds, MediaKind kind,
                                                                 std::optional<std::int64_t> minimumDuration) {
  auto alive = alive_;
  const std::optional<std::int64_t> minimum = co_await queueMinimum(minimumDuration);
  // The preference may have taken a while to read, so the controller can be gone by now. From here
  // on members are used, which is allowed only while the flag still holds.
  if (!*alive) co_return std::vector<MediaItem>{};
  if (useCache()) co_return localQueue(published()->items(), chatIds, kind, 0, std::nullopt);
  // A single chat is served by discoverChatMedia, which gets no minimum duration, so the minimum
  // is applied to its answer here. Several chats go through the filtered fetch below, where the
  // minimum is part of the filters.
  if (chatIds.size() == 1) {
    // The action captures the repository and its arguments by value and never the controller,
    // because the call may still be running when the controller goes. The other service calls in
    // these methods follow the same pattern.
    auto repo = repository();
    const std::int64_t chatId = chatIds.front();
    Action<std::vector<ts::TelegramIndexedMedia>> action = [repo, chatId, kind](std::string token) {
      return repo->discoverChatMedia(std::move(token), chatId, wireKind(kind));
    };
    auto media = co_await authorized<std::vector<ts::TelegramIndexedMedia>>(action);
    // Records without a duration stay: the minimum only drops what is known to be shorter.
    std::erase_if(media, [&](const ts::TelegramIndexedMedia& m) {
      const auto& duration = m.fields().durationSeconds;
      // With a minimum of 60, a record of 45 seconds is dropped, while one of 60 and one of
      // unknown length stay. Without a minimum nothing is dropped.
      return minimum && duration && *duration < *minimum;
    });
    co_return mappedMedia(media);
  }
  LibraryFilters::Fields f;
  f.chatIds = chatIds;
  f.kind = kind;
  f.minDurationSeconds = minimum;
  f.sort = "recent";
  // Asks for the first 30 records only; loadQueuePage is the way to read further, with an offset.
  auto action = fetchAction(LibraryFilters(std::move(f)), 30, 0, std::string("queue"));
  auto media = co_await authorized<std::vector<ts::TelegramIndexedMedia>>(action);
  co_return mappedMedia(media);
}

async::Task<std::vector<MediaItem>> LibraryController::loadQueuePage(std::vector<std::int64_t> chatIds,
                                                                     MediaKind kind,
                                                                     std::optional<std::int64_t> minimumDuration,
                                                                     std::int64_t offset) {
  auto alive = alive_;
  const std::optional<std::int64_t> minimum = co_await queueMinimum(minimumDuration);
  if (!*alive) co_return std::vector<MediaItem>{};
  // The page size of 200 is the same here and in the service request below. Keep them equal: a
  // caller that steps its offset by the page size would skip or repeat items if the two paths
  // differed.
  if (useCache()) co_return localQueue(published()->items(), chatIds, kind, offset, 200);
  LibraryFilters::Fields f;
  f.chatIds = chatIds;
  f.kind = kind;
  f.minDurationSeconds = minimum;
  f.sort = "recent";
  auto action = fetchAction(LibraryFilters(std::move(f)), 200, offset, std::string("queue"));
  auto media = co_await authorized<std::vector<ts::TelegramIndexedMedia>>(action);
  co_return mappedMedia(media);
}

// Loads one page of a chat. The first online page gets special care: the service is asked to
// prepare the chat, an empty answer is retried a few times, and a chat that is still empty without
// a completed scan is reported as indexing rather than as empty.
async::Task<std::vector<MediaItem>> LibraryController::loadChatMediaPage(std::int64_t chatId, MediaKind kind,
                                                                         std::int64_t limit, std::int64_t offset,
                                                                         std::optional<std::string> query,
                                                                         MediaSort sort) {
  auto alive = alive_;
  MediaQuery request;
  request.kind = kind;
  request.chatIds = std::vector<std::int64_t>{chatId};
  request.query = query;
  request.sort = sort;
  request.limit = limit;
  request.offset = offset;
  // Later pages and answers from the device skip the preparation and the retries, so an empty
  // later page simply means the end of the list.
  if (useCache() || offset != 0) co_return co_await searchMedia(request);
  std::vector<std::int64_t> chats{chatId};
  try {
    co_await prepareFolderMedia(chats);
  } catch (...) {
    // Preparing only speeds the first page up; the page is asked for anyway.
  }
  if (!*alive) co_return std::vector<MediaItem>{};
  auto page = co_await searchMedia(request);
  // A chat that was just added may need a few seconds before its first media are indexed.
  for (int extra = 0; page.empty() && !readsPlayHistory(sort) && extra < 3; ++extra) {
    co_await async::delay(std::chrono::seconds(2));
    if (!*alive) co_return std::vector<MediaItem>{};
    page = co_await searchMedia(request);
    if (!*alive) co_return std::vector<MediaItem>{};
  }
  // The exception is raised only when emptiness has no other explanation: a text search may simply
  // match nothing, a play history may be empty, and a chat with a completed scan really has no
  // such media. In those cases the empty page is returned.
  if (page.empty() && (!query || query->empty()) && !readsPlayHistory(sort) && !hasCompletedScan(chatId)) {
    throw ChatStillIndexingException();
  }
  co_return page;
}

async::Task<std::vector<MediaItem>> LibraryController::loadFavorites(MediaKind kind, std::int64_t limit,
                                                                     std::int64_t offset,
                                                                     std::optional<std::string> query) {
  if (useCache()) co_return localFavorites(published()->items(), index_, kind, query, limit, offset);
  LibraryFilters::Fields f;
  f.query = query;
  f.kind = kind;
  f.favoritesOnly = true;
  f.sort = "favorited";
  // The paging scope is this controller's own address, whereas searches and queues use fixed
  // names, so favorites are paged under a scope separate from theirs.
  auto action = fetchAction(LibraryFilters(std::move(f)), limit, offset, static_cast<const void*>(this));
  auto media = co_await authorized<std::vector<ts::TelegramIndexedMedia>>(action);
  co_return mappedMedia(media);
}

async::Task<std::vector<ts::ArtistEntry>> LibraryController::listArtists(std::int64_t limit, std::int64_t offset,
                                                                         std::optional<std::string> query) {
  if (useCache()) co_return localArtists(index_, query, limit, offset);
  auto repo = repository();
  // An absent search text and an empty one become the same request.
  const std::string text = query.value_or("");
  Action<std::vector<ts::ArtistEntry>> action = [repo, limit, offset, text](std::string token) {
    return repo->listArtists(std::move(token), std::nullopt, limit, offset, text);
  };
  co_return co_await authorized<std::vector<ts::ArtistEntry>>(action);
}

// Has no answer from the device, unlike most queries here: it goes to the service even when the
// cache is in use, and a failure reaches the caller. searchTelegram, readChatIndex, listChats and
// loadChannelSelection work the same way.
async::Task<std::vector<MediaItem>> LibraryController::listRecentPlays() {
  auto repo = repository();
  Action<std::vector<ts::TelegramIndexedMedia>> action = [repo](std::string token) {
    return repo->listRecentPlays(std::move(token));
  };
  auto media = co_await authorized<std::vector<ts::TelegramIndexedMedia>>(action);
  co_return mappedMedia(media);
}

async::Task<std::vector<MediaItem>> LibraryController::searchTelegram(std::string query) {
  auto repo = repository();
  Action<std::vector<ts::TelegramIndexedMedia>> action = [repo, query](std::string token) {
    return repo->searchTelegramMedia(std::move(token), query);
  };
  auto media = co_await authorized<std::vector<ts::TelegramIndexedMedia>>(action);
  co_return mappedMedia(media);
}

async::Task<std::vector<MediaItem>> LibraryController::loadCopies(MediaItem item) {
  // Copies are known to the service alone, so on the device the list is empty. A caller cannot
  // tell this from an item without copies; loadMonthRecap likewise gives an empty recap.
  if (useCache()) co_return std::vector<MediaItem>{};
  auto repo = repository();
  const std::string id = item.id();
  Action<std::vector<ts::TelegramIndexedMedia>> action = [repo, id](std::string token) {
    return repo->listMediaCopies(std::move(token), id);
  };
  auto media = co_await authorized<std::vector<ts::TelegramIndexedMedia>>(action);
  co_return mappedMedia(media);
}

async::Task<MonthRecapWithMedia> LibraryController::loadMonthRecap(std::optional<std::string> month) {
  if (useCache()) co_return MonthRecapWithMedia{};
  auto repo = repository();
  Action<ts::MonthRecap> action = [repo, month](std::string token) {
    return repo->monthRecap(std::move(token), month);
  };
  MonthRecapWithMedia result;
  result.recap = co_await authorized<ts::MonthRecap>(action);
  // Keeps the recap's order, so a track and its media item share the same index in both lists.
  for (const auto& track : result.recap.tracks) result.tracks.push_back(mediaItemFromTelegram(track.media));
  co_return result;
}

async::Task<ts::ChatIndexStatus> LibraryController::readChatIndex(std::int64_t chatId) {
  auto repo = repository();
  Action<ts::ChatIndexStatus> action = [repo, chatId](std::string token) {
    return repo->readChatIndex(std::move(token), chatId);
  };
  co_return co_await authorized<ts::ChatIndexStatus>(action);
}

async::Task<std::vector<ts::TelegramChat>> LibraryController::listChats() {
  auto repo = repository();
  Action<std::vector<ts::TelegramChat>> action = [repo](std::string token) { return repo->listChats(std::move(token)); };
  co_return co_await authorized<std::vector<ts::TelegramChat>>(action);
}

async::Task<void> LibraryController::loadMoreChats() {
  auto alive = alive_;
  // Remembers the current read without starting a new one. Loading more chats therefore does not
  // cancel a running refresh, while a read begun during the wait makes this page outdated.
  const std::uint64_t g = readGeneration_;
  const LibraryState* current = published();
  // Nothing is asked for when no library is published, when the last page has been reached (no
  // cursor), or when a page is already on its way. The last test keeps two quick calls from
  // fetching the same page twice.
  if (!current || !current->allChatsNextCursor() || current->isLoadingMoreChats()) co_return;
  // A copy, because `current` points into the published state, which the next publish replaces.
  LibraryState base = *current;
  if (useCache()) {
    publish(offline(base));
    co_return;
  }
  publish(base.copyWith({.isLoadingMoreChats = true, .didFailLoadingMoreChats = false}));
  auto repo = repository();
  const std::string cursor = *base.allChatsNextCursor();
  Action<ts::TelegramChatPage> action = [repo, cursor](std::string token) {
    return repo->listChatsPage(std::move(token), kChatsPageSize, cursor);
  };
  std::optional<ts::TelegramChatPage> page;
  try {
    page.emplace(co_await authorized<ts::TelegramChatPage>(action));
  } catch (...) {
    // Shown as a failed page; a later call asks for the same page again.
  }
  if (!*alive || !isCurrent(g)) co_return;
  // Builds on what is published now rather than on `base`, so changes published during the wait
  // are not undone.
  LibraryState now = published() ? *published() : base;
  if (!page) {
    publish(now.copyWith({.isLoadingMoreChats = false, .didFailLoadingMoreChats = true}));
    co_return;
  }
  std::vector<ts::TelegramChat> chats = now.allChats();
  // Pages may overlap with chats already shown. With chats 1, 2 and 3 published and a page of 3
  // and 4, only 4 is appended, and the published entry for 3 is kept.
  std::set<std::int64_t> ids;
  for (const auto& chat : chats) ids.insert(chat.id());
  for (auto& chat : page->items) {
    if (ids.insert(chat.id()).second) chats.push_back(std::move(chat));
  }
  LibraryState::Changes changes{.allChats = std::move(chats), .isLoadingMoreChats = false};
  // The end of the list needs the explicit clear flag, as a change left unset keeps the old value.
  // With the old cursor still in place, the next call would ask for the last page again.
  if (page->nextCursor) changes.allChatsNextCursor = page->nextCursor;
  else changes.clearAllChatsNextCursor = true;
  LibraryState next = now.copyWith(std::move(changes));
  publish(next);
  saveSnapshotLater(std::move(next));
}

async::Task<ChannelSelection> LibraryController::loadChannelSelection() {
  auto repo = repository();
  Action<ChannelSelection> action = [repo](std::string token) { return selectionWith(repo, std::move(token)); };
  co_return co_await authorized<ChannelSelection>(action);
}

// ---- changes ------------------------------------------------------------------------------------------

async::Task<void> LibraryController::toggleFavorite(MediaItem item) {
  auto alive = alive_;
  const LibraryState* current = published();
  // A second toggle of an item that is still waiting for the service is ignored, so two requests
  // with opposite flags cannot overtake each other. Different items can be toggled side by side.
  if (!current || current->updatingFavoriteIds().count(item.id())) co_return;
  // The published flag wins over the caller's item, which may be an old copy. If the caller holds
  // "not favorite" but the library already shows a favorite, the toggle removes it. The caller's
  // flag counts only for items that are not in the published list.
  bool before = item.isFavorite();
  for (const auto& known : current->items()) {
    if (known.id() == item.id()) {
      before = known.isFavorite();
      break;
    }
  }
  const std::string id = item.id();
  beginRead();  // running reads are dropped and scan polling stops
  {
    const LibraryState& s = *published();
    std::vector<MediaItem> items;
    items.reserve(s.items().size());
    for (const auto& known : s.items()) {
      items.push_back(known.id() == id ? known.copyWith({.isFavorite = !known.isFavorite()}) : known);
    }
    auto pending = s.updatingFavoriteIds();
    pending.insert(id);
    publish(s.copyWith({.items = std::move(items),
                        .updatingFavoriteIds = std::move(pending),
                        .connectionState = LibraryConnectionState::online,
                        .favoritesVersion = s.favoritesVersion() + 1}));
  }
  auto repo = repository();
  // The service receives the wanted value, not a request to flip.
  const bool flag = !before;
  Action<std::monostate> action = [repo, flag, id](std::string token) {
    return asUnit(repo->setFavorite(std::move(token), flag, id));
  };
  std::exception_ptr failure;
  try {
    co_await authorized<std::monostate>(action);
  } catch (...) {
    // Kept instead of raised at once, because the undo below has to be published first and
    // co_await is not allowed inside a catch block.
    failure = std::current_exception();
  }
  // Without a controller there is no state left to correct, but the caller still learns about the
  // failure.
  if (!*alive) {
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  // A read started during the call may carry the flag from before the change. Starting another
  // read generation drops it, so it cannot overwrite the result published below.
  beginRead();
  if (const LibraryState* s = published()) {
    // Read again from the current state, since toggles of other items may have added or removed
    // their marks during the wait. Erasing just this id leaves theirs alone.
    auto pending = s->updatingFavoriteIds();
    pending.erase(id);
    LibraryState::Changes changes{.updatingFavoriteIds = std::move(pending)};
    if (failure) {
      // Refused: the item shows its former flag again.
      std::vector<MediaItem> items;
      items.reserve(s->items().size());
      for (const auto& known : s->items()) {
        items.push_back(known.id() == id ? known.copyWith({.isFavorite = before}) : known);
      }
      changes.items = std::move(items);
    }
    LibraryState next = s->copyWith(std::move(changes));
    publish(next);
    // Saved after success and after an undo alike, so the stored library matches what is shown
    // once the service has answered.
    saveSnapshotLater(std::move(next));
  }
  if (failure) std::rethrow_exception(failure);
}

// Waits for the service before publishing anything, so a failure leaves the state untouched and
// needs no undo. setMediaDetails and the chat and folder changes below keep the same order.
async::Task<void> LibraryController::setMediaHidden(MediaItem item, bool hidden) {
  auto alive = alive_;
  auto repo = repository();
  const std::string id = item.id();
  Action<std::monostate> action = [repo, hidden, id](std::string token) {
    return asUnit(repo->setMediaHidden(std::move(token), hidden, id));
  };
  co_await authorized<std::monostate>(action);
  if (!*alive || !published()) co_return;
  // The published items are not edited; only the data version moves on, which marks results
  // obtained earlier as outdated.
  publishChanges({.dataVersion = ++dataVersion_});
}

async::Task<void> LibraryController::setMediaDetails(MediaItem item, std::optional<std::string> artist,
                                                     std::optional<std::string> title) {
  auto alive = alive_;
  auto repo = repository();
  const std::string id = item.id();
  Action<std::monostate> action = [repo, artist, id, title](std::string token) {
    return asUnit(repo->setMediaDetails(std::move(token), artist, id, title));
  };
  co_await authorized<std::monostate>(action);
  if (!*alive || !published()) co_return;
  publishChanges({.dataVersion = ++dataVersion_});
}

async::Task<void> LibraryController::setChatHiddenFromHome(std::int64_t chatId, bool hidden) {
  auto alive = alive_;
  auto repo = repository();
  Action<std::monostate> action = [repo, chatId, hidden](std::string token) {
    return asUnit(repo->setChatHiddenFromHome(std::move(token), chatId, hidden));
  };
  co_await authorized<std::monostate>(action);
  if (!*alive || !published()) co_return;
  std::vector<ts::TelegramChatSummary> summaries;
  // The summaries are read after the wait, so the edit applies to the newest list. The matching
  // summary is rebuilt from a copy of its fields, and the others are carried over in order.
  for (const auto& summary : published()->chatSummaries()) {
    if (summary.id() != chatId) {
      summaries.push_back(summary);
      continue;
    }
    auto f = summary.fields();
    f.hiddenFromHome = hidden;
    summaries.emplace_back(std::move(f));
  }
  publishChanges({.chatSummaries = std::move(summaries), .dataVersion = ++dataVersion_});
}

async::Task<ts::TelegramSourceGroup> LibraryController::createSourceGroup(std::vector<std::int64_t> chatIds,
                                                                          std::string name, ts::ShelfContent content,
                                                                          std::optional<ts::ShelfQuery> filters,
                                                                          bool prepare) {
  auto alive = alive_;
  // Counts custom groups only, so folders from other sources do not use up the limit: 19 custom
  // groups let one more through, 20 raise the exception before any request. With no library
  // published the check is skipped and the service decides.
  if (const LibraryState* s = published()) {
    auto custom = std::count_if(s->sourceGroups().begin(), s->sourceGroups().end(), [](const auto& group) {
      return group.source() == ts::TelegramSourceGroupSource::custom;
    });
    if (static_cast<std::size_t>(custom) >= kGroupLimit) throw ShelfLimitException();
  }
  auto repo = repository();
  Action<ts::TelegramSourceGroup> action = [repo, chatIds, content, filters, name](std::string token) {
    return repo->createSourceGroup(std::move(token), chatIds, content, filters, name);
  };
  ts::TelegramSourceGroup group = co_await authorized<ts::TelegramSourceGroup>(action);
  // Runs in the controller's scope, so the new group is returned without waiting for its media,
  // and the work ends with the controller. The scope may only be used while the controller is
  // alive, hence the test.
  if (prepare && *alive) async::spawn(scope_, prepareNewFolderMedia(chatIds));
  co_return group;
}

async::Task<ts::TelegramSourceGroup> LibraryController::updateSourceGroup(std::vector<std::int64_t> chatIds,
                                                                          std::string groupId, std::string name) {
  auto alive = alive_;
  auto repo = repository();
  Action<ts::TelegramSourceGroup> action = [repo, chatIds, groupId, name](std::string token) {
    return repo->updateSourceGroup(std::move(token), chatIds, groupId, name);
  };
  ts::TelegramSourceGroup group = co_await authorized<ts::TelegramSourceGroup>(action);
  if (*alive) async::spawn(scope_, prepareNewFolderMedia(chatIds));
  co_return group;
}

// Background follow-up for a created or changed folder. The scan is requested after the
// preparation has succeeded; if the preparation fails, the refresh is skipped as well. No failure
// leaves this task, as no caller is waiting for it.
async::Task<void> LibraryController::prepareNewFolderMedia(std::vector<std::int64_t> chatIds) {
  try {
    co_await prepareFolderMedia(chatIds);
    co_await refresh(true);
  } catch (...) {
    // The folder shows its media with the next refresh anyway.
  }
}

async::Task<void> LibraryController::setSourceGroupChatIncluded(std::int64_t chatId, std::string groupId,
                                                                bool included) {
  auto alive = alive_;
  const LibraryState* current = published();
  if (!current) co_return;
  if (included) {
    for (const auto& group : current->sourceGroups()) {
      if (group.id() != groupId) continue;
      const auto& ids = group.chatIds();
      // Only a chat that would really be added counts against the limit. In a folder of 20,
      // including a chat that is already there passes, and a 21st is refused. Removing a chat is
      // not checked at all.
      if (std::find(ids.begin(), ids.end(), chatId) == ids.end() && ids.size() >= kGroupLimit) {
        throw FolderChatLimitException();
      }
    }
  }
  auto repo = repository();
  Action<std::monostate> action = [repo, chatId, groupId, included](std::string token) {
    return asUnit(repo->setSourceGroupChatIncluded(std::move(token), chatId, groupId, included));
  };
  co_await authorized<std::monostate>(action);
  if (!*alive || !published()) co_return;
  std::vector<ts::TelegramSourceGroup> groups;
  for (const auto& group : published()->sourceGroups()) {
    if (group.id() != groupId) {
      groups.push_back(group);
      continue;
    }
    std::vector<std::int64_t> ids;
    // Rebuilds the list without duplicates, keeping the first occurrence. From 5, 7, 7, including
    // 9 gives 5, 7, 9, and excluding 7 gives 5. Including a chat that is already listed leaves it
    // in its place.
    for (auto id : group.chatIds()) {
      if (id == chatId && !included) continue;
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    if (included && std::find(ids.begin(), ids.end(), chatId) == ids.end()) ids.push_back(chatId);
    groups.push_back(group.copyWith({.chatIds = std::move(ids)}));
  }
  publishChanges({.sourceGroups = std::move(groups)});
}

async::Task<void> LibraryController::setSourceGroupSync(bool enabled, std::string groupId) {
  auto alive = alive_;
  auto repo = repository();
  Action<std::monostate> action = [repo, enabled, groupId](std::string token) {
    return asUnit(repo->setSourceGroupSync(std::move(token), enabled, groupId));
  };
  co_await authorized<std::monostate>(action);
  if (!*alive || !published()) co_return;
  std::vector<ts::TelegramSourceGroup> groups;
  for (const auto& group : published()->sourceGroups()) {
    groups.push_back(group.id() == groupId ? group.copyWith({.syncs = enabled}) : group);
  }
  publishChanges({.sourceGroups = std::move(groups), .dataVersion = ++dataVersion_});
  // Reloads in the background without asking for a scan; the caller's task ends before the reload
  // does. syncTelegramFolders, by contrast, waits for its refresh and does ask for a scan.
  async::spawn(scope_, refresh(false));
}

async::Task<void> LibraryController::syncTelegramFolders() {
  auto alive = alive_;
  auto repo = repository();
  Action<std::monostate> action = [repo](std::string token) {
    return asUnit(repo->syncTelegramFolders(std::move(token)));
  };
  co_await authorized<std::monostate>(action);
  if (!*alive) co_return;
  co_await refresh(true);
}

async::Task<void> LibraryController::setChannelSelection(std::vector<std::int64_t> chatIds) {
  auto alive = alive_;
  auto repo = repository();
  Action<std::monostate> action = [repo, chatIds](std::string token) {
    return asUnit(repo->setChannelSelection(std::move(token), chatIds));
  };
  co_await authorized<std::monostate>(action);
  if (!*alive) co_return;
  co_await refresh(false);
  // The new channels' scan is followed.
  if (*alive && !chatIds.empty()) schedulePostSyncRefresh(false);
}

// Raises a failure to its caller; loadChatMediaPage and prepareNewFolderMedia catch it because
// they treat preparing as optional. No alive test is needed, here or in indexOlderChatMedia and
// recordPlay, since no member is touched after the wait.
async::Task<void> LibraryController::prepareFolderMedia(std::vector<std::int64_t> chatIds) {
  auto repo = repository();
  Action<std::monostate> action = [repo, chatIds](std::string token) {
    return asUnit(repo->prepareFolderMedia(std::move(token), chatIds));
  };
  co_await authorized<std::monostate>(action);
}

async::Task<void> LibraryController::indexOlderChatMedia(std::int64_t chatId, bool wholeChat) {
  auto repo = repository();
  Action<std::monostate> action = [repo, chatId, wholeChat](std::string token) {
    return asUnit(repo->indexOlderChatMedia(std::move(token), chatId, wholeChat));
  };
  co_await authorized<std::monostate>(action);
}

async::Task<void> LibraryController::recordPlay(std::string mediaId) {
  auto repo = repository();
  Action<std::monostate> action = [repo, mediaId](std::string token) {
    return asUnit(repo->recordPlay(std::move(token), mediaId));
  };
  co_await authorized<std::monostate>(action);
}

async::Task<void> LibraryController::setDiscoveryChatIds(std::vector<std::int64_t> chatIds) {
  beginRead();  // this also ends any scan polling
  // Fetched before the wait and held locally, so nothing of the controller is needed once saving
  // has begun.
  auto saver = ref_.read(discoveryChatsSaverProvider);
  co_await saver->setDiscoveryChatIds(std::move(chatIds));
}

// A change to the published state alone: no service call is made and no snapshot is requested
// here.
void LibraryController::setShowArchived(bool show) { publishChanges({.showArchived = show}); }

}  // namespace corvanta::library
