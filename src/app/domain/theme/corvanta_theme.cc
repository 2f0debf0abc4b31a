/*
 * Builds complete themes from the token palettes and hands out shared, cached instances. A lookup
 * reduces the language to its script, forms a key and constructs the theme only when that key is
 * new; construction adjusts the tokens first, then derives the colour scheme, and last the text
 * styles and gradients that depend on them. The root view gets pointers to four cached themes and
 * picks one by brightness and platform contrast. Each lookup function guards its own cache with
 * its own mutex.
 */
#include "app/domain/theme/corvanta_theme.h"

#include <map>
#include <memory>
#include <mutex>

namespace corvanta::theme {

namespace {

bool isDark(Brightness b) { return b == Brightness::dark; }

struct BaseStyle {
  double size;
  int weight;
  double lineHeight;  // in logical pixels
};

// The 2021 type scale's base values (size, weight, line height in pixels), in TextRole order.
constexpr std::array<BaseStyle, kTextRoleCount> kBase{{{57, 400, 64},
                                                       {45, 400, 52},
                                                       {36, 400, 44},
                                                       {32, 400, 40},
                                                       {28, 400, 36},
                                                       {24, 400, 32},
                                                       {22, 400, 28},
                                                       {16, 500, 24},
                                                       {14, 500, 20},
                                                       {16, 400, 24},
                                                       {14, 400, 20},
                                                       {12, 400, 16},
                                                       {14, 500, 20},
                                                       {12, 500, 16},
                                                       {11, 500, 16}}};

// An empty field keeps the base value. For height this means the base line height in pixels, not
// the base multiple.
struct Override {
  std::optional<double> size;
  std::optional<int> weight;
  std::optional<double> height;  // multiple of the size
};

// Our replacements; headlineLarge keeps its base values.
const std::array<Override, kTextRoleCount>& overrides() {
  static const std::array<Override, kTextRoleCount> o{{
      {56, 800, 64.0 / 56},
      {40, 800, 1.2},
      {34, 800, 1.15},
      {},
      {28, 800, 36.0 / 28},
      {22, 700, 1.3},
      {20, 700, 1.4},
      {16, 700, 23.0 / 16},
      {14, 500, std::nullopt},
      {15, std::nullopt, 23.0 / 15},
      {13, std::nullopt, 20.0 / 13},
      {12, std::nullopt, 1.5},
      {14, 700, std::nullopt},
      {12, 500, 1.5},
      {11, 700, 16.0 / 11},
  }};
  return o;
}

}  // namespace

// Indexed by the enum's value, so the names must stay in TextRole order and role must be a
// declared enumerator.
const char* textRoleName(TextRole role) {
  static const char* const names[kTextRoleCount] = {
      "displayLarge", "displayMedium", "displaySmall", "headlineLarge", "headlineMedium",
      "headlineSmall", "titleLarge",   "titleMedium",  "titleSmall",    "bodyLarge",
      "bodyMedium",   "bodySmall",     "labelLarge",   "labelMedium",   "labelSmall"};
  return names[static_cast<int>(role)];
}

// Expects tokens that already carry the pure black and high contrast changes; highContrast itself
// only selects the outline here.
ColorScheme ColorScheme::fromTokens(const CorvantaTokens& t, Brightness b, bool highContrast) {
  const bool dark = isDark(b);
  ColorScheme s{};
  s.primary = t.accent;
  s.onPrimary = t.onAccent;
  s.secondary = t.telegram;
  s.onSecondary = t.onTelegram;
  s.error = t.danger;
  s.onError = dark ? 0xFF33050E : 0xFFFFFFFF;
  s.surface = t.bg;
  s.onSurface = t.textPrimary;
  s.primaryContainer = t.accentContainer;
  s.onPrimaryContainer = t.onAccentContainer;
  s.secondaryContainer = t.telegramContainer();
  s.onSecondaryContainer = t.textPrimary;
  s.errorContainer = t.dangerContainer();
  s.onErrorContainer = t.textPrimary;
  // Halfway between background and first surface: the built-in dark set gives 0xFF111019, and pure
  // black gives 0xFF050508, since halves round up.
  s.surfaceContainerLowest = dark ? lerpArgb(t.bg, t.surface1, 0.5) : t.surface1;
  s.surfaceContainerLow = t.surface1;
  s.surfaceContainer = t.surface2;
  s.surfaceContainerHigh = t.surface3;
  s.surfaceContainerHighest = dark ? 0xFF2B2940 : 0xFFE2DCEA;
  s.onSurfaceVariant = t.textSecondary;
  // High contrast tokens have already moved textSecondary into textMuted; the outline goes one
  // step further and takes textPrimary.
  s.outline = highContrast ? t.textPrimary : t.textMuted;
  s.outlineVariant = t.outlineVariant();
  s.shadow = 0xFF000000;
  s.scrim = 0xFF000000;
  s.inverseSurface = dark ? t.textPrimary : 0xFF221F2C;
  s.onInverseSurface = dark ? 0xFF17151F : 0xFFFFFFFF;
  s.inversePrimary = dark ? t.accentPressed : 0xFFFF8BB4;
  return s;
}

CorvantaVisuals CorvantaVisuals::lerp(const CorvantaVisuals* other, double t) const {
  if (!other) return *this;
  return {heroGradient.lerp(other->heroGradient, t), telegramGradient.lerp(other->telegramGradient, t)};
}

StatusBarStyle statusBarStyleFor(Brightness b) {
  // The built-in sets' backgrounds, even while pure black is on.
  if (isDark(b)) return {0x00000000, Brightness::dark, true, CorvantaTokens::dark().bg};
  return {0x00000000, Brightness::light, false, CorvantaTokens::light().bg};
}

bool usesArabicScript(std::string_view code) { return code == "fa" || code == "ar"; }

// Every constructor input that changes the theme has to appear here, or two different themes would
// share one cache entry. Pure black counts only for dark, so a light key ends in "false" whatever
// is passed. Dark, Latin script, high contrast, no pure black gives "dark-false-true-false".
std::string CorvantaTheme::cacheKey(Brightness b, bool arabicScript, bool highContrast, bool pureBlack) {
  auto flag = [](bool v) { return v ? "true" : "false"; };
  return std::string(isDark(b) ? "dark" : "light") + "-" + flag(arabicScript) + "-" + flag(highContrast) + "-" +
         flag(isDark(b) && pureBlack);
}

// The tokens start as a copy of a built-in set, so the adjustments below leave the shared
// constants untouched.
CorvantaTheme::CorvantaTheme(Brightness b, bool arabicScript, bool hc, bool pb)
    : brightness(b),
      highContrast(hc),
      pureBlack(isDark(b) && pb),
      tokens(isDark(b) ? CorvantaTokens::dark() : CorvantaTokens::light()),
      key(cacheKey(b, arabicScript, hc, pb)) {
  if (arabicScript) {
    fontFamily = "Vazirmatn";
    fontFallback = {"Noto Sans", "Roboto", "Arial"};
  } else {
    fontFamily = "Noto Sans";
    fontFallback = {"Vazirmatn", "Roboto", "Arial"};
  }
  // Pure black first, then high contrast: the hairline follows the final textPrimary.
  if (pureBlack) tokens = tokens.toPureBlack();
  if (highContrast) tokens = tokens.toHighContrast();
  // Must follow both token adjustments, and must precede the loop, which reads onSurface from the
  // scheme.
  scheme = ColorScheme::fromTokens(tokens, b, highContrast);
  for (int i = 0; i < kTextRoleCount; ++i) {
    const BaseStyle& base = kBase[i];
    const Override& o = overrides()[i];
    TextStyle& s = textStyles[i];
    // For example, bodyLarge replaces size 16 with 15, keeps weight 400 and takes height 23/15,
    // which is 23 pixels; labelLarge keeps its height, so it gets 20/14.
    s.size = o.size.value_or(base.size);
    s.weight = o.weight.value_or(base.weight);
    // A kept height keeps the base style's line height in pixels, over the (possibly new) size.
    s.height = o.height.value_or(base.lineHeight / base.size);
    s.wghtVariation = s.weight;
    s.color = scheme.onSurface;
  }
  visuals.heroGradient = isDark(b) ? LinearGradient{0xFF3A0F22, 0xFF101B3D} : LinearGradient{0xFFFFDCE4, 0xFFDCE7FF};
  // Pure black and high contrast leave both gradients alone: the hero pair depends only on
  // brightness, and the two telegram tokens are not among the replaced ones.
  visuals.telegramGradient = tokens.telegramGradient();
}

// Languages matter only by script, so "en" and "ru" return the same object, as do "fa" and "ar".
// Entries are never erased and each theme sits behind its own pointer, so a returned reference
// stays valid while the map grows.
const CorvantaTheme& CorvantaTheme::darkFor(std::string_view languageCode, bool highContrast, bool pureBlack) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CorvantaTheme>> cache;
  const bool arabic = usesArabicScript(languageCode);
  const std::string k = cacheKey(Brightness::dark, arabic, highContrast, pureBlack);
  // Held through construction, so two threads asking for the same new key cannot build it twice
  // and break comparison by identity.
  std::lock_guard lock(mutex);
  auto& slot = cache[k];
  if (!slot) slot.reset(new CorvantaTheme(Brightness::dark, arabic, highContrast, pureBlack));
  return *slot;
}

