#pragma once

// Platform facts that other desktops have and this one does not.

#include <string>
#include <vector>

#include "core/async/task.h"

namespace corvanta::platform {

// Picture in picture: never active here; allowing it has no effect.
class PictureInPicture {
 public:
  static bool active() { return false; }
  static async::Task<void> setAllowed(bool allowed);
};

// Abnormal exits of earlier runs not reported yet; this platform keeps no record of them.
async::Task<std::vector<std::string>> unseenProcessExits();

}  // namespace corvanta::platform
