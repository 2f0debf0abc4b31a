#pragma once

// The one place where the account's Home layout is loaded and changed. The stored layout shows at
// once and is refreshed from the service in the background; every edit is shown at once, sent as
// the whole layout, retried once on a version conflict and undone when the service refuses it.
// Edits need a connection. Reloads and edits run one after another; a background refresh that an
// edit or reload overtook neither shows nor stores its result.
//
//   auto& layout = container.controller(homeLayoutControllerProvider);
//   co_await layout.setEnabled("favorites", true);   // EnabledShelfLimitException at the limit

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/refresh/cache_first.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/home/domain/home_layout.h"

namespace corvanta::library {
class DiscoveryChatsSaver;
}

namespace corvanta::home {

class HomeLayoutController : public state::Controller<state::AsyncValue<HomeLayout>> {
 public:
  // Maps the shelves before an edit to the shelves after it; may throw to refuse the edit.
  using Transform = std::function<std::vector<HomeShelf>(const std::vector<HomeShelf>&)>;

  explicit HomeLayoutController(state::Ref& ref);
  ~HomeLayoutController() override;

  // Reads the layout from the service again and stores it; a failure leaves the value as it was.
  async::Task<void> reload();
  // Moves the shelf now at `oldIndex` to `newIndex` (clamped); an index outside the list does nothing.
  async::Task<void> reorder(std::int64_t oldIndex, std::int64_t newIndex);
  // One place up or down; nothing at the ends or for an unknown key.
  async::Task<void> move(std::string key, bool up);
  // Switching on at the limit fails at once with EnabledShelfLimitException.
  async::Task<void> setEnabled(std::string key, bool enabled);
  // UnknownShelfException when no shelf has the key.
  async::Task<void> addPlaylistToShelf(std::string playlistId, std::string key);
  async::Task<void> setPlaylistShelfIds(std::vector<std::string> playlistIds, std::string key);
  // Saves the layout as it is with these discovery chats.
  async::Task<void> setDiscoveryChatIds(std::vector<std::int64_t> chatIds);

  // Raised whenever a reload or edit starts and when an edit succeeds.
  std::uint64_t generation() const;

 private:
  struct Shared;
  friend class HomeLayoutDiscoverySaver;

  void publish(HomeLayout layout);
  const HomeLayout* current() const { return state().valueOrNull(); }
  async::Task<void> save(Transform transform, std::optional<std::vector<std::int64_t>> discoveryChatIds = std::nullopt);

  static async::Task<HomeLayout> build(std::shared_ptr<Shared> shared, async::TaskScope* background);
  // The service's body when it differs from `stored`, else "not modified".
  static async::Task<refresh::Fetched<std::string>> fetchChanged(std::shared_ptr<Shared> shared,
                                                                 std::optional<std::string> stored);
  static async::Task<void> reloadInOrder(std::shared_ptr<Shared> shared);
  static async::Task<void> saveInOrder(std::shared_ptr<Shared> shared, Transform transform,
                                       std::optional<std::vector<std::int64_t>> discoveryChatIds);
  static async::Task<void> saveWhenBuilt(std::shared_ptr<Shared> shared, std::vector<std::int64_t> chatIds);

  std::shared_ptr<Shared> shared_;
  async::TaskScope tasks_;  // the build and its background refresh
};

// One for the process; kept alive, never retried automatically, dropped when the account changes.
extern const state::ControllerProvider<HomeLayoutController> homeLayoutControllerProvider;

// The library's discovery chats, saved through the layout controller of `container` once its layout
// has loaded.
std::shared_ptr<library::DiscoveryChatsSaver> homeLayoutDiscoverySaver(state::ProviderContainer* container);

}  // namespace corvanta::home
