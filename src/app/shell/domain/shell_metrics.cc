/*
 * Pure calculations without state or GTK, so equal inputs give equal sizes.
 */
#include "app/shell/domain/shell_metrics.h"

#include <algorithm>
#include <cmath>

namespace corvanta::shell {

ShellArrangement shellArrangementFor(double width, double bottomViewInset) {
  ShellArrangement a;
  a.wide = width >= kWideBreakpoint;
  a.queueCapable = width >= kQueueBreakpoint;
  a.keyboardOpen = !a.wide && bottomViewInset > 0;
  return a;
}

double navBarPillHeight(double scaled18) {
  // NaN would pass through clamp, so any non-finite scale gets the tallest pill, 104.
  if (!std::isfinite(scaled18)) return 64 + 40;
  // A scaled size of 30 gives 76; anything up to 18 gives 64.
  return 64 + std::clamp(scaled18 - 18, 0.0, 40.0);
}

double navBarHeight(double scaled18) { return navBarPillHeight(scaled18) + 12; }

// Exactly 27 still shows every label.
bool navBarLabelsOnlySelected(double scaled18) { return !std::isfinite(scaled18) || scaled18 > 27; }

double compactMiniPlayerHeight(bool hidden, bool keyboardOpen, double pillHeight) {
  if (hidden) return 0;
  return keyboardOpen ? kKeyboardMiniPlayerHeight : pillHeight;
}

double compactBottomInset(double safeAreaBottom, bool keyboardOpen, double navBarHeight, double miniPlayerHeight) {
  // With no safe area, a 76 bar and a 64 player reserve 140; with the keyboard open, the 58 player
  // alone counts.
  return safeAreaBottom + (keyboardOpen ? 0 : navBarHeight) + miniPlayerHeight;
}

bool shouldHideMiniPlayer(bool keyboardOpen, bool wide, int tab, bool searchFocused) {
  if (wide || tab != 2) return false;
  return searchFocused || keyboardOpen;
}

}  // namespace corvanta::shell
