/*
 * Turns a preset and the loudness switch into the filter string for libmpv, and converts presets
 * to and from their names. Parsing compares against the same name function that writes them, so
 * both directions share one table.
 */
#include "features/playback/domain/equaliser_preset.h"

namespace corvanta::playback {

std::string_view equaliserPresetName(EqualiserPreset preset) {
  switch (preset) {
    case EqualiserPreset::off: return "off";
    case EqualiserPreset::bass: return "bass";
    case EqualiserPreset::voice: return "voice";
    case EqualiserPreset::treble: return "treble";
  }
  return "off";
}

std::string_view equaliserFilterText(EqualiserPreset preset) {
  switch (preset) {
    case EqualiserPreset::off: return "";
    // Bands not listed in a preset keep the filter's own default gain.
    case EqualiserPreset::bass: return "superequalizer=1b=3:2b=2.6:3b=2.2:4b=1.6:5b=1.2";
    case EqualiserPreset::voice: return "superequalizer=1b=0.7:2b=0.8:9b=1.4:10b=1.6:11b=1.6:12b=1.3";
    case EqualiserPreset::treble: return "superequalizer=13b=1.3:14b=1.5:15b=1.8:16b=1.8:17b=1.6";
  }
  return "";
}

EqualiserPreset parseEqualiserPreset(std::optional<std::string_view> text) {
  if (!text) return EqualiserPreset::off;
  // `off` is left out because the fallback below already returns it. A preset added to the enum
  // must be added here too, or its name reads back as `off`.
  for (auto preset : {EqualiserPreset::bass, EqualiserPreset::voice, EqualiserPreset::treble}) {
    if (*text == equaliserPresetName(preset)) return preset;
  }
  return EqualiserPreset::off;
}

std::string audioFilterChain(EqualiserPreset preset, bool loudnessNormalization) {
  std::string chain(equaliserFilterText(preset));
  if (loudnessNormalization) {
    // The comma goes in only between two filters; with `off` and normalisation on, the chain is
    // just "dynaudnorm=g=15:m=5".
    if (!chain.empty()) chain += ',';
    chain += kLoudnessNormalizationFilter;
  }
  return chain;
}

}  // namespace corvanta::playback
