#pragma once

#include <string>

#include "app/domain/theme/corvanta_theme.h"

namespace corvanta::theme {

// The GTK style sheet of a theme. Widgets never write colours: they take these classes.
//
//  Surfaces     .corvanta-root (page: bg, textPrimary, font), .card, .app-dialog, .app-sheet,
//               .drag-handle, .scrim, .snack-bar, .badge, .app-bar, .navigation-bar, .navigation-rail
//  Text         .text-<role> for the fifteen styles (.text-bodyLarge ...); line height and the "wght"
//               axis go through Pango (applyTextStyle) because GTK 3 CSS has neither.
//  Palette      .fg-<token> / .bg-<token> for each of the 26 tokens (.fg-textSecondary, .bg-surface3),
//               .fg-error for the scheme's error colour
//  Controls     button (.filled, .tonal, .outlined, .text, .icon), .chip, .segmented, entry / .text-field
//               (.error), switch, scale, progressbar, separator, popover/menu,
//               .list-row-icon / .list-row-title / .list-row-subtitle, .sheet-notice
//
// `tokens` lets an animation draw an interpolated palette with the theme's other settings;
// by default the theme's own tokens are used.
std::string themeCss(const CorvantaTheme& theme);
std::string themeCss(const CorvantaTheme& theme, const CorvantaTokens& tokens);

}  // namespace corvanta::theme
