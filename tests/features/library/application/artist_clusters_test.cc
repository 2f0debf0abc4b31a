#include "features/library/application/artist_clusters.h"

#include <gtest/gtest.h>

namespace corvanta::library {
namespace {

std::vector<std::pair<std::string, std::int64_t>> clusterView(const std::vector<ArtistEntry>& cards) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& c : cards) out.emplace_back(c.name, c.mediaCount);
  return out;
}

TEST(ArtistClustersTest, MergesCaseAndKnownSpellingsSortedByCountWithStableTies) {
  const std::vector<ArtistEntry> entries = {
      {3, "Zaq Ferrow", 1},  {5, "Queen", 0},   {2, "zaq ferrow", 4},  {4, "Googoosh", 0}, {1, "gugush", 2},
      {5, "Sting", 0},  {0, "Zero", 0},    {2, "ZAQ FERROW ", 0}, {4, "  ", 9},        {7, "", 0},
  };
  const auto cards = clusterArtists(entries);
  // Zaq Ferrow 3+2+2: the later entry's canonical (trimmed) name wins; Googoosh joins its Persian name;
  // Queen and Sting tie at 5 and keep their first-seen order; blank names make no card.
  EXPECT_EQ(clusterView(cards), (std::vector<std::pair<std::string, std::int64_t>>{
                                    {"ZAQ FERROW", 7}, {"Queen", 5}, {"گوگوش", 5}, {"Sting", 5}, {"Zero", 0}}));
  EXPECT_EQ(cards[0].playCount, 5);
}

TEST(ArtistClustersTest, PagesMergedOneByOneEqualTheWholeListAndCountEveryEntryOnce) {
  std::vector<ArtistEntry> all;
  for (int i = 0; i < 250; ++i) {
    // Spellings of one performer on both sides of each page boundary.
    const std::string name = i % 50 == 49 ? "googoosh" : i % 50 == 0 ? "Gugush" : "Artist " + std::to_string(i % 120);
    all.push_back({1 + i % 7, name, 0});
  }
  ArtistClusters paged;
  std::vector<std::size_t> offsets;
  for (std::size_t from = 0; from < all.size(); from += 100) {
    offsets.push_back(paged.entriesReceived());
    paged.add({all.begin() + static_cast<std::ptrdiff_t>(from),
               all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + 100))});
  }
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 100, 200}));
  EXPECT_EQ(clusterView(paged.cards()), clusterView(clusterArtists(all)));
  std::int64_t total = 0, expected = 0;
  for (const auto& c : paged.cards()) total += c.mediaCount;
  for (const auto& e : all) expected += e.mediaCount;
  EXPECT_EQ(total, expected);
}

}  // namespace
}  // namespace corvanta::library
