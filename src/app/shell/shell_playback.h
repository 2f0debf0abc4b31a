#pragma once

// The shell's side of every play: the play callbacks handed to screens, the player route's opening,
// the paging of long play lists per media kind, and the watchers that count plays and warn about
// video on a metered link. One per shell; its work runs on its own scope and ends with it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/playback/application/play_callbacks.h"
#include "app/shell/shell_playback_ports.h"
#include "core/async/task_scope.h"
#include "features/playback/domain/play_counter.h"

namespace corvanta::shell {

using playback::PlayCallbacks;
using playback::QueuePageLoader;
using playback::ShelfPlayOptions;

// Where a paged play list can be continued; it belongs to one queue revision.
struct ActiveQueuePaging {
  QueuePageLoader loadMore;
  int pageSize = 50;
  std::int64_t offset = 0;
  std::int64_t revision = 0;
  bool windowed = false;
  bool hasMore = true;
  bool loading = false;
  int failures = 0;
};

// The id of the playing video: the current item's while playback plays a video, else none.
std::optional<std::string> playingVideoId(const playback::PlaybackState& state);
// The once-per-shell notice of video on a metered link is due.
bool warnsAboutMeteredVideo(const std::optional<std::string>& previous, const std::optional<std::string>& next,
                            bool alreadyWarned, bool linkMetered);
// Queue length − queue index − 1.
int remainingInQueue(const playback::PlaybackState& state);

class ShellPlayback {
 public:
  static constexpr const char* kVideoWarnedKey = "video_mobile_data_warned_v1";
  static constexpr int kMaxRetries = 5;

  ShellPlayback(ShellPlaybackPort& playback, ShellLibraryPort& library, ShellPlaybackScreen& screen,
                PlayHistorySinks history, MeteredLinkPort metered);
  ~ShellPlayback();
  ShellPlayback(const ShellPlayback&) = delete;
  ShellPlayback& operator=(const ShellPlayback&) = delete;

  // The callbacks for screens, bound to this object.
  PlayCallbacks callbacks();

  // ---- the player route ----
  async::Task<void> openPlayer(bool withQueue = false);
  async::Task<void> showPlayerAfterPlay(library::MediaItem item, bool always = false);
  async::Task<void> pushPlayer(bool withQueue = false);
  bool playerRouteOpen() const { return playerRouteOpen_; }
  void seekBy(std::chrono::microseconds delta);

  // ---- play callbacks ----
  async::Task<void> playShelfQueue(library::MediaItem item, std::vector<library::MediaItem> items,
                                   ShelfPlayOptions options = {});
  async::Task<void> playSearchResults(library::MediaItem item, std::vector<library::MediaItem> results);
  async::Task<void> playDownloadedQueue(library::MediaItem item, std::vector<library::MediaItem> list);
  async::Task<void> playQueue(library::MediaItem item, std::vector<library::MediaItem> list);
  async::Task<void> playChat(telegram_sources::TelegramChatSummary chat);
  async::Task<void> playFolder(std::vector<std::int64_t> chatIds, library::MediaKind kind,
                               std::optional<telegram_sources::TelegramChatSummary> chat = std::nullopt);
  async::Task<void> playPlaylist(playlists::Playlist playlist);
  async::Task<void> shufflePlayLibrary(library::MediaKind kind);
  async::Task<void> shufflePlayChannels();
  void reportSkippedDuplicates();
  void reportPartialQueue(std::size_t asked);
  // Runs a command on the shell's scope; its failure is ignored.
  void runDetachedTask(async::Task<void> task) { runDetached(std::move(task)); }

  // ---- queue paging ----
  // The record of the playing queue's kind while its revision is the queue's; else null.
  ActiveQueuePaging* activeQueuePaging();
  void armQueuePaging(std::optional<ActiveQueuePaging> record);
  // The number of entries of the page fetched and appended; 0 when nothing was appended.
  async::Task<int> loadMoreActiveQueue();
  // Installed once at start-up: loads the next page as the queue runs low.
  void watchQueuePaging();
  const std::map<library::MediaKind, std::shared_ptr<ActiveQueuePaging>>& queuePagings() const { return pagings_; }

