#include "app/theme/theme_css.h"

#include <array>
#include <initializer_list>
#include <string>
#include <charconv>
#include <sstream>

namespace corvanta::theme {

namespace {

// Numbers in CSS are written without the process locale (a Turkish or Persian locale would
// otherwise give "1,5" and break the sheet).
std::string num(double v) {
  std::array<char, 32> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general, 6);
  return std::string(buf.data(), res.ptr);
}

std::string px(double v) { return num(v) + "px"; }

std::string fontFamilies(const CorvantaTheme& theme) {
  std::string out = "\"" + theme.fontFamily + "\"";
  for (const auto& f : theme.fontFallback) out += ", \"" + f + "\"";
  return out;
}

std::string font(const CorvantaTheme& theme, TextRole role) {
  const TextStyle& s = theme.style(role);
  return "font-size: " + px(s.size) + "; font-weight: " + std::to_string(s.weight) + ";";
}

}  // namespace

std::string themeCss(const CorvantaTheme& theme) { return themeCss(theme, theme.tokens); }

std::string themeCss(const CorvantaTheme& theme, const CorvantaTokens& t) {
  const bool dark = theme.brightness == Brightness::dark;
  const ColorScheme s = ColorScheme::fromTokens(t, theme.brightness, theme.highContrast);
  const auto c = cssColor;
  const std::string reset = "background-image: none; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none;";
  const std::string focus = "outline-style: solid; outline-width: 2px; outline-offset: 3px; outline-color: " +
                            c(t.accent) + "; -gtk-outline-radius: 9999px;";
  std::ostringstream o;

  o << ".corvanta-root, window.corvanta { background-color: " << c(t.bg) << "; color: " << c(t.textPrimary)
    << "; font-family: " << fontFamilies(theme) << "; " << font(theme, TextRole::bodyMedium) << " }\n";
  o << ".corvanta-root scrolledwindow, .corvanta-root viewport, .corvanta-root stack, .corvanta-root list"
       " { background-color: transparent; }\n";
  o << ".corvanta-root *:selected { background-color: " << c(t.accentContainer) << "; color: "
    << c(t.onAccentContainer) << "; }\n";
  // Selected text in a field or a label: the toolkit's own blue would show through otherwise.
  o << ".corvanta-root selection, .corvanta-root selection:focus { background-color: " << c(t.accentContainer)
    << "; color: " << c(t.onAccentContainer) << "; }\n";

  for (int i = 0; i < kTextRoleCount; ++i) {
    const auto role = static_cast<TextRole>(i);
    o << ".text-" << textRoleName(role) << " { " << font(theme, role) << " }\n";
  }
  const char* const* names = CorvantaTokens::fieldNames();
  for (int i = 0; i < CorvantaTokens::kFieldCount; ++i) {
    o << ".fg-" << names[i] << " { color: " << c(t.fields()[i]) << "; }\n";
    o << ".bg-" << names[i] << " { background-color: " << c(t.fields()[i]) << "; }\n";
  }
  o << ".fg-error { color: " << c(s.error) << "; }\n";

  // Surfaces.
  o << ".card { background-color: " << c(t.surface1) << "; border: 1px solid " << c(t.hairline)
    << "; border-radius: 16px; }\n";
  // Support's conversation: the user's bubbles in the primary container, support's in the highest
  // surface container; the sync notice on the error container at half opacity.
  o << ".support-bubble-user { background-color: " << c(s.primaryContainer) << "; color: " << c(s.onPrimaryContainer)
    << "; border-radius: 16px; padding: 8px 12px; }\n";
  o << ".support-bubble-support { background-color: " << c(s.surfaceContainerHighest) << "; color: " << c(s.onSurface)
    << "; border-radius: 16px; padding: 8px 12px; }\n";
  o << ".support-sync-notice { background-color: " << c(withAlpha(s.errorContainer, 0.5)) << "; color: "
    << c(s.onErrorContainer) << "; border-radius: 12px; padding: 8px 12px; }\n";
  o << ".app-dialog { background-color: " << c(t.surface2) << "; border-radius: 20px; " << reset << " }\n";
  o << ".scrim { background-color: " << c(t.scrim) << "; }\n";
  o << ".app-sheet { background-color: " << c(t.surface2) << "; border-radius: 28px 28px 0 0; }\n";
  o << ".drag-handle { background-color: " << c(withAlpha(s.onSurfaceVariant, 0.4))
    << "; min-width: 32px; min-height: 4px; border-radius: 2px; }\n";
  o << ".snack-bar { background-color: " << c(theme.snackBarBackground()) << "; color: "
    << c(dark ? t.textPrimary : 0xFFFFFFFF) << "; border-radius: 12px; padding: 6px 8px 6px 16px; "
    << font(theme, TextRole::bodyMedium) << " }\n";
  o << ".snack-bar button.text { color: " << c(s.inversePrimary) << "; }\n";
  o << ".badge { background-color: " << c(t.surface3) << "; color: " << c(t.textPrimary)
    << "; border-radius: 9999px; padding: 0 6px; " << font(theme, TextRole::labelSmall) << " }\n";
  // A badge dot on an icon drawn in the accent: the error colour keeps it apart.
  o << ".unread-dot { background-color: " << c(s.error) << "; border-radius: 9999px; min-width: 8px; min-height: 8px; }\n";
  o << ".app-bar { background-color: transparent; color: " << c(s.onSurface) << "; }\n";
  o << ".app-bar .title { " << font(theme, TextRole::titleLarge) << " color: " << c(s.onSurface) << "; }\n";
  o << ".navigation-bar { min-height: 72px; background-color: " << c(s.surfaceContainerLowest) << "; }\n";
  // The rail scrolls: named under the root, so that the root's see-through scrolled windows do not
  // outrank its colour.
  o << ".navigation-rail, .corvanta-root .navigation-rail { background-color: " << c(s.surfaceContainerLowest)
    << "; }\n";
  o << ".navigation-bar .indicator:checked, .navigation-rail .indicator:checked { background-color: "
    << c(t.accentContainer) << "; }\n";
  o << ".navigation-bar label, .navigation-rail label { " << font(theme, TextRole::labelMedium) << " }\n";
  o << "popover, menu, .menu { background-color: " << c(t.surface2) << "; color: " << c(t.textPrimary)
    << "; border-radius: 16px; border-color: " << c(t.hairline) << "; " << reset << " }\n";
  o << "tooltip, tooltip.background { background-color: " << c(s.inverseSurface) << "; color: "
    << c(s.onInverseSurface) << "; }\n";
  o << "tooltip * { color: " << c(s.onInverseSurface) << "; }\n";

  // Buttons: stadium shapes, a 2-pixel accent ring outside the edge while keyboard focus is on them.
  o << ".corvanta-root button { " << reset << " border: none; border-radius: 9999px; min-height: 48px;"
    << " min-width: 64px; padding: 0 16px; background-color: transparent; color: " << c(s.primary) << "; "
    << font(theme, TextRole::labelLarge) << " }\n";
  o << ".corvanta-root button:focus { " << focus << " }\n";
  o << ".corvanta-root button:hover { background-color: " << c(withAlpha(s.primary, 0.08)) << "; }\n";
  o << ".corvanta-root button:active { background-color: " << c(withAlpha(s.primary, 0.12)) << "; }\n";
  o << ".corvanta-root button:disabled { color: " << c(withAlpha(s.onSurface, 0.38)) << "; }\n";
  o << ".corvanta-root button.filled, .corvanta-root button.suggested-action { background-color: " << c(s.primary)
    << "; color: " << c(s.onPrimary) << "; }\n";
  o << ".corvanta-root button.filled:hover, .corvanta-root button.suggested-action:hover { background-color: "
    << c(over(withAlpha(s.onPrimary, 0.08), s.primary)) << "; }\n";
  // A floating action button stands out of what it floats over: a filled, raised pill.
  o << ".corvanta-root button.fab { background-color: " << c(s.primaryContainer) << "; color: "
    << c(s.onPrimaryContainer) << "; border-radius: 16px; min-height: 56px; padding: 0 20px; box-shadow: 0 3px 6px "
    << c(withAlpha(s.shadow, 0.3)) << "; }\n";
  // It floats in a window of its own size, which would cut a ring around it: the ring lies on its edge.
  o << ".corvanta-root button.fab:focus { -gtk-outline-radius: 16px; outline-offset: -2px; }\n";
  o << ".corvanta-root button.fab:hover { background-color: " << c(over(withAlpha(s.onPrimaryContainer, 0.08), s.primaryContainer))
    << "; }\n";
  o << ".corvanta-root button.tonal { background-color: " << c(s.secondaryContainer) << "; color: "
    << c(s.onSecondaryContainer) << "; }\n";
  // Filled and tonal buttons would keep their colours when disabled: the rules above outrank
  // button:disabled, so their disabled look is given here.
  o << ".corvanta-root button.filled:disabled, .corvanta-root button.suggested-action:disabled, "
       ".corvanta-root button.tonal:disabled { background-color: "
    << c(withAlpha(s.onSurface, 0.12)) << "; color: " << c(withAlpha(s.onSurface, 0.38)) << "; }\n";
  o << ".corvanta-root button.outlined { border: 1px solid " << c(s.outline) << "; }\n";
  // A card that is pressable as a whole keeps the card's surface, edge and text colour; its
  // content sets its own insets.
  o << ".corvanta-root button.card-button { background-color: " << c(t.surface1) << "; border: 1px solid "
    << c(t.hairline) << "; border-radius: 16px; padding: 0; min-width: 0; color: " << c(t.textPrimary) << "; }\n";
  // Its focus ring lies on the card's own edge and corners, as the tiles' rings do.
  o << ".corvanta-root button.card-button:focus { -gtk-outline-radius: 16px; outline-offset: -2px; }\n";
  o << ".corvanta-root button.card-button:hover { background-color: " << c(over(withAlpha(s.primary, 0.04), t.surface1))
    << "; }\n";
  // Home's shuffle disc: round, in the accent colour, with the accent's glow.
  o << ".corvanta-root .shuffle-disc { background-color: " << c(t.accent) << "; color: " << c(t.onAccent)
    << "; border-radius: 9999px; box-shadow: 0 0 24px 1px " << c(withAlpha(t.accent, 0.35)) << "; }\n";
  o << ".corvanta-root button.card-button:active { background-color: " << c(over(withAlpha(s.primary, 0.08), t.surface1))
    << "; }\n";
  o << ".corvanta-root button.text { min-width: 48px; padding: 0 12px; }\n";
  o << ".corvanta-root button.icon { min-width: 48px; min-height: 48px; padding: 0; color: " << c(s.onSurfaceVariant)
    << "; }\n";
  // A snack bar has a surface of its own (dark on a light page): its icons take the bar's text
  // colour, not the page's icon colour, which would vanish on it.
  o << ".snack-bar button.icon, .corvanta-root .snack-bar button.icon { color: " << c(theme.snackBarText()) << "; }\n";
  // A button given an image and a label (the toolkit puts them in a box in an alignment) keeps
  // them apart.
  o << ".corvanta-root button > widget > box > image:dir(ltr) { margin-right: 8px; }\n";
  o << ".corvanta-root button > widget > box > image:dir(rtl) { margin-left: 8px; }\n";
  // A button marked for the error colour keeps it over the colour of its kind (an icon button's).
  o << ".corvanta-root button.fg-error:not(:disabled) { color: " << c(s.error) << "; }\n";
  o << ".corvanta-root button.list-row { border-radius: 0; padding: 8px 16px; color: " << c(s.onSurface)
    << "; font-weight: 400; }\n";
  o << ".corvanta-root button.list-row.option-row { padding-top: 0; padding-bottom: 0; border-width: 0; min-height: 0; }\n";
  o << ".corvanta-root button.list-row:focus { -gtk-outline-radius: 4px; outline-offset: -2px; }\n";
  // A sheet's rows run from edge to edge, where a ring drawn outside them is cut: theirs runs inside.
  o << ".corvanta-root .app-sheet button.flat:focus { -gtk-outline-radius: 12px; outline-offset: -2px; }\n";
  // A button drawn as a text field keeps the field's 16 px corners; its ring runs just inside them.
  o << ".corvanta-root button.text-field:focus { -gtk-outline-radius: 14px; outline-offset: -2px; }\n";
  // A row at a card's edge fills only inside the card's rounded border (15 = 16 less the border).
  o << ".corvanta-root .card > button.list-row:first-child { border-top-left-radius: 15px; border-top-right-radius: 15px; }\n";
  o << ".corvanta-root .card > button.list-row:last-child { border-bottom-left-radius: 15px; border-bottom-right-radius: 15px; }\n";
  o << ".corvanta-root button.list-row.selected { background-color: " << c(withAlpha(s.primary, 0.12)) << "; }\n";
  // An expandable tile's row is a list row; at a card's edge it fills inside the card's corners as
  // well, the last one only while closed (its content then ends the card). Its chevron turns over
  // while the tile is open.
  o << ".corvanta-root .card > .expandable-tile:first-child > button.list-row { border-top-left-radius: 15px;"
       " border-top-right-radius: 15px; }\n";
  o << ".corvanta-root .card > .expandable-tile:last-child:not(.expanded) > button.list-row {"
       " border-bottom-left-radius: 15px; border-bottom-right-radius: 15px; }\n";
  o << ".corvanta-root .expandable-tile-chevron { transition: -gtk-icon-transform 200ms ease-out; }\n";
  o << ".corvanta-root .expandable-tile.expanded > button > box > .expandable-tile-chevron {"
       " -gtk-icon-transform: rotate(180deg); }\n";

  // Chips and segmented buttons.
  // The shell's navigation items: the tint of the selected one is painted by the item itself.
  o << ".corvanta-root button.nav-item { background-color: transparent; min-height: 0; min-width: 0; padding: 4px;"
    << " color: " << c(withAlpha(t.textSecondary, 0.9)) << "; }\n";
  o << ".corvanta-root button.nav-item.selected { color: " << c(t.onAccentContainer) << "; }\n";
  // Inside the item: the rail and the bar clip anything drawn past their edges.
  o << ".corvanta-root button.nav-item:focus { -gtk-outline-radius: 12px; outline-offset: -2px; }\n";
  o << ".corvanta-root .chip { background-color: " << c(t.surface2) << "; padding: 7px 10px; min-height: 0;"
    << " min-width: 0; border-radius: 9999px; border: 1px solid " << c(t.hairline) << "; color: " << c(s.onSurface)
    << "; " << font(theme, TextRole::labelMedium) << " }\n";
  o << ".corvanta-root .chip:checked { background-color: " << c(t.accentContainer) << "; border: 1.5px solid "
    << c(t.accent) << "; color: " << c(t.onAccentContainer) << "; }\n";
  o << ".corvanta-root .chip:focus { " << focus << " }\n";
  // The Library tab's collection pills and the chat list's folder tabs; their colours move with
  // CSS transitions, which GTK skips while animations are off.
  o << ".corvanta-root button.library-pill { min-height: 0; min-width: 0; padding: 8px 14px; border-radius: 9999px;"
    << " background-color: " << c(withAlpha(s.surfaceContainerHighest, 0.45)) << "; border: 1px solid "
    << c(withAlpha(s.outlineVariant, 0.25)) << "; color: " << c(t.textPrimary) << "; "
    << font(theme, TextRole::labelMedium) << " font-weight: 600; transition: background-color 200ms ease-out,"
    << " color 200ms ease-out, border-color 200ms ease-out; }\n";
  o << ".corvanta-root button.library-pill image { color: " << c(t.textSecondary) << "; }\n";
  o << ".corvanta-root button.library-pill.selected { background-color: " << c(t.accent)
    << "; border-color: transparent; color: " << c(t.onAccent) << "; font-weight: 700; }\n";
  o << ".corvanta-root button.library-pill.selected image { color: " << c(t.onAccent) << "; }\n";
  o << ".corvanta-root button.folder-tab { min-height: 48px; min-width: 0; padding: 0 12px; border-radius: 12px;"
    << " color: " << c(s.onSurfaceVariant) << "; " << font(theme, TextRole::labelLarge)
    << " font-weight: 500; transition: background-color 180ms ease-out, box-shadow 180ms ease-out,"
    << " color 180ms ease-out; }\n";
  o << ".corvanta-root button.folder-tab.vertical { box-shadow: inset 3px 0 0 transparent; }\n";
  o << ".corvanta-root button.folder-tab.vertical:dir(rtl) { box-shadow: inset -3px 0 0 transparent; }\n";
  // Square lower corners: the selected tab's mark is a straight bar along its bottom edge, which
  // rounded corners would bend up into a cup.
  o << ".corvanta-root button.folder-tab.horizontal { padding: 0 12px 4px 12px; border-radius: 12px 12px 0 0;"
    << " box-shadow: inset 0 -3px 0 transparent; }\n";
  o << ".corvanta-root button.folder-tab.selected { color: " << c(s.primary) << "; font-weight: 700; }\n";
  o << ".corvanta-root button.folder-tab.vertical.selected { background-color: " << c(withAlpha(s.primary, 0.12))
    << "; box-shadow: inset 3px 0 0 " << c(s.primary) << "; }\n";
  o << ".corvanta-root button.folder-tab.vertical.selected:dir(rtl) { box-shadow: inset -3px 0 0 " << c(s.primary)
    << "; }\n";
  o << ".corvanta-root button.folder-tab.horizontal.selected { box-shadow: inset 0 -3px 0 " << c(s.primary) << "; }\n";
  o << ".corvanta-root .segmented { border: 1px solid " << c(t.hairline) << "; border-radius: 9999px; }\n";
  o << ".corvanta-root .segmented button { padding: 0 16px; min-height: 40px; background-color: transparent; color: "
    << c(t.textSecondary) << "; " << font(theme, TextRole::labelMedium) << " }\n";
  o << ".corvanta-root .segmented button:checked { background-color: " << c(t.accentContainer) << "; color: "
    << c(t.onAccentContainer) << "; }\n";

  // Text fields.
  o << ".corvanta-root entry, .corvanta-root .text-field { background-color: " << c(theme.textFieldFill())
    << "; color: " << c(s.onSurface) << "; " << reset << " border: 1px solid " << c(t.textMuted)
    << "; border-radius: 16px; padding: 16px; caret-color: " << c(s.primary) << "; }\n";
  o << ".corvanta-root entry:focus, .corvanta-root .text-field.focused { border-color: " << c(s.primary)
    << "; box-shadow: inset 0 0 0 1px " << c(s.primary) << "; }\n";
  o << ".corvanta-root entry.error, .corvanta-root .text-field.error { border-color: " << c(s.error) << "; }\n";
  o << ".corvanta-root textview, .corvanta-root textview text { background-color: transparent; color: "
    << c(s.onSurface) << "; }\n";

  // Switches, sliders, progress, dividers, check marks.
  o << ".corvanta-root switch { " << reset << " background-color: " << c(s.surfaceContainerHighest)
    << "; border: 2px solid " << c(s.outline) << "; border-radius: 9999px; color: transparent; }\n";
  o << ".corvanta-root switch:checked { background-color: " << c(s.primary) << "; border-color: " << c(s.primary)
    << "; }\n";
  o << ".corvanta-root switch slider { " << reset << " background-color: " << c(s.outline)
    << "; border: none; border-radius: 9999px; min-width: 20px; min-height: 20px; }\n";
  o << ".corvanta-root switch:checked slider { background-color: " << c(s.onPrimary) << "; }\n";
  o << ".corvanta-root switch:focus { " << focus << " }\n";
  // A list's cursor row takes the same ring, drawn by the list just inside the row.
  o << ".corvanta-root .corvanta-list:focus, .corvanta-root .corvanta-grid:focus { " << focus
    << " -gtk-outline-radius: 12px; }\n";
  // Check boxes and radio buttons are drawn from the tokens in every state: the system theme's own
  // light boxes and blue would show through otherwise (a white box on a dark sheet). Popovers (a
  // sort menu) hang from the window, outside the root.
  const auto marks = [](std::initializer_list<const char*> selectors) {
    std::string out;
    for (const char* selector : selectors) {
      if (!out.empty()) out += ", ";
      out += std::string(".corvanta-root ") + selector + ", popover " + selector;
    }
    return out;
  };
  o << marks({"check", "radio"}) << " { " << reset << " min-width: 14px; min-height: 14px; "
    << "background-color: transparent; border: 2px solid " << c(s.onSurfaceVariant) << "; color: transparent; }\n";
  o << marks({"check"}) << " { border-radius: 2px; }\n";
  o << marks({"radio"}) << " { border-radius: 9999px; }\n";
  o << marks({"check:hover", "radio:hover"}) << " { border-color: " << c(s.onSurface) << "; }\n";
  o << marks({"check:checked", "check:indeterminate"}) << " { background-color: " << c(s.primary)
    << "; border-color: " << c(s.primary) << "; color: " << c(s.onPrimary) << "; }\n";
  // A radio mark is a ring and a dot in the accent.
  o << marks({"radio:checked", "radio:indeterminate"}) << " { background-color: transparent; border-color: "
    << c(s.primary) << "; color: " << c(s.primary) << "; }\n";
  o << marks({"check:disabled", "radio:disabled"}) << " { border-color: " << c(withAlpha(s.onSurface, 0.38))
    << "; }\n";
  o << marks({"check:checked:disabled", "check:indeterminate:disabled"}) << " { background-color: "
    << c(withAlpha(s.onSurface, 0.38)) << "; color: " << c(s.surface) << "; }\n";
  o << marks({"radio:checked:disabled"}) << " { color: " << c(withAlpha(s.onSurface, 0.38)) << "; }\n";
  o << ".corvanta-root scale trough { min-height: 4px; background-color: " << c(t.trackRest) << "; " << reset
    << " border: none; border-radius: 2px; }\n";
  o << ".corvanta-root scale highlight { background-color: " << c(s.primary) << "; " << reset
    << " border: none; border-radius: 2px; }\n";
  o << ".corvanta-root scale slider { min-width: 14px; min-height: 14px; border-radius: 7px; background-color: "
    << c(s.primary) << "; " << reset << " border: none; box-shadow: 0 1px 2px " << c(withAlpha(s.shadow, 0.3))
    << "; }\n";
  o << ".corvanta-root scale slider:active { box-shadow: 0 3px 6px " << c(withAlpha(s.shadow, 0.3)) << "; }\n";
  // A slider with the keyboard (the volume) takes the ring of a button, not the toolkit's dots. The
  // toolkit draws a slider's focus round its trough, only while it has the keyboard; the offset
  // takes the knob inside the ring.
  o << ".corvanta-root scale trough { " << focus << " outline-offset: 8px; }\n";
  o << ".corvanta-root progressbar trough { background-color: " << c(t.surface3) << "; " << reset
    << " border: none; }\n";
  o << ".corvanta-root progressbar progress { background-color: " << c(s.primary) << "; " << reset
    << " border: none; }\n";
  o << ".corvanta-root separator { background-color: " << c(t.hairline) << "; min-width: 1px; min-height: 1px; }\n";
  o << ".corvanta-root expander arrow, .corvanta-root .list-row-icon { color: " << c(t.textSecondary) << "; }\n";
  // The toolkit's own right-to-left arrow never applies (its arrow node does not carry the direction),
  // so a closed expander pointed away from its title in Persian; the expander itself does carry it.
  o << ".corvanta-root expander:dir(rtl) > title > arrow { -gtk-icon-source: -gtk-icontheme(\"pan-end-symbolic-rtl\"); }\n";
  o << ".corvanta-root expander:dir(rtl) > title > arrow:checked { -gtk-icon-source: -gtk-icontheme(\"pan-down-symbolic\"); }\n";

  // List rows.
  o << ".list-row-title { " << font(theme, TextRole::bodyLarge) << " font-weight: 500; color: " << c(s.onSurface)
    << "; }\n";
  o << ".list-row-subtitle { " << font(theme, TextRole::bodyMedium) << " color: " << c(t.textSecondary) << "; }\n";
  o << ".list-row-check { color: " << c(s.primary) << "; }\n";
  o << ".downloads-card { padding: 12px; }\n";
  // The small secondary lines of the Discover block and its cards.
  o << ".directory-card-facts { " << font(theme, TextRole::bodySmall) << " color: " << c(t.textSecondary) << "; }\n";
  o << ".sheet-notice { " << font(theme, TextRole::bodySmall) << " color: " << c(s.error) << "; }\n";
  o << ".monospace { font-family: monospace; }\n";
  return o.str();
}

}  // namespace corvanta::theme
