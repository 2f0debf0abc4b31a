/*
 * Both coroutines complete without awaiting anything: the flag is ignored, the list empty.
 */
#include "app/startup/platform_facts.h"

namespace corvanta::app {

async::Task<void> PictureInPicture::setAllowed(bool) { co_return; }

async::Task<std::vector<std::string>> unseenProcessExits() { co_return std::vector<std::string>{}; }

}  // namespace corvanta::app
