#pragma once

// The tint taken from a cover: a representative container colour for the theme's brightness,
// with its saturation held at or below 0.42 so backgrounds never shout.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/domain/theme/argb.h"

namespace corvanta::artwork {

constexpr double kTintMaxSaturation = 0.42;

// Saturation above 0.42 becomes 0.42; hue and lightness stay.
theme::Argb clampTintSaturation(theme::Argb color);

// The container colour of a picture's pixels (RGB triples, alpha ignored) for a brightness: the
// mean colour, moved to the container lightness of the brightness, then clamped. Nothing for no pixels.
std::optional<theme::Argb> tintFromPixels(const std::vector<std::uint8_t>& rgb, bool dark);

}  // namespace corvanta::artwork
