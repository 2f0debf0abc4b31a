#pragma once

#include <optional>
#include <vector>

#include "app/domain/theme/argb.h"

namespace corvanta::theme {

// A linear gradient from the top-left corner to the bottom-right corner.
struct LinearGradient {
  Argb from = 0;
  Argb to = 0;
  bool operator==(const LinearGradient&) const = default;
  LinearGradient lerp(const LinearGradient& other, double t) const {
    return {lerpArgb(from, other.from, t), lerpArgb(to, other.to, t)};
  }
};

struct BoxShadow {
  Argb color = 0;
  double offsetX = 0;
  double offsetY = 0;
  double blurRadius = 0;
  double spreadRadius = 0;
  bool operator==(const BoxShadow&) const = default;
};

// The fields `CorvantaTokens::copyWith` may replace.
struct TokenReplacements {
  std::optional<Argb> bg = std::nullopt, hairline = std::nullopt, surface1 = std::nullopt, textMuted = std::nullopt,
                      textSecondary = std::nullopt;
};

// The one palette of the application. Every screen takes its colours from here; the two built-in
// sets are constants and every other set is derived from them by the copy operations below.
struct CorvantaTokens {
  Argb bg, surface1, surface2, surface3, surface4, hairline, scrim, glassFill, glassEdgeStart, glassEdgeEnd,
      textPrimary, textSecondary, textMuted, accent, accentPressed, onAccent, accentContainer, onAccentContainer,
      telegram, telegramDeep, onTelegram, success, warning, danger, trackBuffered, trackRest;

  static const CorvantaTokens& dark();
  static const CorvantaTokens& light();

  // Only these five fields can be replaced; the other 21 are copied.
  CorvantaTokens copyWith(const TokenReplacements& r) const;
  CorvantaTokens copyWith() const { return *this; }
  CorvantaTokens toPureBlack() const;
  CorvantaTokens toHighContrast() const;
  // Interpolation used while a theme change animates; with no other it is this record.
  CorvantaTokens lerp(const CorvantaTokens* other, double t) const;

  Argb outlineVariant() const { return over(withAlpha(textMuted, 0.15), surface2); }
  Argb dangerContainer() const { return over(withAlpha(danger, 0.16), surface2); }
  Argb warningContainer() const { return over(withAlpha(warning, 0.16), surface2); }
  Argb telegramContainer() const { return over(withAlpha(telegram, 0.14), surface2); }
  // The round avatar of a directory card and its kind icon.
  Argb directoryAvatarBackground() const { return accentContainer; }
  Argb directoryAvatarIcon() const { return onAccentContainer; }
  LinearGradient glassBorder() const { return {glassEdgeStart, glassEdgeEnd}; }
  LinearGradient telegramGradient() const { return {telegram, telegramDeep}; }
  std::vector<BoxShadow> artworkShadow() const { return {{withAlpha(scrim, 0.18), 0, 2, 8, 0}}; }
  std::vector<BoxShadow> accentGlow() const { return {{withAlpha(accent, 0.35), 0, 0, 24, 1}}; }

  bool operator==(const CorvantaTokens&) const = default;

  // The 26 fields in their declared order, for code that walks the palette (CSS, interpolation).
  static constexpr int kFieldCount = 26;
  Argb* fields() { return &bg; }
  const Argb* fields() const { return &bg; }
  static const char* const* fieldNames();
};

// Height reserved for a horizontal strip of chips at the given text scale factor:
// 48 + clamp(scale(20) - 20, 0, 36).
double chipStripHeight(double textScaleFactor);

// Bottom padding that scrolling lists put after their last row.
inline double listBottomInset(double bottomSafeAreaPadding) { return bottomSafeAreaPadding + 12; }

}  // namespace corvanta::theme
