/*
 * Folds pages of artist entries into cards kept permanently sorted. Each add looks up a card by
 * its lower-cased canonical name, sums the counts into it, then re-places just the cards that page
 * changed. Cards stay at their index in cards_ while order_ alone is rearranged, so the indices
 * held in byKey_ remain valid between pages.
 */
#include "features/library/application/artist_clusters.h"

#include <algorithm>
#include <set>

#include "core/localization/case_folding.h"
#include "features/library/domain/artist_cluster_client.h"

namespace corvanta::library {
namespace {

// An empty name counts as blank too, since all_of holds for an empty range.
bool artistNameIsBlank(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

// No two cards share firstSeen, so this is a strict total order and the unstable std::sort gives
// one definite result.
bool ArtistClusters::before(std::size_t a, std::size_t b) const {
  const auto& x = cards_[a];
  const auto& y = cards_[b];
  if (x.entry.mediaCount != y.entry.mediaCount) return x.entry.mediaCount > y.entry.mediaCount;
  return x.firstSeen < y.firstSeen;
}

void ArtistClusters::add(const std::vector<ArtistEntry>& page) {
  // Counts blank entries as well, because the total serves as the offset of the next page.
  received_ += page.size();
  std::set<std::size_t> touched;
  for (const auto& entry : page) {
    if (artistNameIsBlank(entry.name)) continue;
    std::string canonical = ArtistClusterClient::canonicalName(entry.name);
    std::string key = localization::localeAwareLowerCase(canonical);
    // The index stored for a new key is the one the push_back below fills; a known key keeps its
    // own.
    auto [it, fresh] = byKey_.try_emplace(std::move(key), cards_.size());
    if (fresh) {
      cards_.push_back({ArtistEntry{entry.mediaCount, std::move(canonical), entry.playCount}, cards_.size()});
    } else {
      auto& card = cards_[it->second].entry;
      card.mediaCount += entry.mediaCount;
      card.playCount += entry.playCount;
      card.name = std::move(canonical);
    }
    touched.insert(it->second);
  }
  if (touched.empty()) return;
  // Only the touched cards move: the others keep their relative order, so sorting the touched ones
  // and merging them back is the whole stable sort.
  std::vector<std::size_t> rest;
  rest.reserve(order_.size());
  for (std::size_t i : order_) {
    if (!touched.contains(i)) rest.push_back(i);
  }
  // Holds new cards too, which order_ does not list yet. With A 5, B 3, C 2 and a page adding 4 to
  // C, rest is A, B and moved is C at 6, giving C, A, B.
  std::vector<std::size_t> moved(touched.begin(), touched.end());
  std::sort(moved.begin(), moved.end(), [this](std::size_t a, std::size_t b) { return before(a, b); });
  order_.clear();
  order_.reserve(rest.size() + moved.size());
  std::merge(rest.begin(), rest.end(), moved.begin(), moved.end(), std::back_inserter(order_),
             [this](std::size_t a, std::size_t b) { return before(a, b); });
}

std::vector<ArtistEntry> ArtistClusters::cards() const {
  std::vector<ArtistEntry> out;
  out.reserve(order_.size());
  for (std::size_t i : order_) out.push_back(cards_[i].entry);
  return out;
}

// Also returns the received count to zero, so paging starts over.
void ArtistClusters::clear() { *this = ArtistClusters(); }

std::vector<ArtistEntry> clusterArtists(const std::vector<ArtistEntry>& entries) {
  ArtistClusters clusters;
  clusters.add(entries);
  return clusters.cards();
}

}  // namespace corvanta::library
