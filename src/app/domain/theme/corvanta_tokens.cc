/*
 * Holds the two constant palettes and derives the other sets from them. Each derivation copies the
 * whole record and replaces a few fields, so the built-in sets never change, and derivations can
 * be chained. Interpolation and the name list go by field position, which ties them to the
 * declared order.
 */
#include "app/domain/theme/corvanta_tokens.h"

#include <algorithm>

namespace corvanta::theme {

// Fails the build when a colour is added without raising kFieldCount; a changed order goes
// unnoticed, so the positional values and names must be moved by hand.
static_assert(sizeof(CorvantaTokens) == CorvantaTokens::kFieldCount * sizeof(Argb),
              "fields() walks the palette as a plain array");

const CorvantaTokens& CorvantaTokens::dark() {
  static const CorvantaTokens t{0xFF0D0C14, 0xFF15131E, 0xFF1B1826, 0xFF242033, 0xFF262238, 0x14FFFFFF, 0xA3000000,
                                0xCC141220, 0x24FFFFFF, 0x0AFFFFFF, 0xFFF7F4FA, 0xFFB9B4C5, 0xFF8E8799, 0xFFFF5A98,
                                0xFFE83C7D, 0xFF2B0A18, 0xFF42152B, 0xFFFFD9E6, 0xFF2AABEE, 0xFF2563EB, 0xFF04141F,
                                0xFF4ADE80, 0xFFF5B940, 0xFFFF627A, 0x73FFFFFF, 0x38FFFFFF};
  return t;
}

const CorvantaTokens& CorvantaTokens::light() {
  static const CorvantaTokens t{0xFFFAF8FC, 0xFFFFFFFF, 0xFFF4F0F7, 0xFFECE6F0, 0xFFE4DDE9, 0x17000000, 0x6B000000,
                                0xD9FFFFFF, 0x14000000, 0x08000000, 0xFF18151F, 0xFF5D576B, 0xFF6A6377, 0xFFB92260,
                                0xFFA91E56, 0xFFFFFFFF, 0xFFF9DCE8, 0xFF55102C, 0xFF09679D, 0xFF2563EB, 0xFFFFFFFF,
                                0xFF197447, 0xFF8A5A00, 0xFFB4233E, 0x61000000, 0x29000000};
  return t;
}

const char* const* CorvantaTokens::fieldNames() {
  static const char* const names[kFieldCount] = {
      "bg",          "surface1",      "surface2",       "surface3",        "surface4",          "hairline",
      "scrim",       "glassFill",     "glassEdgeStart", "glassEdgeEnd",    "textPrimary",       "textSecondary",
      "textMuted",   "accent",        "accentPressed",  "onAccent",        "accentContainer",   "onAccentContainer",
      "telegram",    "telegramDeep",  "onTelegram",     "success",         "warning",           "danger",
      "trackBuffered", "trackRest"};
  return names;
}

CorvantaTokens CorvantaTokens::copyWith(const TokenReplacements& r) const {
  CorvantaTokens t = *this;
  // The test is for presence, not value, so 0x00000000 is a valid replacement.
  if (r.bg) t.bg = *r.bg;
  if (r.hairline) t.hairline = *r.hairline;
  if (r.surface1) t.surface1 = *r.surface1;
  if (r.textMuted) t.textMuted = *r.textMuted;
  if (r.textSecondary) t.textSecondary = *r.textSecondary;
  return t;
}

CorvantaTokens CorvantaTokens::toPureBlack() const { return copyWith({.bg = 0xFF000000, .surface1 = 0xFF0A0910}); }

// All replacements are read from the current record before anything changes, so textMuted gets the
// old textSecondary. The dark set ends with hairline 0x33F7F4FA, textMuted 0xFFB9B4C5 and
// textSecondary 0xFFF7F4FA.
CorvantaTokens CorvantaTokens::toHighContrast() const {
  return copyWith({.hairline = withAlpha(textPrimary, 0.2), .textMuted = textSecondary, .textSecondary = textPrimary});
}

CorvantaTokens CorvantaTokens::lerp(const CorvantaTokens* other, double t) const {
  if (!other) return *this;
  CorvantaTokens out = *this;
  for (int i = 0; i < kFieldCount; ++i) out.fields()[i] = lerpArgb(fields()[i], other->fields()[i], t);
  return out;
}

// Scale 1 or less gives 48, 1.5 gives 58, and from 2.8 upwards the height stays at 84.
double chipStripHeight(double textScaleFactor) {
  return 48.0 + std::clamp(20.0 * textScaleFactor - 20.0, 0.0, 36.0);
}

}  // namespace corvanta::theme
