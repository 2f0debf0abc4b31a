/*
 * Searches, sorts and pages the library in memory. The constructor folds titles and artists once
 * and turns their alphabetical keys into integer ranks, so that later sorts compare numbers. Entry
 * i of the index belongs to item i of the list it was built from, and searchLocalMedia and
 * localFavorites read both side by side, so describes has to confirm the fit before an index is
 * used with another list. localArtists works from the index alone.
 */
#include "features/library/application/library_search_index.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <unordered_map>

#include "core/localization/case_folding.h"
#include "features/library/domain/artist_cluster_client.h"

namespace corvanta::library {

namespace {

using localization::alphabeticalSortKey;
using localization::localeAwareLowerCase;

// Ranks `order` (indices sorted by `less`): equal keys share a rank.
template <typename Less>
std::vector<std::uint32_t> ranksOf(std::size_t count, Less less) {
  // A rank is the sorted position of the first equal key: keys b, a, b sort as a, b, b and give
  // ranks 1, 0, 1, and a following c would get 3. Sharing ranks makes the result independent of
  // how std::sort places equal keys.
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), less);
  std::vector<std::uint32_t> ranks(count);
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && less(order[i - 1], order[i])) rank = static_cast<std::uint32_t>(i);
    ranks[order[i]] = rank;
  }
  return ranks;
}

std::optional<std::string_view> sourceKindForCategory(std::string_view category) {
  if (category == "channels") return "channel";
  if (category == "groups") return "group";
  if (category == "private") return "private";
  if (category == "bots") return "bot";
  return std::nullopt;
}

bool contains(const std::string& haystack, const std::string& needle) {
  // An empty needle is found at position 0, so it matches every text.
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

LibrarySearchIndex::LibrarySearchIndex(const std::vector<MediaItem>& items) {
  struct ArtistTexts {
    std::string folded;
    std::string canonical;
    std::string canonicalKey;
    std::u16string sortKey;
  };
  // Libraries repeat a few thousand performers over many records: fold each spelling once.
  std::unordered_map<std::string, ArtistTexts> artists;
  // Pointers to unordered_map values stay valid when the map grows, so they can be kept while
  // later artists are added. They serve only this constructor; the entries hold copies.
  std::vector<const ArtistTexts*> artistOf(items.size());
  std::vector<std::u16string> titleKeys(items.size());
  entries_.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MediaItem& item = items[i];
    Entry& e = entries_[i];
    e.id = item.id();
    e.title = item.title();
    e.artist = item.artist();
    e.foldedTitle = localeAwareLowerCase(item.title());
    if (item.publishedAt()) e.publishedMicros = item.publishedAt()->microsecondsSinceEpoch();
    titleKeys[i] = alphabeticalSortKey(e.foldedTitle);
    auto [it, inserted] = artists.try_emplace(item.artist());
    if (inserted) {
      ArtistTexts& a = it->second;
      a.folded = localeAwareLowerCase(item.artist());
      a.sortKey = alphabeticalSortKey(a.folded);
      a.canonical = ArtistClusterClient::canonicalName(item.artist());
      a.canonicalKey = localeAwareLowerCase(a.canonical);
    }
    artistOf[i] = &it->second;
    e.foldedArtist = it->second.folded;
    e.canonicalArtist = it->second.canonical;
    e.canonicalArtistKey = it->second.canonicalKey;
  }
  auto titleRanks = ranksOf(items.size(), [&](std::uint32_t a, std::uint32_t b) { return titleKeys[a] < titleKeys[b]; });
  // Needs titleRanks finished first: items whose artists sort alike are ranked by title, so a sort
  // by artist also puts each artist's titles in order.
  auto artistRanks = ranksOf(items.size(), [&](std::uint32_t a, std::uint32_t b) {
    int c = artistOf[a]->sortKey.compare(artistOf[b]->sortKey);
    return c != 0 ? c < 0 : titleRanks[a] < titleRanks[b];
  });
  for (std::size_t i = 0; i < items.size(); ++i) {
    entries_[i].titleRank = titleRanks[i];
    entries_[i].artistRank = artistRanks[i];
  }
}

