/*
 * Builds the failure sentence for a widget by handing its localizations and the async clock's
 * current time, cut to microseconds, to the domain overload of the same name.
 */
#include "features/playback/presentation/playback_failure_text.h"

#include <chrono>

#include "app/widgets/localizations.h"
#include "core/async/clock.h"
#include "features/playback/domain/playback_failure_message.h"

namespace corvanta::playback {

std::string playbackFailureMessage(const Gtk::Widget& context, const std::optional<PlaybackFailure>& failure) {
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now());
  return playbackFailureMessage(widgets::localizationsFor(context), failure, time::Instant(now.time_since_epoch()));
}

}  // namespace corvanta::playback
