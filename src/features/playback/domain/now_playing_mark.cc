/*
 * Derives a row's mark from one reading and compares two readings to find the rows to refresh.
 * Only the two current ids are tested, so the cost does not depend on the list's length.
 */
#include "features/playback/domain/now_playing_mark.h"

namespace corvanta::playback {

NowPlayingMark NowPlayingReading::markFor(const std::string& mediaId) const {
  if (!currentId || *currentId != mediaId) return NowPlayingMark::none;
  return playing ? NowPlayingMark::playing : NowPlayingMark::paused;
}

std::vector<std::string> nowPlayingChangedIds(const NowPlayingReading& before, const NowPlayingReading& after) {
  std::vector<std::string> ids;
  for (const auto* reading : {&before, &after}) {
    if (!reading->currentId) continue;
    const std::string& id = *reading->currentId;
    // Keeps an id that is current in both readings from being listed twice: A playing to A paused
    // gives A once, while A to B gives A, then B.
    if (!ids.empty() && ids.front() == id) continue;
    if (before.markFor(id) != after.markFor(id)) ids.push_back(id);
  }
  return ids;
}

}  // namespace corvanta::playback
