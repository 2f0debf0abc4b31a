/*
 * Turns a playback position into the library's duration text, dropping the part of a second: 247.9
 * s reads as 4:07.
 */
#include "features/playback/presentation/playback_time_text.h"

#include "features/library/application/library_formatters.h"

namespace corvanta::playback {

std::string playbackTimeText(std::chrono::microseconds at, std::string_view locale) {
  return library::formatMediaDuration(std::chrono::duration_cast<std::chrono::seconds>(at).count(), locale);
}

}  // namespace corvanta::playback
