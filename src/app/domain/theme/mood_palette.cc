#include "app/domain/theme/mood_palette.h"

namespace corvanta::theme {

const MoodPalette& MoodPalette::dark() {
  static const MoodPalette kDark{{{
      {0xFF9D2A63, 0xFF6B2391},  // pop: raspberry to violet
      {0xFFB13A0B, 0xFF7C2D12},  // hip-hop: ember to rust
      {0xFFA61B1B, 0xFF4C1D7A},  // rock: red to plum
      {0xFF1D4ED8, 0xFF0E6377},  // electronic: blue to deep cyan
      {0xFF05664A, 0xFF115E59},  // chill: emerald to teal
      {0xFF9A4A07, 0xFF8A1538},  // workout: amber to rose
  }}};
  return kDark;
}

const MoodPalette& MoodPalette::light() {
  static const MoodPalette kLight{{{
      {0xFFBE3A7A, 0xFF8434B0},
      {0xFFC2410C, 0xFF9A3412},
      {0xFFC02626, 0xFF6D28D9},
      {0xFF2563EB, 0xFF0E7490},
      {0xFF047857, 0xFF0F766E},
      {0xFFB45309, 0xFFBE123C},
  }}};
  return kLight;
}

}  // namespace corvanta::theme
