#pragma once

// What a list row shows for "is this the item playing": nothing, the marker with still bars, or
// the marker with moving bars. One reading of the playback state answers it for every media id;
// a new reading changes it for at most two ids (the old and the new current item).

#include <optional>
#include <string>
#include <vector>

namespace corvanta::playback {

enum class NowPlayingMark { none, paused, playing };

struct NowPlayingReading {
  std::optional<std::string> currentId;
  bool playing = false;
  bool operator==(const NowPlayingReading&) const = default;

  NowPlayingMark markFor(const std::string& mediaId) const;
};

// The ids whose mark differs between two readings (none, one or two).
std::vector<std::string> nowPlayingChangedIds(const NowPlayingReading& before, const NowPlayingReading& after);

}  // namespace corvanta::playback
