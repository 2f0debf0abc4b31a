#pragma once

#include <optional>
#include <string>

#include "features/playback/domain/playback_state.h"

namespace Gtk {
class Widget;
}

namespace corvanta::playback {

// The sentence for the published failure (none reads as the general playback error), in the
// widget's language, for the current time.
std::string playbackFailureMessage(const Gtk::Widget& context, const std::optional<PlaybackFailure>& failure);

}  // namespace corvanta::playback
