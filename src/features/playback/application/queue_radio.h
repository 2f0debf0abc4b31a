#pragma once

// The queue radio: fills everything after the current item with similar items, taken from the first
// of these that is not empty: more by the item's artist, more from its chat, the library's newest 50
// items of its kind. The list is shuffled before it replaces the upcoming items.
//
//   int placed = co_await startQueueRadio(&container, item, userId);

#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/library/domain/media_item.h"

namespace corvanta::playback {

inline constexpr std::int64_t kRadioRecentLimit = 50;

// What the radio asks of the playback controller: keep the current item, put `items` (without it)
// after it, and answer how many follow it now (0 when nothing changed). Raises
// MixedPlaybackQueueException for items of another kind.
class UpcomingQueue {
 public:
  virtual ~UpcomingQueue() = default;
  virtual async::Task<int> replaceUpcoming(std::vector<library::MediaItem> items) = 0;
};

// The playback controller's replaceUpcoming; tests put a recorder in its place.
extern const state::Provider<std::shared_ptr<UpcomingQueue>> upcomingQueueProvider;

// The number of items placed after the current one; 0 when every candidate list was empty. A failed
// search and the controller's errors reach the caller.
async::Task<int> startQueueRadio(state::ProviderContainer* container, library::MediaItem item, std::string userId);

}  // namespace corvanta::playback
