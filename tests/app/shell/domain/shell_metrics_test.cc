#include "app/shell/domain/shell_metrics.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvanta::shell {
namespace {

TEST(ShellMetrics, BreakpointsFollowTheGivenWidth) {
  const struct {
    double width;
    double viewInset;
    ShellArrangement expected;
  } cases[] = {
      {599.9, 0, {false, false, false}},
      {600, 0, {true, false, false}},
      {999, 0, {true, false, false}},
      {1000, 0, {true, true, false}},
      {599.9, 300, {false, false, true}},  // the keyboard counts only in the compact arrangement
      {600, 300, {true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " inset " << c.viewInset);
    EXPECT_EQ(shellArrangementFor(c.width, c.viewInset), c.expected);
  }
}

TEST(ShellMetrics, TheBarGrowsWithTheTextUpToForty) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double scaled18;
    double pill;
    bool onlySelectedLabel;
  } cases[] = {
      {18, 64, false}, {12, 64, false}, {27, 73, false}, {28, 74, true}, {90, 104, true}, {nan, 104, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scaled18);
    EXPECT_EQ(navBarPillHeight(c.scaled18), c.pill);
    EXPECT_EQ(navBarHeight(c.scaled18), c.pill + 12);
    EXPECT_EQ(navBarLabelsOnlySelected(c.scaled18), c.onlySelectedLabel);
  }
}

TEST(ShellMetrics, CompactChromeAndTheMiniPlayer) {
  // Mini player: hidden 0, keyboard 58, else its pill.
  EXPECT_EQ(compactMiniPlayerHeight(true, false, 64), 0);
  EXPECT_EQ(compactMiniPlayerHeight(false, true, 64), 58);
  EXPECT_EQ(compactMiniPlayerHeight(false, false, 64), 64);
  // Inset: the safe area, the bar unless the keyboard is open, the mini player.
  EXPECT_EQ(compactBottomInset(0, false, 76, 64), 140);
  EXPECT_EQ(compactBottomInset(10, true, 76, 58), 68);
  // The mini player hides only compact, on Search, with the field focused or the keyboard open.
  const struct {
    bool keyboard, wide;
    int tab;
    bool focused, hidden;
  } cases[] = {
      {false, false, 2, true, true},  {true, false, 2, false, true}, {false, false, 2, false, false},
      {true, false, 0, true, false},  {false, true, 2, true, false}, {false, false, 3, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keyboard << c.wide << c.tab << c.focused);
    EXPECT_EQ(shouldHideMiniPlayer(c.keyboard, c.wide, c.tab, c.focused), c.hidden);
  }
}

}  // namespace
}  // namespace corvanta::shell
