#pragma once

// The library's local queries: search, favourites and artists over the published items, answered
// on the device when the service cannot be reached. Everything a query compares is computed once
// when the items arrive (folded title and artist, sort ranks from the collation keys, canonical
// artist names), so a query over 100,000 records only filters and compares integers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/time/date_time.h"
#include "features/library/domain/library_state.h"
#include "features/library/domain/media_item.h"
#include "features/telegram_sources/domain/telegram_records.h"

namespace corvanta::library {

class LibrarySearchIndex {
 public:
  struct Entry {
    std::string id;
    std::string title;   // as indexed, to notice a changed record
    std::string artist;
    std::string foldedTitle;
    std::string foldedArtist;
    // The artist-list name (canonical spelling) and its folded key.
    std::string canonicalArtist;
    std::string canonicalArtistKey;
    // Positions in the order of the title keys, and of the artist keys then title keys.
    std::uint32_t titleRank = 0;
    std::uint32_t artistRank = 0;
    // The publication time in microseconds, read without touching the record.
    std::optional<std::int64_t> publishedMicros;
  };

  LibrarySearchIndex() = default;
  explicit LibrarySearchIndex(const std::vector<MediaItem>& items);

  // Whether this index was built for these records (same ids, titles and artists, in order).
  bool describes(const std::vector<MediaItem>& items) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// One media search, online or local; the fields mirror the service's media listing filters.
struct MediaQuery {
  std::optional<MediaKind> kind{};
  std::optional<std::vector<std::int64_t>> chatIds{};
  bool favoritesOnly = false;
  std::optional<std::string> category{};
  std::optional<std::int64_t> minDurationSeconds{};
  bool knownDurationOnly = false;
  bool playedOnly = false;
  std::optional<std::string> artist{};
  std::optional<time::DateTime> publishedAfter{};
  std::optional<time::DateTime> publishedBefore{};
  std::optional<std::string> query{};
  std::optional<std::int64_t> seed{};
  MediaSort sort = MediaSort::newest;
  std::int64_t limit = 100;
  std::int64_t offset = 0;
};

// Filtered, sorted, skipped and cut. Orders that read the play history, and `playedOnly`, give
// nothing: the device does not know the play history.
std::vector<MediaItem> searchLocalMedia(const std::vector<MediaItem>& items, const LibrarySearchIndex& index,
                                        const MediaQuery& query);

// Favourites of `kind` whose folded title, or else folded artist, contains the folded query; in
// the items' order.
std::vector<MediaItem> localFavorites(const std::vector<MediaItem>& items, const LibrarySearchIndex& index,
                                      MediaKind kind, const std::optional<std::string>& query, std::int64_t limit,
                                      std::int64_t offset);

// Artists counted by canonical name, largest count first; play counts are 0.
std::vector<telegram_sources::ArtistEntry> localArtists(const LibrarySearchIndex& index,
                                                        const std::optional<std::string>& query,
                                                        std::int64_t limit, std::int64_t offset);

}  // namespace corvanta::library
