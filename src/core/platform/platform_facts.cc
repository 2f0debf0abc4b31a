/*
 * Both tasks complete without awaiting anything: one does nothing, the other yields an empty list.
 */
#include "core/platform/platform_facts.h"

namespace corvanta::platform {

async::Task<void> PictureInPicture::setAllowed(bool) { co_return; }

async::Task<std::vector<std::string>> unseenProcessExits() { co_return std::vector<std::string>{}; }

}  // namespace corvanta::platform
