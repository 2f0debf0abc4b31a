/*
 * Converts equaliser presets to their names and back, with `off` for whatever is not recognised.
 */
#include "features/playback/application/equaliser_preset.h"

namespace corvanta::playback {

std::string_view equaliserPresetName(EqualiserPreset preset) {
  switch (preset) {
    case EqualiserPreset::bass:
      return "bass";
    case EqualiserPreset::voice:
      return "voice";
    case EqualiserPreset::treble:
      return "treble";
    case EqualiserPreset::off:
      break;
  }
  return "off";
}

EqualiserPreset parseEqualiserPreset(std::optional<std::string_view> name) {
  if (!name) return EqualiserPreset::off;
  // Compares with equaliserPresetName, so each spelling exists once. A new preset must join this
  // list, or its name reads as `off`.
  for (auto preset : {EqualiserPreset::bass, EqualiserPreset::voice, EqualiserPreset::treble}) {
    if (*name == equaliserPresetName(preset)) return preset;
  }
  return EqualiserPreset::off;
}

}  // namespace corvanta::playback
