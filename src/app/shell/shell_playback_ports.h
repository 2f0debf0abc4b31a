#pragma once

// What the shell's play callbacks, queue paging and play recording use of their neighbours, each
// behind a small interface: the playback controller, the library and the services around it, and
// the shell's own screen (snack bars, the player route). The shell wires the real ones
// (shell_playback_wiring.cc); tests put fakes behind them.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/telemetry/telemetry_service.h"
#include "features/library/application/library_search_index.h"
#include "features/library/domain/media_item.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/domain/playback_state.h"
#include "features/telegram_sources/domain/sync_summary.h"
#include "features/telegram_sources/domain/telegram_indexed_media.h"

namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::playlists {
class Playlist;
}

namespace corvanta::shell {

// The playback controller, as far as the callbacks command it.
class ShellPlaybackPort {
 public:
  virtual ~ShellPlaybackPort() = default;
  virtual const playback::PlaybackState& state() const = 0;
  virtual std::int64_t queueRevision() const = 0;
  // Lazy: the revision moves when the task starts.
  virtual async::Task<void> play(library::MediaItem item, std::vector<library::MediaItem> items,
                                 playback::PlayOptions options) = 0;
  // Entries the last play dropped as copies.
  virtual int skippedDuplicateCount() const = 0;
  virtual async::Task<std::optional<int>> appendToQueue(std::vector<library::MediaItem> items,
                                                        std::int64_t expectedRevision) = 0;
  virtual void trimQueueHistory() = 0;
  virtual bool canUndoQueue(std::int64_t revision) const = 0;
  virtual async::Task<bool> undoQueue(std::int64_t revision) = 0;
  virtual async::Task<void> seek(std::chrono::microseconds position) = 0;
  virtual async::Task<void> toggle() = 0;
  // `changed` after every published state, until the returned function is called.
  virtual std::function<void()> listen(std::function<void()> changed) = 0;
};

// The library and the services the callbacks load lists from.
class ShellLibraryPort {
 public:
  virtual ~ShellLibraryPort() = default;
  // Whether the library's connection is unavailable; none while the library has no state.
  virtual std::optional<bool> connectionUnavailable() const = 0;
  // The network status says offline.
  virtual bool networkOffline() const = 0;
  // The user's minimum track duration in seconds, none when the filter is off.
  virtual async::Task<std::optional<std::int64_t>> minimumDuration() = 0;
  virtual async::Task<std::vector<library::MediaItem>> searchMedia(library::MediaQuery query) = 0;
  virtual async::Task<void> prepareFolderMedia(std::vector<std::int64_t> chatIds) = 0;
  virtual async::Task<std::vector<library::MediaItem>> loadQueue(std::vector<std::int64_t> chatIds,
                                                                 library::MediaKind kind,
                                                                 std::optional<std::int64_t> minimumDuration) = 0;
  virtual async::Task<std::vector<library::MediaItem>> loadQueuePage(std::vector<std::int64_t> chatIds,
                                                                     library::MediaKind kind,
                                                                     std::optional<std::int64_t> minimumDuration,
                                                                     std::int64_t offset) = 0;
  virtual async::Task<void> refresh() = 0;
  virtual async::Task<void> recordPlay(std::string mediaId) = 0;
  // A page of the channel radio, with the signed-in user's token.
  virtual async::Task<telegram_sources::ChannelRadioPage> channelRadioPage(std::optional<std::string> cursor,
                                                                           std::int64_t limit, std::int64_t seed) = 0;
  // The playable items of the playlist of that kind, in playlist order.
  virtual async::Task<std::vector<library::MediaItem>> playlistQueue(const playlists::Playlist& playlist,
                                                                     library::MediaKind kind) = 0;
};

// Where counted plays go besides the service: the weekly listening count and the local recent
// plays. `recordRecent`, `markPending` and `markSynced` are the recent plays store's; the shell
// wires what the store offers.
struct PlayHistorySinks {
  std::function<async::Task<void>()> recordWeekly;
  std::function<async::Task<void>(library::MediaItem item)> recordRecent;
  std::function<async::Task<void>(std::string mediaId)> markPending;
  std::function<async::Task<void>(std::string mediaId)> markSynced;
  std::function<void()> invalidateRecentPlays;
};

// The metered-link checks and the one-time explanation's mark.
struct MeteredLinkPort {
  std::function<async::Task<bool>()> isMeteredNow;        // asks the link once
  std::function<std::optional<bool>()> latestMetered;     // the last report; none before one
  std::function<std::optional<bool>()> readWarned;        // "video_mobile_data_warned_v1"
  std::function<void()> storeWarned;
};

// The shell's screen, as the callbacks touch it.
class ShellPlaybackScreen {
 public:
  virtual ~ShellPlaybackScreen() = default;
  virtual bool mounted() const = 0;
  virtual bool wideLayout() const = 0;
  virtual const l10n::AppLocalizations& texts() const = 0;
  // libraryErrorMessage of the failure.
  virtual std::string errorMessage(std::exception_ptr error) const = 0;
  // playlistErrorMessage of the failure.
  virtual std::string playlistErrorMessage(std::exception_ptr error) const = 0;
  // A plain text snack bar of the default duration.
  virtual void showSnackBar(const std::string& text) = 0;
  // The preparing notice: a progress circle before the text, for 120 s.
  virtual void showPreparingQueue(const std::string& text) = 0;
  virtual void hideCurrentSnackBar() = 0;
  // The undo snack bar, replacing the current one, not persistent.
  virtual void showUndoSnackBar(const std::string& text, std::function<void()> undo) = 0;
  // Pushes the player page; completes when it has closed.
  virtual async::Task<void> pushPlayerRoute(bool withQueue) = 0;
  virtual async::Task<void> openChatMedia(telegram_sources::TelegramChatSummary chat, bool isOffline) = 0;
  virtual void track(const std::string& name, const telemetry::Properties& properties) = 0;
  // An active paging record appeared or went (the queue column's load-more follows it).
  virtual void activePagingChanged() = 0;
  // The search keyboard watch, installed with the playback watchers.
  virtual void watchSearchKeyboard() = 0;
};

}  // namespace corvanta::shell
