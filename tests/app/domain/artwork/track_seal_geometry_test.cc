/*
 * Pins the seal drawn for a media id: the id gives a seed, the seed picks a palette and fixes the
 * bar draws, so one id must give the same picture each time. The last test covers the tint taken
 * from artwork pixels, which is held to a saturation cap.
 */
#include "app/domain/artwork/track_seal_geometry.h"

#include <gtest/gtest.h>

#include "app/domain/artwork/artwork_tint.h"

namespace corvanta::artwork {
namespace {

TEST(TrackSealTest, SeedsAndPalettesAreFixedByTheId) {
  EXPECT_EQ(seedOf("a"), 1678518572u);
  EXPECT_EQ(seedOf("a") % 6, 2u);
  EXPECT_EQ(seedOf(""), 0x811C9DC5u & 0xFFFFFFFFu);
  EXPECT_EQ(&TrackSealPalette::forMediaId(""), &TrackSealPalette::all(true)[1]);
  EXPECT_EQ(TrackSealPalette::forMediaId("a", false).start, 0xFFF0E2D2u);
  // Characters outside the BMP count as two code units, as on every other client.
  EXPECT_NE(seedOf("\xF0\x9F\x8E\xB5"), seedOf("\xEF\xBF\xBD"));
  for (const char* id : {"a", "7f2c9a40-1111-4e2b-9c7a-000000000001", "\xD9\x85"}) {
    // The seed of these non-empty ids stays within 31 bits, so it also fits a signed 32-bit
    // integer.
    EXPECT_LT(seedOf(id), 0x80000000u) << id;
    EXPECT_EQ(seedOf(id), seedOf(id));
  }
}

TEST(TrackSealTest, BadgeSizeIsClamped) {
  // The badge is 0.28 of the seal, held between 14 and 26: 60 gives 16.8, 20 would give 5.6 and is
  // raised to 14, 200 would give 56 and is cut to 26.
  struct Case {
    double seal, badge;
  } cases[] = {{20, 14}, {50, 14}, {60, 16.8}, {26 / 0.28, 26}, {200, 26}};
  for (const auto& c : cases) EXPECT_NEAR(sourceSize(c.seal), c.badge, 1e-9) << c.seal;
}

TEST(TrackSealTest, DrawingHasEightPerforationsOrElevenBars) {
  auto film = sealDrawing(seedOf("v"), true, 100, 100);
  EXPECT_EQ(film.size(), 8u);
  EXPECT_NEAR(film[0].x0, 5, 1e-9);
  EXPECT_NEAR(film[0].y0, 20 * 0.65, 1e-9);
  auto bars = sealDrawing(seedOf("a"), false, 110, 100);
  ASSERT_EQ(bars.size(), 11u);
  EXPECT_EQ(sealBarDraws(seedOf("a")), sealBarDraws(seedOf("a")));
  EXPECT_NE(sealBarDraws(seedOf("a")), sealBarDraws(seedOf("b")));
  for (const SealRect& bar : bars) {
    EXPECT_GE(bar.y0, 0);
    EXPECT_LE(bar.y1, 100);
    EXPECT_NEAR(bar.y0 + bar.y1, 100, 1e-9);  // centred on the middle line
  }
  for (double q : sealBarDraws(12345)) {
    EXPECT_GE(q, 0);
    EXPECT_LT(q, 1);
  }
}

TEST(ArtworkTintTest, SaturationIsHeldAtOrBelowTheCap) {
  // Pure red (saturation 1) comes out at 0.42 with its hue kept; grey is already calm.
  theme::Argb red = clampTintSaturation(0xFFFF0000);
  EXPECT_EQ(theme::redOf(red) > theme::greenOf(red), true);
  EXPECT_EQ(theme::greenOf(red), theme::blueOf(red));
  // Green equals blue here, so red and green stand for the largest and smallest channel in the HSL
  // saturation formula; the tolerance of 0.01 takes up rounding to 8-bit channels.
  double mx = theme::redOf(red) / 255.0, mn = theme::greenOf(red) / 255.0;
  double l = (mx + mn) / 2;
  EXPECT_NEAR((mx - mn) / (1 - std::abs(2 * l - 1)), 0.42, 0.01);
  EXPECT_EQ(clampTintSaturation(0xFF808080), 0xFF808080u);
  EXPECT_EQ(tintFromPixels({}, true), std::nullopt);
  auto tint = tintFromPixels({255, 0, 0, 250, 10, 10}, true);
  ASSERT_TRUE(tint);
  EXPECT_GT(theme::redOf(*tint), theme::blueOf(*tint));
}

}  // namespace
}  // namespace corvanta::artwork
