#pragma once

// The numbers of the shell's layout: breakpoints from the width the shell is given, the compact
// navigation bar's sizes under the text scale and the docked chrome's bottom inset.

namespace corvanta::shell {

// Wide from 600 logical pixels of width, compact below; the desktop queue column from 1000.
inline constexpr double kWideBreakpoint = 600;
inline constexpr double kQueueBreakpoint = 1000;
inline constexpr int kTabCount = 4;
// The mini player's height while the keyboard is open.
inline constexpr double kKeyboardMiniPlayerHeight = 58;

struct ShellArrangement {
  bool wide = false;
  bool queueCapable = false;
  // Compact with a bottom view inset (the on-screen keyboard); never in the wide arrangement.
  bool keyboardOpen = false;
  bool operator==(const ShellArrangement&) const = default;
};

ShellArrangement shellArrangementFor(double width, double bottomViewInset);

// The navigation bar's pill: 64 + clamp(scaled(18) − 18, 0, 40), where scaled(18) is 18 under the
// text scale; the bar adds 12 below it.
double navBarPillHeight(double scaled18);
double navBarHeight(double scaled18);
// Above 27 (text scaled 1.5 times or more) unselected items show no label and take half the width.
bool navBarLabelsOnlySelected(double scaled18);

// The mini player's height in the compact arrangement.
double compactMiniPlayerHeight(bool hidden, bool keyboardOpen, double pillHeight);
// What lists keep clear below them in the compact arrangement: the safe area, the bar (unless the
// keyboard is open) and the mini player.
double compactBottomInset(double safeAreaBottom, bool keyboardOpen, double navBarHeight, double miniPlayerHeight);

// Whether the mini player hides: never wide; on the Search tab (2) while its field has focus, or
// while the keyboard is open.
bool shouldHideMiniPlayer(bool keyboardOpen, bool wide, int tab, bool searchFocused);

}  // namespace corvanta::shell