bool LibrarySearchIndex::describes(const std::vector<MediaItem>& items) const {
  if (items.size() != entries_.size()) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Entry& e = entries_[i];
    // Compared position by position, so the same items in another order do not fit. Kind,
    // favourite flag and duration are left out because the searches read them from the items.
    if (e.id != items[i].id() || e.title != items[i].title() || e.artist != items[i].artist()) return false;
  }
  return true;
}

std::vector<MediaItem> searchLocalMedia(const std::vector<MediaItem>& items, const LibrarySearchIndex& index,
                                        const MediaQuery& q) {
  // No step below filters or sorts by plays, so a query that needs play history gets an empty
  // list.
  if (q.playedOnly || readsPlayHistory(q.sort)) return {};
  const auto& entries = index.entries();
  const std::string foldedQuery = q.query ? localeAwareLowerCase(*q.query) : std::string();
  // The artist filter stays optional after folding: an empty artist still filters, by whole text,
  // while an empty query filters nothing.
  const std::optional<std::string> foldedArtist =
      q.artist ? std::optional<std::string>(localeAwareLowerCase(*q.artist)) : std::nullopt;
  const std::optional<std::string_view> categoryKind =
      q.category ? sourceKindForCategory(*q.category) : std::nullopt;
  std::vector<std::uint32_t> kept;
  kept.reserve(items.size());
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    const MediaItem& item = items[i];
    const auto& duration = item.durationSeconds();
    if (q.kind && item.kind() != *q.kind) continue;
    if (q.chatIds && std::find(q.chatIds->begin(), q.chatIds->end(), item.chatId()) == q.chatIds->end()) continue;
    if (q.favoritesOnly && !item.isFavorite()) continue;
    if (q.category) {
      // An unknown category names no kind and keeps only items without one.
      if (categoryKind ? item.sourceKind() != *categoryKind : item.sourceKind().has_value()) continue;
    }
    // With a minimum of 30, an item of 20 seconds is dropped and one of unknown length stays,
    // unless knownDurationOnly is set, when it counts as 0 and goes. The next test covers queries
    // without a positive minimum.
    if (q.minDurationSeconds && (q.knownDurationOnly || duration) && duration.value_or(0) < *q.minDurationSeconds) {
      continue;
    }
    if (q.knownDurationOnly && !duration) continue;
    if (foldedArtist && entries[i].foldedArtist != *foldedArtist) continue;
    // Both date limits are inclusive, and an item without a date fails either.
    if (q.publishedAfter && (!item.publishedAt() || item.publishedAt()->instant() < q.publishedAfter->instant())) {
      continue;
    }
    if (q.publishedBefore && (!item.publishedAt() || item.publishedAt()->instant() > q.publishedBefore->instant())) {
      continue;
    }
    if (!foldedQuery.empty() && !contains(entries[i].foldedTitle, foldedQuery) &&
        !contains(entries[i].foldedArtist, foldedQuery)) {
      continue;
    }
    kept.push_back(i);
  }

  // Undated items come last in both directions, ordered by title among themselves. Ties end at the
  // item's index, so no two items compare equal; the sorts used here are not stable, and without
  // this the pages of one query could overlap or skip items.
  auto byDate = [&](std::uint32_t a, std::uint32_t b, bool latestFirst) {
    const auto& da = entries[a].publishedMicros;
    const auto& db = entries[b].publishedMicros;
    if (da && db) {
      if (*da != *db) return latestFirst ? *da > *db : *da < *db;
    } else if (da || db) {
      return da.has_value();  // dated before undated
    } else if (entries[a].titleRank != entries[b].titleRank) {
      return entries[a].titleRank < entries[b].titleRank;
    }
    return a < b;
  };
  auto byRank = [&](std::uint32_t a, std::uint32_t b, bool artist) {
    std::uint32_t ra = artist ? entries[a].artistRank : entries[a].titleRank;
    std::uint32_t rb = artist ? entries[b].artistRank : entries[b].titleRank;
    return ra != rb ? ra < rb : a < b;
  };
  const auto offset = static_cast<std::size_t>(std::max<std::int64_t>(0, q.offset));
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, q.limit));
  // Only the requested window needs its order, except for the shuffle, which needs all of it.
  auto middle = q.sort == MediaSort::random ? kept.end()
                                            : kept.begin() + static_cast<std::ptrdiff_t>(
                                                                 std::min(kept.size(), offset + limit));
  // With 500 items kept, offset 40 and limit 20, middle stands at 60: the first 60 places are put
  // in order and the rest, which the final loop never reads, stay unsorted.
  auto order = [&](auto less) {
    if (middle == kept.end()) std::sort(kept.begin(), kept.end(), less);
    else std::partial_sort(kept.begin(), middle, kept.end(), less);
  };
  // The default case takes random too, so the shuffle below starts from a fixed newest-first
  // order.
  switch (q.sort) {
    case MediaSort::oldest: order([&](auto a, auto b) { return byDate(a, b, false); }); break;
    case MediaSort::title: order([&](auto a, auto b) { return byRank(a, b, false); }); break;
    case MediaSort::artist: order([&](auto a, auto b) { return byRank(a, b, true); }); break;
    default: order([&](auto a, auto b) { return byDate(a, b, true); }); break;
  }
  if (q.sort == MediaSort::random) {
    // Fisher-Yates with our own draw, so one seed gives one order on every standard library.
    std::mt19937_64 rng(static_cast<std::uint64_t>(q.seed.value_or(0)));
    for (std::size_t i = kept.size(); i > 1; --i) std::swap(kept[i - 1], kept[rng() % i]);
  }

  std::vector<MediaItem> out;
  for (std::size_t i = offset; i < kept.size() && out.size() < limit; ++i) out.push_back(items[kept[i]]);
  return out;
}

