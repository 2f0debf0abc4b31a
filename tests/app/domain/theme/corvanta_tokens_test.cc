/*
 * Covers the colour arithmetic on packed ARGB values and the token sets built on it. Pure black,
 * high contrast and blends are made as new sets from the two built-in ones, and several checks
 * walk the fields by position so that an unintended change shows up. Container colours and shadows
 * come from the tokens, while two layout sizes follow text scale and inset.
 */
#include "app/domain/theme/corvanta_tokens.h"

#include <gtest/gtest.h>

namespace corvanta::theme {
namespace {

TEST(ArgbTest, AlphaIsReplacedNotMultiplied) {
  EXPECT_EQ(withAlpha(0x14FFFFFF, 1.0), 0xFFFFFFFFu);
  // 0.2 of 255 is 51, or 0x33; the colour channels stay as they are.
  EXPECT_EQ(withAlpha(0xFFF7F4FA, 0.2), 0x33F7F4FAu);
  EXPECT_EQ(withAlpha(0xFF123456, 0.0), 0x00123456u);
}

TEST(ArgbTest, SourceOverComposition) {
  // Transparent foreground leaves the background; opaque replaces it.
  EXPECT_EQ(over(0x00FF0000, 0xFF00FF00), 0xFF00FF00u);
  EXPECT_EQ(over(0xFFFF0000, 0xFF00FF00), 0xFFFF0000u);
  // Half white over black is mid grey.
  EXPECT_EQ(over(0x80FFFFFF, 0xFF000000), 0xFF808080u);
  // Over a translucent background the result keeps some transparency.
  const Argb c = over(0x80FF0000, 0x800000FF);
  // Alpha adds up as 0.502 + 0.498 * 0.502, about 0.752, so the result lies between the 0x80 of
  // either input and fully opaque.
  EXPECT_GT(alphaOf(c), 0x80);
  EXPECT_LT(alphaOf(c), 0xFF);
}

TEST(ArgbTest, CssColourIsLocaleFree) {
  EXPECT_EQ(cssColor(0xFF0D0C14), "#0d0c14");
  // 0x33 is 51, and 51 / 255 prints as 0.200; an opaque colour takes the short hex form instead.
  EXPECT_EQ(cssColor(0x33F7F4FA), "rgba(247,244,250,0.200)");
  EXPECT_EQ(cssColor(0x00000000), "rgba(0,0,0,0.000)");
}

TEST(CorvantaTokensTest, BuiltInSetsHoldTheirPalette) {
  const auto& d = CorvantaTokens::dark();
  const auto& l = CorvantaTokens::light();
  EXPECT_EQ(d.bg, 0xFF0D0C14u);
  EXPECT_EQ(d.trackRest, 0x38FFFFFFu);
  EXPECT_EQ(d.accent, 0xFFFF5A98u);
  EXPECT_EQ(l.bg, 0xFFFAF8FCu);
  EXPECT_EQ(l.trackRest, 0x29000000u);
  EXPECT_EQ(l.telegram, 0xFF09679Du);
  EXPECT_EQ(std::string(CorvantaTokens::fieldNames()[25]), "trackRest");
  // Positions matter: these tests rely on accent at 13 and trackRest at 25, so moving a field
  // means changing the indices here.
  EXPECT_EQ(d.fields()[13], d.accent);
}

TEST(CorvantaTokensTest, CopyWithReplacesOnlyTheGivenFields) {
  const auto& d = CorvantaTokens::dark();
  EXPECT_EQ(d.copyWith(), d);
  const auto c = d.copyWith({.hairline = 0x01020304});
  EXPECT_EQ(c.hairline, 0x01020304u);
  for (int i = 0; i < CorvantaTokens::kFieldCount; ++i) {
    // Position 5 is hairline, the one field given above.
    if (i != 5) {
      EXPECT_EQ(c.fields()[i], d.fields()[i]) << CorvantaTokens::fieldNames()[i];
    }
  }
}

TEST(CorvantaTokensTest, PureBlackChangesExactlyBackgroundAndFirstSurface) {
  for (const auto* src : {&CorvantaTokens::dark(), &CorvantaTokens::light()}) {
    const auto p = src->toPureBlack();
    EXPECT_EQ(p.bg, 0xFF000000u);
    EXPECT_EQ(p.surface1, 0xFF0A0910u);
    int changed = 0;
    // Each differing field adds 1, so a third changed token would fail the count even if the two
    // named ones are right.
    for (int i = 0; i < CorvantaTokens::kFieldCount; ++i) changed += p.fields()[i] != src->fields()[i];
    EXPECT_EQ(changed, 2);
  }
}

TEST(CorvantaTokensTest, HighContrastShiftsTextsAndHairline) {
  const auto h = CorvantaTokens::dark().toHighContrast();
  EXPECT_EQ(h.textSecondary, 0xFFF7F4FAu);
  EXPECT_EQ(h.textMuted, 0xFFB9B4C5u);
  EXPECT_EQ(h.hairline, 0x33F7F4FAu);
  EXPECT_EQ(h.textPrimary, CorvantaTokens::dark().textPrimary);
}

TEST(CorvantaTokensTest, LerpEndsAndAbsentOther) {
  const auto& d = CorvantaTokens::dark();
  const auto& l = CorvantaTokens::light();
  EXPECT_EQ(d.lerp(&l, 0.0), d);
  EXPECT_EQ(d.lerp(&l, 1.0), l);
  EXPECT_EQ(d.lerp(nullptr, 0.7), d);
  const auto mid = d.lerp(&l, 0.5);
  EXPECT_EQ(mid.onAccent, lerpArgb(d.onAccent, l.onAccent, 0.5));
  EXPECT_NE(mid.bg, d.bg);
  EXPECT_NE(mid.bg, l.bg);
}

TEST(CorvantaTokensTest, DerivedContainersAreTintsOverSurface2) {
  const auto& d = CorvantaTokens::dark();
  // The tint's alpha is set first and the result laid over surface2; since that is opaque, so is
  // the container.
  EXPECT_EQ(d.dangerContainer(), over(withAlpha(d.danger, 0.16), d.surface2));
  EXPECT_EQ(d.warningContainer(), over(withAlpha(d.warning, 0.16), d.surface2));
  EXPECT_EQ(d.telegramContainer(), over(withAlpha(d.telegram, 0.14), d.surface2));
  EXPECT_EQ(d.outlineVariant(), over(withAlpha(d.textMuted, 0.15), d.surface2));
  // An opaque result between the two colours.
  EXPECT_EQ(alphaOf(d.dangerContainer()), 0xFF);
  EXPECT_EQ(d.telegramGradient(), (LinearGradient{0xFF2AABEE, 0xFF2563EB}));
  EXPECT_EQ(d.glassBorder(), (LinearGradient{d.glassEdgeStart, d.glassEdgeEnd}));
  ASSERT_EQ(d.artworkShadow().size(), 1u);
  EXPECT_EQ(d.artworkShadow()[0], (BoxShadow{withAlpha(d.scrim, 0.18), 0, 2, 8, 0}));
  EXPECT_EQ(d.accentGlow()[0], (BoxShadow{withAlpha(d.accent, 0.35), 0, 0, 24, 1}));
}

TEST(CorvantaTokensTest, ChipStripHeightFollowsTextScaleWithinBounds) {
  EXPECT_DOUBLE_EQ(chipStripHeight(1.0), 48);
  EXPECT_DOUBLE_EQ(chipStripHeight(0.8), 48);
  // A scale of 1.5 adds 10 to the base of 48; at 0.8 the height stays at 48, and at 10.0 it stops
  // at 84.
  EXPECT_DOUBLE_EQ(chipStripHeight(1.5), 58);
  EXPECT_DOUBLE_EQ(chipStripHeight(10.0), 84);
  EXPECT_DOUBLE_EQ(listBottomInset(0), 12);
  EXPECT_DOUBLE_EQ(listBottomInset(20), 32);
}

}  // namespace
}  // namespace corvanta::theme