  // ---- play recording and metered-video notices ----
  // Installed once at start-up.
  void watchPlaybackHistory();
  async::Task<void> recordRecentPlay(library::MediaItem item);
  async::Task<void> warnVideoOnMobileData();
  // The playing-video listener of start-up decides the notice with these.
  bool meteredVideoWarned() const { return meteredVideoWarned_; }
  void onPlayingVideoChanged(const std::optional<std::string>& previous, const std::optional<std::string>& next);

 private:
  struct Shuffle;
  async::Task<void> onShellScope(async::Task<void> task);
  std::shared_ptr<ActiveQueuePaging> activeRecord() const;
  void notifyActivePaging();
  async::Task<void> retryAfter(std::shared_ptr<ActiveQueuePaging> record, std::chrono::seconds wait);
  bool isOffline() const;
  bool libraryUnavailable() const;
  void runDetached(async::Task<void> task);
  void runIgnoringFailure(async::Task<int> task);
  async::Task<std::int64_t> startPlay(library::MediaItem item, std::vector<library::MediaItem> items,
                                      playback::PlayOptions options);
  bool current(std::int64_t revision) const;
  async::Task<std::optional<std::int64_t>> startPlayTelling(library::MediaItem item,
                                                            std::vector<library::MediaItem> items,
                                                            playback::PlayOptions options);
  async::Task<void> tellingFailure(async::Task<void> task);
  async::Task<void> playListed(library::MediaItem item, std::vector<library::MediaItem> list,
                               playback::PlayOptions options);
  async::Task<std::vector<library::MediaItem>> waitForPreparedQueue(std::vector<std::int64_t> chatIds,
                                                                    library::MediaKind kind,
                                                                    std::optional<std::int64_t> minimumDuration);
  async::Task<void> playFolderNow(std::vector<std::int64_t> chatIds, library::MediaKind kind,
                                  std::optional<telegram_sources::TelegramChatSummary> chat);
  async::Task<void> shuffleLibraryNow(library::MediaKind kind);
  async::Task<void> shuffleChannelsNow();
  static async::Task<std::vector<library::MediaItem>> libraryPage(ShellLibraryPort* library, library::MediaKind kind,
                                                                  std::int64_t seed, std::int64_t offset);
  static async::Task<std::vector<library::MediaItem>> radioPage(ShellLibraryPort* library,
                                                                std::shared_ptr<Shuffle> shuffle);
  async::Task<int> loadMore(std::shared_ptr<ActiveQueuePaging> record);
  void scheduleRetry(std::shared_ptr<ActiveQueuePaging> record);
  void onStateChanged();
  void onQueueRevision(std::int64_t previous, std::int64_t next);
  async::Task<void> undoReplacement(std::int64_t revision, std::optional<ActiveQueuePaging> old);
  void observePlay();

  ShellPlaybackPort& playback_;
  ShellLibraryPort& library_;
  ShellPlaybackScreen& screen_;
  PlayHistorySinks history_;
  MeteredLinkPort metered_;

  bool playerRouteOpen_ = false;
  bool duplicatesReported_ = false;
  bool meteredVideoWarned_ = false;
  std::map<library::MediaKind, std::shared_ptr<ActiveQueuePaging>> pagings_;
  bool pagingWatched_ = false;
  bool historyWatched_ = false;
  std::optional<int> lastRemaining_;
  std::int64_t lastRevision_ = 0;
  std::optional<std::string> lastCurrentId_;
  bool hadActivePaging_ = false;
  playback::PlayCounter playCounter_;
  std::function<void()> unlisten_;
  async::TaskScope scope_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::shell
