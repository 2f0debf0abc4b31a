#pragma once

#include <optional>
#include <string_view>

namespace corvanta::playback {

enum class EqualiserPreset { off, bass, voice, treble };

// "off", "bass", "voice", "treble".
std::string_view equaliserPresetName(EqualiserPreset preset);
// Nothing, or a text that names no preset, gives `off`.
EqualiserPreset parseEqualiserPreset(std::optional<std::string_view> name);

}  // namespace corvanta::playback
