/*
 * Checks that white text stays readable on both ends of every card gradient, in the dark and the
 * light mood palette.
 */
#include "app/domain/theme/mood_palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvanta::theme {
namespace {

double moodLuminance(Argb c) {
  auto channel = [](int value) {
    const double v = value / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(redOf(c)) + 0.7152 * channel(greenOf(c)) + 0.0722 * channel(blueOf(c));
}

TEST(MoodPaletteTest, WhiteLabelsKeepTheirContrastOnEveryColour) {
  for (const auto* palette : {&MoodPalette::dark(), &MoodPalette::light()}) {
    for (const auto& [start, end] : palette->cards) {
      for (Argb colour : {start, end}) {
        // White has luminance 1, hence 1.05 on top; a ratio of 4.5 allows the colour a luminance
        // of about 0.183 at most.
        const double contrast = 1.05 / (moodLuminance(colour) + 0.05);
        EXPECT_GE(contrast, 4.5) << cssColor(colour);
      }
    }
  }
}

}  // namespace
}  // namespace corvanta::theme
