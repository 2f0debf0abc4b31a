#pragma once

// The cached result of one Home shelf query: the media it returned, when, whether that was all of
// it, and a fingerprint of the items that decides whether a later answer changed anything.

#include <memory>
#include <string>
#include <vector>

#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"

namespace corvanta::home {

// For each item: id, title, artist, favourite and hidden flags and the publication time in
// microseconds since the epoch ("null" without one), joined by ":"; the items joined by "|". Play
// counts, durations and the other fields do not count as a change.
std::string shelfFingerprint(const std::vector<library::MediaItem>& items);

class HomeShelfSnapshot {
 public:
  HomeShelfSnapshot(std::string queryKey, std::vector<library::MediaItem> items, time::DateTime fetchedAt,
                    bool complete, std::string version)
      : queryKey_(std::move(queryKey)),
        items_(std::make_shared<const std::vector<library::MediaItem>>(std::move(items))),
        fetchedAt_(fetchedAt),
        complete_(complete),
        version_(std::move(version)) {}

  const std::string& queryKey() const { return queryKey_; }
  // Shared between copies: snapshots are copied into every provider that shows them.
  const std::vector<library::MediaItem>& items() const { return *items_; }
  const time::DateTime& fetchedAt() const { return fetchedAt_; }
  bool complete() const { return complete_; }
  const std::string& version() const { return version_; }

 private:
  std::string queryKey_;
  std::shared_ptr<const std::vector<library::MediaItem>> items_;
  time::DateTime fetchedAt_;
  bool complete_;
  std::string version_;
};

}  // namespace corvanta::home
