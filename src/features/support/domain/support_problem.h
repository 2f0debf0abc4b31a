#pragma once

// What a support conversation opened from a failing screen is about; the screen name goes into the
// diagnostics sent with it.

#include <string_view>

namespace corvanta::support {

enum class SupportProblem { playback, sync };

// "player" for playback, "library" for sync.
constexpr std::string_view supportProblemScreenName(SupportProblem problem) {
  return problem == SupportProblem::playback ? "player" : "library";
}

}  // namespace corvanta::support
