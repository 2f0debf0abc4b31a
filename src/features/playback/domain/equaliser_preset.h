#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanta::playback {

// Fixed equaliser presets; the name is what the preference stores.
enum class EqualiserPreset { off, bass, voice, treble };

std::string_view equaliserPresetName(EqualiserPreset preset);
// The superequalizer filter of the preset for libmpv; empty for `off`.
std::string_view equaliserFilterText(EqualiserPreset preset);
// The preset of exactly that name; `off` for none or any other text.
EqualiserPreset parseEqualiserPreset(std::optional<std::string_view> text);

// The loudness normalisation filter for libmpv.
inline constexpr std::string_view kLoudnessNormalizationFilter = "dynaudnorm=g=15:m=5";

// The value of libmpv's "af" property: the preset's filter, then loudness normalisation, joined
// with ","; empty (which clears the filters) when neither applies.
std::string audioFilterChain(EqualiserPreset preset, bool loudnessNormalization);

}  // namespace corvanta::playback
