/*
 * Pins the exact audio filter string built for a preset and the loudness switch, and the parsing
 * of preset names. The strings are compared whole, so a changed gain, band or filter order fails
 * the test.
 */
#include "features/playback/domain/equaliser_preset.h"

#include <gtest/gtest.h>

namespace corvanta::playback {
namespace {

TEST(EqualiserPresetTest, FilterChainPerPresetAndLoudness) {
  struct Case {
    EqualiserPreset preset;
    bool loudness;
    std::string expected;
  };
  // The equaliser part comes first and the loudness part follows after a comma. A part that is off
  // leaves no comma behind, and with both off the chain is empty.
  const Case cases[] = {
      {EqualiserPreset::off, false, ""},
      {EqualiserPreset::off, true, "dynaudnorm=g=15:m=5"},
      {EqualiserPreset::bass, true, "superequalizer=1b=3:2b=2.6:3b=2.2:4b=1.6:5b=1.2,dynaudnorm=g=15:m=5"},
      {EqualiserPreset::bass, false, "superequalizer=1b=3:2b=2.6:3b=2.2:4b=1.6:5b=1.2"},
      {EqualiserPreset::voice, true,
       "superequalizer=1b=0.7:2b=0.8:9b=1.4:10b=1.6:11b=1.6:12b=1.3,dynaudnorm=g=15:m=5"},
      {EqualiserPreset::treble, false, "superequalizer=13b=1.3:14b=1.5:15b=1.8:16b=1.8:17b=1.6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(audioFilterChain(c.preset, c.loudness), c.expected) << equaliserPresetName(c.preset) << c.loudness;
  }
}

TEST(EqualiserPresetTest, ParseTakesExactNamesOnly) {
  EXPECT_EQ(parseEqualiserPreset("voice"), EqualiserPreset::voice);
  EXPECT_EQ(parseEqualiserPreset("treble"), EqualiserPreset::treble);
  EXPECT_EQ(parseEqualiserPreset("bass"), EqualiserPreset::bass);
  // Different case, an unknown name, a leading space and a missing value fall back to off instead
  // of failing.
  EXPECT_EQ(parseEqualiserPreset("Bass"), EqualiserPreset::off);
  EXPECT_EQ(parseEqualiserPreset("loud"), EqualiserPreset::off);
  EXPECT_EQ(parseEqualiserPreset(" bass"), EqualiserPreset::off);
  EXPECT_EQ(parseEqualiserPreset(std::nullopt), EqualiserPreset::off);
}

}  // namespace
}  // namespace corvanta::playback