// Works like darkFor with a separate cache; pure black has no light form and is passed as false.
const CorvantaTheme& CorvantaTheme::lightFor(std::string_view languageCode, bool highContrast) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CorvantaTheme>> cache;
  const bool arabic = usesArabicScript(languageCode);
  const std::string k = cacheKey(Brightness::light, arabic, highContrast, false);
  std::lock_guard lock(mutex);
  auto& slot = cache[k];
  if (!slot) slot.reset(new CorvantaTheme(Brightness::light, arabic, highContrast, false));
  return *slot;
}

// Light themes use a fixed dark bar with white text, while dark themes follow their tokens.
Argb CorvantaTheme::snackBarBackground() const { return isDark(brightness) ? tokens.surface3 : 0xFF221F2C; }
Argb CorvantaTheme::snackBarText() const { return isDark(brightness) ? tokens.textPrimary : 0xFFFFFFFF; }
// In a light theme this resolves to surface1, the value fromTokens puts into
// surfaceContainerLowest.
Argb CorvantaTheme::textFieldFill() const { return isDark(brightness) ? tokens.surface2 : scheme.surfaceContainerLowest; }

// The pointers refer to cached themes and are not owned by the result. With highContrast already
// on, each normal entry and its high contrast partner are the same object.
RootThemes rootThemesFor(std::string_view languageCode, bool highContrast, bool pureBlack) {
  return {&CorvantaTheme::lightFor(languageCode, highContrast),
          &CorvantaTheme::darkFor(languageCode, highContrast, pureBlack),
          &CorvantaTheme::lightFor(languageCode, true), &CorvantaTheme::darkFor(languageCode, true, pureBlack)};
}

// All four pointers must be set. The app's own high contrast choice is already inside the normal
// pair, so either that choice or the platform's request is enough.
const CorvantaTheme& themeInForce(const RootThemes& themes, Brightness brightness, bool platformHighContrast) {
  if (brightness == Brightness::dark) return platformHighContrast ? *themes.highContrastDark : *themes.dark;
  return platformHighContrast ? *themes.highContrastLight : *themes.light;
}

}  // namespace corvanta::theme
