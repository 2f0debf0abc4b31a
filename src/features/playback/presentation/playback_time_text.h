#pragma once

#include <chrono>
#include <string>

namespace corvanta::playback {

// A position or length on whole seconds as m:ss, or h:mm:ss from an hour. Stands in for the
// library's shared media-duration format until that one is in place.
std::string playbackTimeText(std::chrono::microseconds at);

}  // namespace corvanta::playback
