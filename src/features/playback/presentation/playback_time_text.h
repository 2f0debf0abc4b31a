#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace corvanta::playback {

// A position or length in the library's duration form ("4:07", "1:02:05"), on whole seconds, in
// the locale's digits.
std::string playbackTimeText(std::chrono::microseconds at, std::string_view locale);

}  // namespace corvanta::playback
