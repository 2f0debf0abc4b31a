#include "features/playback/presentation/playback_time_text.h"

#include <algorithm>
#include <cstdio>

namespace corvanta::playback {

std::string playbackTimeText(std::chrono::microseconds at) {
  const long long s = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(at).count());
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

}  // namespace corvanta::playback
