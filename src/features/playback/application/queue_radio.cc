/*
 * Builds the upcoming part of the queue from one source of similar items. startQueueRadio asks the
 * artist's suggestions, then the chat's, then recentOfKind, and moves on only when the answer
 * before was empty. The chosen list is shuffled and handed to upcomingQueueProvider, whose default
 * object passes it to the playback controller.
 */
#include "features/playback/application/queue_radio.h"

#include <algorithm>
#include <random>

#include "core/localization/unicode_text.h"
#include "features/library/application/library_controller.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/application/queue_suggestions.h"

namespace corvanta::playback {
namespace {

using library::MediaItem;

// The container's playback controller, looked up at each use so that a controller rebuilt after a
// reset is the one that gets the items.
class ControllerUpcomingQueue final : public UpcomingQueue {
 public:
  explicit ControllerUpcomingQueue(state::ProviderContainer& container) : container_(container) {}
  async::Task<int> replaceUpcoming(std::vector<MediaItem> items) override {
    co_return container_.controller(playbackControllerProvider).replaceUpcoming(items);
  }

 private:
  state::ProviderContainer& container_;
};

// The subscription `keep` lives in this coroutine's frame, so the library controller stays in use
// until the search has answered.
async::Task<std::vector<MediaItem>> recentOfKind(state::ProviderContainer* container, std::string userId,
                                                 MediaItem item) {
  const auto& provider = library::libraryControllerProvider(userId);
  state::Subscription keep = container->listen(provider, [](const auto&) {});
  library::LibraryController& library = container->controller(provider);
  library::MediaQuery query;
  query.kind = item.kind();
  query.limit = kRadioRecentLimit;
  auto found = co_await library.searchMedia(std::move(query));
  // Taken out after the limit was applied: if the item is among the 50 found, 49 remain.
  std::erase_if(found, [&item](const MediaItem& m) { return m.id() == item.id(); });
  co_return found;
}

}  // namespace

const state::Provider<std::shared_ptr<UpcomingQueue>> upcomingQueueProvider(
    [](state::Ref& ref) -> std::shared_ptr<UpcomingQueue> {
      return std::make_shared<ControllerUpcomingQueue>(ref.container());
    },
    state::Lifetime::keepAlive);

async::Task<int> startQueueRadio(state::ProviderContainer* container, MediaItem item, std::string userId) {
  std::vector<MediaItem> candidates;
  // Trimmed as QueueSuggestions::build does it, so that both form the same key and share one
  // answer.
  const std::string artist(localization::trimWhiteSpace(item.artist()));
  if (!artist.empty()) {
    const auto* provider = &artistSuggestionsProvider({userId, artist, item.kind(), item.id()});
    candidates = co_await state::futureOf(container, provider);
  }
  // Reached for a blank artist or an empty answer. A search that fails raises here instead of
  // falling through to the next source.
  if (candidates.empty()) {
    const auto* provider = &chatSuggestionsProvider({userId, item.chatId(), item.kind(), item.id()});
    candidates = co_await state::futureOf(container, provider);
  }
  if (candidates.empty()) candidates = co_await recentOfKind(container, userId, item);
  if (candidates.empty()) co_return 0;

  // Seeded anew at each call, so the same candidates can come in another order next time.
  std::random_device seed;
  std::mt19937 random(seed());
  std::shuffle(candidates.begin(), candidates.end(), random);
  auto queue = container->read(upcomingQueueProvider);
  co_return co_await queue->replaceUpcoming(std::move(candidates));
}

}  // namespace corvanta::playback
