#pragma once

#include <exception>

namespace corvanta::network {

// An online-only change (a Home layout edit, a playlist change) refused because the device is
// offline; nothing was changed or sent.
class OfflineActionException : public std::exception {
 public:
  const char* what() const noexcept override { return "The change needs a connection"; }
};

}  // namespace corvanta::network
