/*
 * Pins the look and movement of a Home shelf row: captions, tile sizes, row heights, entrance
 * timing, wheel scrolling and the choice of playlist cards. A shelf's grammar decides its sizes,
 * and the height of the row follows from them and the text scale. The rest are functions of an
 * index, a time or an offset, so the tests pass numbers and need no widgets.
 */
#include "features/home/domain/shelf_grammar.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/state/async_value.h"

namespace corvanta::home {
namespace {

TEST(ShelfGrammarTest, TileCaptionPrefersTheStoredArtistThenTheTrimmedSource) {
  struct Case {
    std::string artist;
    std::optional<std::string> source;
    std::optional<std::string> caption;
  };
  // The item's title "T" is in no expected caption: with neither artist nor source the result is
  // no caption, not the title.
  const std::vector<Case> cases = {
      {"Hayedeh", "Channel", "Hayedeh"},
      {" Hayedeh ", std::nullopt, " Hayedeh "},           // the artist as stored
      {"   ", "  Radio Javan  ", "Radio Javan"},          // a blank artist: the trimmed source
      {"", "\u3000Tehran\u00a0", "Tehran"},                // Unicode white space too
      {"", "   ", std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    library::MediaItem item({.id = "m", .title = "T", .artist = c.artist, .sourceTitle = c.source});
    EXPECT_EQ(tileCaption(item), c.caption) << "[" << c.artist << "]";
  }
}

TEST(ShelfGrammarTest, SizesAndRowHeightsFollowTheGrammarAndTheTextScale) {
  EXPECT_EQ(shelfTileSize(ShelfGrammar::tiles).width, 104);
  EXPECT_EQ(shelfTileSize(ShelfGrammar::wide).artworkHeight, 99);
  // Index 0 is the large lead tile of an editorial row. Later tiles shrink to 104 but keep a slot
  // of 156, so they still fill the height of the lead.
  EXPECT_EQ(shelfTileSize(ShelfGrammar::editorial, 0).width, 156);
  EXPECT_EQ(shelfTileSize(ShelfGrammar::editorial, 3).width, 104);
  EXPECT_EQ(shelfTileSize(ShelfGrammar::editorial, 3).slotHeight, 156);
  struct Case {
    ShelfGrammar grammar;
    double scale;
    double height;
  };
  // At scale 1 each row is its artwork plus 44: 104 + 44 = 148, 99 + 44 = 143 and 156 + 44 = 200.
  // At 1.5 all three grow by the same 18, so the text part scales and the artwork does not.
  for (const auto& c : std::vector<Case>{{ShelfGrammar::tiles, 1, 148},
                                         {ShelfGrammar::wide, 1, 143},
                                         {ShelfGrammar::editorial, 1, 200},
                                         {ShelfGrammar::tiles, 1.5, 166},
                                         {ShelfGrammar::wide, 1.5, 161},
                                         {ShelfGrammar::editorial, 1.5, 218}}) {
    EXPECT_DOUBLE_EQ(shelfRowHeight(c.grammar, c.scale), c.height);
  }
}

TEST(ShelfGrammarTest, EntrancesStartSixtyApartUpToTheSeventhAndAllEndTogether) {
  // Starts stop growing at 360 while the end stays at 560, so the first tile takes 560 ms and the
  // seventh and later ones 200 ms. Before its start a tile is at 0, and long after the end it
  // stays at 1.
  const std::vector<double> starts = {0, 60, 120, 180, 240, 300, 360, 360, 360};
  for (int i = 0; i < 9; ++i) {
    EXPECT_DOUBLE_EQ(shelfEntranceStartMs(i), starts[static_cast<std::size_t>(i)]) << i;
    EXPECT_DOUBLE_EQ(shelfEntranceValue(i, starts[static_cast<std::size_t>(i)]), 0) << i;
    EXPECT_DOUBLE_EQ(shelfEntranceValue(i, 560), 1) << i;
    EXPECT_DOUBLE_EQ(shelfEntranceValue(i, 2000), 1) << i;
  }
  // Ease-out: half the time gives more than half the way.
  EXPECT_NEAR(shelfEntranceValue(0, 280), 0.875, 1e-9);
  // The seventh tile runs from 360 to 560, so 460 is its halfway point.
  EXPECT_GT(shelfEntranceValue(6, 460), 0.5);
}

TEST(ShelfGrammarTest, TheWheelScrollsTheRowOnlyWhenItTurnsSidewaysAndTheRowCanMove) {
  struct Case {
    const char* what;
    double dx, dy;
    bool shift;
    double offset;
    std::optional<double> target;
  };
  const std::vector<Case> cases = {
      {"vertical wheel: the page's", 0, 40, false, 100, std::nullopt},
      {"vertical wheel with Shift", 0, 40, true, 100, 140},
      {"horizontal wheel", 30, 0, false, 100, 130},
      {"horizontal wins over vertical", -30, 40, false, 100, 70},
      {"clamped at the end", 80, 0, false, 460, 500},
      {"at the end: the page's", 20, 0, false, 500, std::nullopt},
      {"at the start: the page's", 0, -40, true, 0, std::nullopt},
      {"Shift without any turn", 0, 0, true, 100, std::nullopt},
  };
  // The last two arguments are the row's scroll limits. The target is the offset plus the turn,
  // held within them: 460 + 80 gives 500. If that leaves the offset unchanged, there is no target
  // and the page gets the wheel, so a row at its end does not trap it.
  for (const auto& c : cases) EXPECT_EQ(shelfRowWheelTarget(c.dx, c.dy, c.shift, c.offset, 0, 500), c.target) << c.what;
}

TEST(ShelfGrammarTest, PlaylistCardsAreTheKnownPlaylistsOfTheShelfsType) {
  std::vector<playlists::Playlist> list;
  for (int i = 0; i < 30; ++i) {
    // Odd ids are partner playlists and even ones private, fifteen of each. Twelve cards are the
    // most a shelf shows, so the partner cards run from 1 to 23 and leave out 25, 27 and 29.
    list.emplace_back(playlists::Playlist::Fields{
        .id = std::to_string(i),
        .type = i % 2 ? playlists::PlaylistType::partner : playlists::PlaylistType::private_});
  }
  auto ids = [](const std::vector<playlists::Playlist>& cards) {
    std::vector<std::string> out;
    for (const auto& c : cards) out.push_back(c.id());
    return out;
  };
  auto current = state::AsyncValue<std::vector<playlists::Playlist>>::data(list);
  const auto partner = playlistShelfCards(*current.valueOrNull(), true);
  ASSERT_EQ(partner.size(), 12u);
  EXPECT_EQ(ids(partner).front(), "1");
  EXPECT_EQ(ids(partner).back(), "23");
  EXPECT_EQ(ids(playlistShelfCards({list.begin(), list.begin() + 3}, false)), (std::vector<std::string>{"0", "2"}));

  // A failed reload keeps what was known; nothing known gives no cards.
  auto failed = current.withError(std::make_exception_ptr(std::runtime_error("offline")));
  // valueOrNull gives a null pointer when nothing is known, so this must stop the test before the
  // next line dereferences it.
  ASSERT_NE(failed.valueOrNull(), nullptr);
  EXPECT_EQ(playlistShelfCards(*failed.valueOrNull(), true).size(), 12u);
  EXPECT_EQ(state::AsyncValue<std::vector<playlists::Playlist>>::loading().valueOrNull(), nullptr);
  EXPECT_TRUE(playlistShelfCards({}, false).empty());
}

}  // namespace
}  // namespace corvanta::home