std::vector<MediaItem> localFavorites(const std::vector<MediaItem>& items, const LibrarySearchIndex& index,
                                      MediaKind kind, const std::optional<std::string>& query, std::int64_t limit,
                                      std::int64_t offset) {
  const std::string folded = localeAwareLowerCase(query.value_or(""));
  const auto& entries = index.entries();
  std::vector<MediaItem> out;
  std::int64_t skipped = 0;
  // Keeps the list's own order and stops once limit items are found; a limit of 0 or less gives
  // none.
  for (std::size_t i = 0; i < items.size() && static_cast<std::int64_t>(out.size()) < limit; ++i) {
    const MediaItem& item = items[i];
    if (!item.isFavorite() || item.kind() != kind) continue;
    if (!contains(entries[i].foldedTitle, folded) && !contains(entries[i].foldedArtist, folded)) continue;
    // Only matches count towards the offset: with offset 2 the first two see 0 and 1 and are
    // skipped, and the third sees 2 and is added. A negative offset skips none.
    if (skipped++ < offset) continue;
    out.push_back(item);
  }
  return out;
}

std::vector<telegram_sources::ArtistEntry> localArtists(const LibrarySearchIndex& index,
                                                        const std::optional<std::string>& query,
                                                        std::int64_t limit, std::int64_t offset) {
  const std::string folded = localeAwareLowerCase(query.value_or(""));
  std::vector<telegram_sources::ArtistEntry> entries;
  // The views point into the index's strings, not into the growing entries vector, and the map
  // stores positions because push_back can move the entries.
  std::unordered_map<std::string_view, std::size_t> byKey;
  for (const auto& e : index.entries()) {
    const std::string& key = e.canonicalArtistKey;
    // Items with an empty artist key belong to no entry.
    if (key.empty() || !contains(key, folded)) continue;
    auto [it, inserted] = byKey.try_emplace(key, entries.size());
    if (inserted) entries.push_back({0, e.canonicalArtist, 0});
    auto& entry = entries[it->second];
    entry.mediaCount += 1;
    entry.name = e.canonicalArtist;  // the last item's spelling names the entry
  }
  // Stable, so artists with equal counts keep the order of their first appearance: counts A 3, B
  // 5, C 3 become B, A, C.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.mediaCount > b.mediaCount; });
  std::vector<telegram_sources::ArtistEntry> out;
  // A negative offset starts at 0, and one past the end gives an empty list.
  for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(0, offset));
       i < entries.size() && static_cast<std::int64_t>(out.size()) < limit; ++i) {
    out.push_back(entries[i]);
  }
  return out;
}

}  // namespace corvanta::library
