#pragma once

// The sentence the mini player and the full player show for the failure in PlaybackState.

#include <optional>
#include <string>

#include "core/time/date_time.h"
#include "features/playback/domain/playback_state.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::playback {

// `now` is the current time, for how long a throttled item still waits.
std::string playbackFailureMessage(const l10n::AppLocalizations& texts, const std::optional<PlaybackFailure>& failure,
                                   time::Instant now);

}  // namespace corvanta::playback
