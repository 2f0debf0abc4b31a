#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/domain/theme/corvanta_tokens.h"

namespace corvanta::theme {

enum class Brightness { dark, light };

// The toolkit roles of the colour scheme, filled from the tokens.
struct ColorScheme {
  Argb primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface, primaryContainer,
      onPrimaryContainer, secondaryContainer, onSecondaryContainer, errorContainer, onErrorContainer,
      surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest,
      onSurfaceVariant, outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface, inversePrimary;
  bool operator==(const ColorScheme&) const = default;

  static ColorScheme fromTokens(const CorvantaTokens& t, Brightness brightness, bool highContrast);
};

// The fifteen styles of the type scale, in the toolkit's order.
enum class TextRole {
  displayLarge,
  displayMedium,
  displaySmall,
  headlineLarge,
  headlineMedium,
  headlineSmall,
  titleLarge,
  titleMedium,
  titleSmall,
  bodyLarge,
  bodyMedium,
  bodySmall,
  labelLarge,
  labelMedium,
  labelSmall,
};
inline constexpr int kTextRoleCount = 15;
const char* textRoleName(TextRole role);

struct TextStyle {
  double size = 14;          // logical pixels
  int weight = 400;          // 100..900
  double height = 1.0;       // line height as a multiple of the size
  double wghtVariation = 400;  // the one "wght" axis value variable fonts draw
  Argb color = 0;            // the scheme's onSurface
  bool operator==(const TextStyle&) const = default;
};

struct CorvantaVisuals {
  LinearGradient heroGradient;
  LinearGradient telegramGradient;
  bool operator==(const CorvantaVisuals&) const = default;
  CorvantaVisuals lerp(const CorvantaVisuals* other, double t) const;
};

// What a desktop has of the platform's system bar style; kept so that callers that
// mirror a brightness into window decorations have one source.
struct StatusBarStyle {
  Argb statusBarColor;
  Brightness statusBarBrightness;
  bool lightIcons;
  Argb navigationBarColor;
  bool operator==(const StatusBarStyle&) const = default;
};
StatusBarStyle statusBarStyleFor(Brightness brightness);

// True for the languages written in Arabic script (Persian and Arabic).
bool usesArabicScript(std::string_view languageCode);

// A complete theme: built once per key and shared for the life of the process, so themes can be
// compared by identity.
class CorvantaTheme {
 public:
  // `languageCode` is a supported language's code ("en", "tr", "ar", "ru", "fa").
  static const CorvantaTheme& darkFor(std::string_view languageCode, bool highContrast = false,
                                      bool pureBlack = false);
  static const CorvantaTheme& lightFor(std::string_view languageCode, bool highContrast = false);
  static std::string cacheKey(Brightness brightness, bool arabicScript, bool highContrast, bool pureBlack);

  Brightness brightness;
  std::string fontFamily;
  std::vector<std::string> fontFallback;
  bool highContrast;
  bool pureBlack;
  CorvantaTokens tokens;
  ColorScheme scheme;
  std::array<TextStyle, kTextRoleCount> textStyles;
  CorvantaVisuals visuals;
  std::string key;

  const TextStyle& style(TextRole role) const { return textStyles[static_cast<int>(role)]; }
  Argb scaffoldBackground() const { return tokens.bg; }
  Argb focusColor() const { return tokens.accentContainer; }
  Argb snackBarBackground() const;
  Argb snackBarText() const;
  Argb textFieldFill() const;

 private:
  CorvantaTheme(Brightness b, bool arabicScript, bool highContrast, bool pureBlack);
};

// The four themes the root view asks for on every rebuild.
struct RootThemes {
  const CorvantaTheme* light;
  const CorvantaTheme* dark;
  const CorvantaTheme* highContrastLight;
  const CorvantaTheme* highContrastDark;
};
RootThemes rootThemesFor(std::string_view languageCode, bool highContrast, bool pureBlack);
// The theme in force for a brightness: the high-contrast pair while the platform asks for it.
const CorvantaTheme& themeInForce(const RootThemes& themes, Brightness brightness, bool platformHighContrast);

}  // namespace corvanta::theme
