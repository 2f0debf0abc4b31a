#pragma once

// The artist cards of the artists view: entries whose names differ only in letter case or in a
// spelling the alias table knows become one card (counts added, the later entry's canonical name
// shown), ordered by media count, largest first, equal counts in the order their names first came.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "features/telegram_sources/domain/telegram_records.h"

namespace corvanta::library {

using telegram_sources::ArtistEntry;

// Merges pages as they arrive; after any number of pages the cards equal clusterArtists of every
// entry received so far. Entries with a blank name make no card (no artist can be opened by it).
class ArtistClusters {
 public:
  void add(const std::vector<ArtistEntry>& page);
  void clear();
  // The cards, sorted: how many, the one at a position, and all of them as a copy.
  std::size_t size() const { return order_.size(); }
  const ArtistEntry& at(std::size_t position) const { return cards_[order_.at(position)].entry; }
  std::vector<ArtistEntry> cards() const;
  // Raw entries received (the next page's offset).
  std::size_t entriesReceived() const { return received_; }

 private:
  struct Card {
    ArtistEntry entry;
    std::size_t firstSeen = 0;
  };
  bool before(std::size_t a, std::size_t b) const;

  std::unordered_map<std::string, std::size_t> byKey_;
  std::vector<Card> cards_;           // in first-seen order
  std::vector<std::size_t> order_;    // indices into cards_, sorted
  std::size_t received_ = 0;
};

// The cards of one whole list.
std::vector<ArtistEntry> clusterArtists(const std::vector<ArtistEntry>& entries);

}  // namespace corvanta::library
