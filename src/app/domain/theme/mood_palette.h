#pragma once

// The gradient pairs of the Search tab's six mood cards, for the dark and the light theme. Each
// colour keeps white 11-point bold labels at a contrast of at least 4.5:1.

#include <array>
#include <utility>

#include "app/domain/theme/argb.h"

namespace corvanta::theme {

struct MoodPalette {
  // Start and end of the diagonal gradient of each card, in card order.
  std::array<std::pair<Argb, Argb>, 6> cards;

  static const MoodPalette& dark();
  static const MoodPalette& light();
};

}  // namespace corvanta::theme
