/*
 * Picks the localised sentence for a playback failure by its kind, filling in the waiting minutes
 * or the item's title where the sentence takes one.
 */
#include "features/playback/domain/playback_failure_message.h"

#include "l10n/app_localizations.h"

namespace corvanta::playback {

std::string playbackFailureMessage(const l10n::AppLocalizations& texts, const std::optional<PlaybackFailure>& failure,
                                   time::Instant now) {
  // Without failure details the general error text is used, the same as for `offline`.
  if (!failure) return texts.playbackError();
  switch (failure->kind()) {
    case PlaybackFailureKind::offline:
      return texts.playbackError();
    case PlaybackFailureKind::throttled:
      // 0 in the last second is a real answer; only a missing resume time reads as one minute.
      return texts.playbackThrottled(failure->minutesLeft(now).value_or(1));
    case PlaybackFailureKind::gone:
      return texts.playbackGone();
    case PlaybackFailureKind::unauthorized:
      return texts.sessionEndedError();
    case PlaybackFailureKind::audioFocus:
      return texts.playbackAudioFocusDenied();
    case PlaybackFailureKind::skipped:
      // The failure may carry no item, in which case the title is passed as an empty string.
      return texts.playbackSkipped(failure->item() ? failure->item()->title() : std::string());
    case PlaybackFailureKind::unavailable:
      return texts.playbackFailed();
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new kind is not handled.
  return texts.playbackFailed();
}

}  // namespace corvanta::playback
