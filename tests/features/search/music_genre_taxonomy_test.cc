/*
 * Checks how typed text resolves to a genre, and the titles, queries and headings built from one.
 * Both lookups ignore case and outer spaces, but only matching also accepts titles, in English or
 * Persian, and hashtags.
 */
#include "features/search/domain/music_genre_taxonomy.h"

#include <gtest/gtest.h>

namespace corvanta::search {
namespace {

TEST(MusicGenreTaxonomyTest, LooksUpByIdTitleAndHashtag) {
  struct Case {
    std::string text;
    std::optional<std::string> byId;
    std::optional<std::string> byMatch;
  };
  // "trap" ends in "rap" yet finds nothing, so a hashtag has to match as a whole, not as part of a
  // word.
  const std::vector<Case> cases = {
      {"  POP ", "pop", "pop"},
      {"hip-hop & rap", std::nullopt, "hiphop"},
      {"HIP-HOP & RAP", std::nullopt, "hiphop"},
      {"#rap", std::nullopt, "hiphop"},
      {"rapfarsi", std::nullopt, "hiphop"},
      {"هیپ\u200cهاپ و رپ", std::nullopt, "hiphop"},
      {"سنتی", std::nullopt, "traditional"},
      {"trap", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto byId = MusicGenreTaxonomy::findById(c.text);
    auto byMatch = MusicGenreTaxonomy::matchGenre(c.text);
    EXPECT_EQ(byId ? std::optional(byId->id) : std::nullopt, c.byId) << c.text;
    EXPECT_EQ(byMatch ? std::optional(byMatch->id) : std::nullopt, c.byMatch) << c.text;
  }
}

TEST(MusicGenreTaxonomyTest, TitlesQueriesAndCards) {
  auto pop = *MusicGenreTaxonomy::findById("pop");
  EXPECT_EQ(pop.toExpandedQuery(), "Pop #pop #پاپ");
  // The language code is compared without regard to case, so "FA" gives the Persian title.
  EXPECT_EQ(pop.localizedTitle("FA"), "پاپ");
  EXPECT_EQ(pop.localizedTitle("en"), "Pop");
  ASSERT_EQ(MusicGenreTaxonomy::genres().size(), 7u);
  ASSERT_EQ(moodCards().size(), 6u);
  // Changing a genre's id without changing the card that points to it fails here.
  for (const auto& card : moodCards()) EXPECT_TRUE(MusicGenreTaxonomy::findById(card.genreId)) << card.genreId;
  EXPECT_EQ(moodCards()[4].label("fa"), "آرامش\u200cبخش");
  EXPECT_EQ(genreChannelsHeading(pop, "fa"), "کانال\u200cهای پاپ");
  EXPECT_EQ(genreChannelsHeading(pop, "en"), "Pop Channels");
}

}  // namespace
}  // namespace corvanta::search
