/*
 * Checks how themes are derived from tokens and shared. Language, brightness and the contrast and
 * pure-black switches form a key, and requests with equal keys must return a reference to one
 * object, so many checks compare addresses instead of contents. The tokens also feed the colour
 * scheme, and the root themes gather pointers to the shared objects, from which brightness and the
 * platform's contrast request choose one.
 */
#include "app/domain/theme/corvanta_theme.h"

#include <gtest/gtest.h>

namespace corvanta::theme {
namespace {

TEST(CorvantaThemeTest, CacheKeyNamesBrightnessAndFlags) {
  // The flags in the key are, in order, Persian or Arabic language, high contrast and pure black;
  // the calls below with real languages show the same order.
  EXPECT_EQ(CorvantaTheme::cacheKey(Brightness::dark, true, false, true), "dark-true-false-true");
  // Light themes never carry pure black.
  EXPECT_EQ(CorvantaTheme::cacheKey(Brightness::light, false, true, true), "light-false-true-false");
  EXPECT_EQ(CorvantaTheme::darkFor("fa", false, true).key, "dark-true-false-true");
  EXPECT_EQ(CorvantaTheme::lightFor("en", true).key, "light-false-true-false");
}

TEST(CorvantaThemeTest, SameKeySameObject) {
  // Persian and Arabic share their themes; English has its own with another font.
  EXPECT_EQ(&CorvantaTheme::darkFor("fa"), &CorvantaTheme::darkFor("ar"));
  EXPECT_NE(&CorvantaTheme::darkFor("fa"), &CorvantaTheme::darkFor("en"));
  // Turkish falls in with English, since the key holds which font group a language belongs to, not
  // the language itself.
  EXPECT_EQ(&CorvantaTheme::darkFor("en"), &CorvantaTheme::darkFor("tr"));
  EXPECT_EQ(CorvantaTheme::darkFor("en").fontFamily, "Noto Sans");
  EXPECT_EQ(CorvantaTheme::darkFor("en").fontFallback, (std::vector<std::string>{"Vazirmatn", "Roboto", "Arial"}));
  EXPECT_EQ(CorvantaTheme::darkFor("ar").fontFamily, "Vazirmatn");
  EXPECT_EQ(CorvantaTheme::darkFor("ar").fontFallback, (std::vector<std::string>{"Noto Sans", "Roboto", "Arial"}));
  // High contrast is off by default, so passing false explicitly reaches the same cached object.
  EXPECT_EQ(&CorvantaTheme::lightFor("ru", false), &CorvantaTheme::lightFor("en"));
}

TEST(CorvantaThemeTest, PureBlackOnlyInDarkThemes) {
  const auto& pb = CorvantaTheme::darkFor("en", false, true);
  EXPECT_EQ(pb.tokens.bg, 0xFF000000u);
  EXPECT_EQ(pb.scaffoldBackground(), 0xFF000000u);
  EXPECT_EQ(pb.scheme.surface, 0xFF000000u);
  EXPECT_NE(CorvantaTheme::lightFor("en").tokens.bg, 0xFF000000u);
  EXPECT_FALSE(CorvantaTheme::lightFor("en").pureBlack);
}

TEST(CorvantaThemeTest, HighContrastOutlineAndOrderOfDerivation) {
  const auto& hc = CorvantaTheme::darkFor("en", true);
  EXPECT_EQ(hc.scheme.outline, hc.tokens.textPrimary);
  EXPECT_EQ(CorvantaTheme::darkFor("en").scheme.outline, CorvantaTokens::dark().textMuted);
  // Pure black first, then high contrast.
  const auto& both = CorvantaTheme::darkFor("en", true, true);
  EXPECT_EQ(both.tokens, CorvantaTokens::dark().toPureBlack().toHighContrast());
  // Pure black touches only the background and first surface, so the hairline still comes from the
  // high-contrast step: primary text at alpha 0.2, or 51 of 255.
  EXPECT_EQ(both.tokens.hairline, withAlpha(both.tokens.textPrimary, 0.2));
}

TEST(CorvantaThemeTest, ColourSchemeFromTokens) {
  const auto& d = CorvantaTheme::darkFor("en");
  const auto& l = CorvantaTheme::lightFor("en");
  EXPECT_EQ(d.scheme.primary, d.tokens.accent);
  EXPECT_EQ(d.scheme.secondary, d.tokens.telegram);
  EXPECT_EQ(d.scheme.onError, 0xFF33050Eu);
  EXPECT_EQ(l.scheme.onError, 0xFFFFFFFFu);
  // In the dark theme the lowest container lies halfway between background and first surface; the
  // light one uses the first surface unmixed.
  EXPECT_EQ(d.scheme.surfaceContainerLowest, lerpArgb(d.tokens.bg, d.tokens.surface1, 0.5));
  EXPECT_EQ(l.scheme.surfaceContainerLowest, l.tokens.surface1);
  EXPECT_EQ(d.scheme.surfaceContainerHighest, 0xFF2B2940u);
  EXPECT_EQ(d.scheme.secondaryContainer, d.tokens.telegramContainer());
  EXPECT_EQ(d.scheme.inverseSurface, d.tokens.textPrimary);
  EXPECT_EQ(l.scheme.inversePrimary, 0xFFFF8BB4u);
  EXPECT_EQ(d.scheme.inversePrimary, d.tokens.accentPressed);
  EXPECT_EQ(d.focusColor(), d.tokens.accentContainer);
  EXPECT_EQ(l.snackBarBackground(), 0xFF221F2Cu);
  EXPECT_EQ(d.snackBarBackground(), d.tokens.surface3);
  EXPECT_EQ(l.textFieldFill(), l.scheme.surfaceContainerLowest);
  EXPECT_EQ(d.textFieldFill(), d.tokens.surface2);
}

TEST(CorvantaThemeTest, TypeScaleReplacementsAndWeightVariation) {
  const auto& t = CorvantaTheme::lightFor("en");
  // Height is a multiple of the font size, not a length: 64.0 / 56 gives a 64-unit line for
  // 56-unit text, and 1.5 on bodySmall gives 18.
  struct Row {
    TextRole role;
    double size;
    int weight;
    double height;
  };
  const Row rows[] = {
      {TextRole::displayLarge, 56, 800, 64.0 / 56},  {TextRole::headlineLarge, 32, 400, 40.0 / 32},
      {TextRole::titleSmall, 14, 500, 20.0 / 14},    {TextRole::bodyLarge, 15, 400, 23.0 / 15},
      {TextRole::labelLarge, 14, 700, 20.0 / 14},    {TextRole::labelSmall, 11, 700, 16.0 / 11},
      {TextRole::bodySmall, 12, 400, 1.5},
  };
  for (const Row& r : rows) {
    const TextStyle& s = t.style(r.role);
    EXPECT_DOUBLE_EQ(s.size, r.size) << textRoleName(r.role);
    EXPECT_EQ(s.weight, r.weight) << textRoleName(r.role);
    EXPECT_DOUBLE_EQ(s.height, r.height) << textRoleName(r.role);
  }
  for (int i = 0; i < kTextRoleCount; ++i) {
    const TextStyle& s = t.textStyles[i];
    // A variable font takes its weight from the wght axis, so the axis value has to follow the
    // weight, or the two would ask for different thicknesses.
    EXPECT_DOUBLE_EQ(s.wghtVariation, s.weight);
    EXPECT_EQ(s.color, t.scheme.onSurface);
  }
  EXPECT_DOUBLE_EQ(t.style(TextRole::bodyLarge).wghtVariation, 400);
}

TEST(CorvantaThemeTest, VisualsAndStatusBar) {
  EXPECT_EQ(CorvantaTheme::darkFor("en").visuals.heroGradient, (LinearGradient{0xFF3A0F22, 0xFF101B3D}));
  EXPECT_EQ(CorvantaTheme::lightFor("en").visuals.heroGradient, (LinearGradient{0xFFFFDCE4, 0xFFDCE7FF}));
  const auto& v = CorvantaTheme::darkFor("en").visuals;
  // With no other side to blend towards, the visuals come back unchanged despite the fraction of
  // 0.3.
  EXPECT_EQ(v.lerp(nullptr, 0.3), v);
  EXPECT_EQ(v.lerp(&CorvantaTheme::lightFor("en").visuals, 1.0), CorvantaTheme::lightFor("en").visuals);
  // The built-in background even while pure black is on.
  EXPECT_EQ(statusBarStyleFor(Brightness::dark).navigationBarColor, 0xFF0D0C14u);
  EXPECT_TRUE(statusBarStyleFor(Brightness::dark).lightIcons);
  EXPECT_EQ(statusBarStyleFor(Brightness::light).navigationBarColor, 0xFFFAF8FCu);
}

TEST(CorvantaThemeTest, RootThemesAndThemeInForce) {
  const RootThemes plain = rootThemesFor("en", false, false);
  const RootThemes black = rootThemesFor("en", false, true);
  // Pure black changes the dark and high-contrast dark themes only.
  EXPECT_EQ(plain.light, black.light);
  // These are pointer comparisons: the light key drops pure black, so both sets point at the same
  // cached light objects.
  EXPECT_EQ(plain.highContrastLight, black.highContrastLight);
  EXPECT_NE(plain.dark, black.dark);
  EXPECT_NE(plain.highContrastDark, black.highContrastDark);
  // The platform's high-contrast request wins over the user's switch being off.
  EXPECT_EQ(&themeInForce(plain, Brightness::dark, true), plain.highContrastDark);
  // The last argument is the platform's high-contrast request; without it, as in the next check,
  // the ordinary theme of that brightness is taken.
  EXPECT_TRUE(themeInForce(plain, Brightness::light, true).highContrast);
  EXPECT_EQ(&themeInForce(plain, Brightness::light, false), plain.light);
}

}  // namespace
}  // namespace corvanta::theme
