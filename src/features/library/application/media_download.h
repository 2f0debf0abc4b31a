#pragma once

// Downloading one media item for offline use from its actions, and keeping a downloaded one.

#include <functional>
#include <string>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"

namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::library {

enum class MediaDownloadOutcome { done, waitingForWifi, failed };

// Fetches the item's content into the offline cache (waiting for the transfer), then stores the
// item for the user and keeps it. An id the content address refuses fails before any request.
async::Task<MediaDownloadOutcome> downloadMediaItem(state::ProviderContainer& container,
                                                    std::function<async::Task<std::string>()> accessToken,
                                                    MediaItem item, std::string userId);

// Keeps a downloaded item out of eviction; false when the store failed.
async::Task<bool> keepMediaForOffline(state::ProviderContainer& container, std::string userId, std::string mediaId);

}  // namespace corvanta::library
