#pragma once

// Three per-account holders that keep Home current without polling:
// - HomeActivity: whether the Home tab is what the user sees now (the shell sets it);
// - HomeRadarController (the channel radar): while Home is visible and someone watches it, listens
//   to the service's media update stream; chats with new media refresh the library's first page and
//   the channel shelves. After the stream ends it reconnects 60 s later;
// - OfflineReadyController: the account's media ready to play offline, again after every change of
//   one of its cached files other than a download's progress.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"
#include "features/offline_media/data/offline_media_cache.h"

namespace corvanta::home {

class HomeActivity : public state::Controller<bool> {
 public:
  HomeActivity() : Controller(false) {}
  // Tells watchers only when the value changes.
  void setVisible(bool visible) {
    if (visible != state()) setState(visible);
  }
  bool visible() const { return state(); }
};

// Kept alive for the process.
extern const state::Family<state::ControllerProvider<HomeActivity>, std::string> homeActivityProvider;

struct HomeRadarState {
  // "paused" while Home is not visible, "disconnected" after the stream ended, else the service's.
  std::string state;
  // When this run of the radar last heard of chats with new media (UTC).
  std::optional<time::DateTime> updatedAt;
  bool operator==(const HomeRadarState&) const = default;
};

class HomeRadarController : public state::Controller<state::AsyncValue<HomeRadarState>> {
 public:
  static constexpr std::chrono::seconds kReconnectDelay{60};

  HomeRadarController(state::Ref& ref, std::string accountId, bool visible);
  ~HomeRadarController() override;

 private:
  static async::Task<void> listen(HomeRadarController* self);
  static async::Task<void> followStream(HomeRadarController* self);
  void emit(std::string radarState);

  state::Ref& ref_;
  std::string accountId_;
  std::optional<time::DateTime> updatedAt_;
  async::TaskScope scope_;
};

// Rebuilt on every change of the account's Home visibility; disposed when unwatched.
extern const state::Family<state::ControllerProvider<HomeRadarController>, std::string> homeRadarControllerProvider;

// The list of one emission; each one replaces the one before (a new list always tells watchers).
struct OfflineReadyMedia {
  std::vector<library::MediaItem> items;
};

class OfflineReadyController : public state::Controller<state::AsyncValue<OfflineReadyMedia>> {
 public:
  OfflineReadyController(std::shared_ptr<offline_media::OfflineMediaCache> cache, std::string accountId);

 private:
  void reload();
  static async::Task<void> load(OfflineReadyController* self, std::uint64_t ticket);

  std::shared_ptr<offline_media::OfflineMediaCache> cache_;
  std::string accountId_;
  std::uint64_t latest_ = 0;
  async::TaskScope scope_;
  offline_media::OfflineMediaEventSubscription events_;
};

// Disposed when unwatched.
extern const state::Family<state::ControllerProvider<OfflineReadyController>, std::string>
    offlineReadyControllerProvider;

}  // namespace corvanta::home
