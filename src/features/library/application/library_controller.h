#pragma once

// The media library of one signed-in user: loads it from the offline store and the service,
// refreshes it, follows the service's scans, answers the screens' queries (on the device when the
// service cannot be reached) and carries out the user's changes. Publishes an asynchronous
// LibraryState: loading, then a state (never replaced by a failure afterwards), or the failure of a
// first load with nothing stored.
//
//   auto& library = container.controller(libraryControllerProvider(userId));
//   auto page = co_await library.searchMedia(query);
//
// Commands and queries run in their callers' tasks; when the controller goes meanwhile (its user
// signed out, nobody watches it) their results are dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/library/application/library_ports.h"
#include "features/library/application/library_search_index.h"
#include "features/library/domain/library_state.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "features/telegram_sources/data/telegram_sources_repository.h"

namespace corvanta::async {
class Timer;
}

namespace corvanta::library {

// The chats, folders and selected sources behind the channel selection screen.
struct ChannelSelection {
  std::vector<telegram_sources::TelegramChat> chats;
  std::vector<telegram_sources::TelegramSourceGroup> groups;
  std::vector<telegram_sources::TelegramChat> sources;
};

// The month recap with its tracks as media items, in order.
struct MonthRecapWithMedia {
  telegram_sources::MonthRecap recap;
  std::vector<MediaItem> tracks;
};

// Passed as a queue's minimum duration: use the user's minimum-duration preference.
inline constexpr std::int64_t kUserMinimumDuration = -1;

class LibraryController : public state::Controller<state::AsyncValue<LibraryState>> {
 public:
  // The scan polling schedule: 2, 4, 8, 16 and 32 s, then 20 times 30 s.
  static const std::vector<std::chrono::milliseconds>& postSyncDelays();
  static constexpr std::int64_t kFirstPageSize = 100;
  static constexpr std::int64_t kChatsPageSize = 50;

  LibraryController(state::Ref& ref, std::string userId);
  ~LibraryController() override;

  const std::string& userId() const { return userId_; }
  // The published library, or null while loading or after a failed first load.
  const LibraryState* published() const { return state().valueOrNull(); }

  // ---- loading and scans ----
  // Reloads from the service, asking it to scan first when `sync`.
  async::Task<void> refresh(bool sync = true);
  // Asks the service to scan (these chats only, when given and not empty), reloads and polls.
  async::Task<void> retrySync(std::optional<std::vector<std::int64_t>> chatIds = std::nullopt,
                              bool propagateFailure = false);
  // Fetches the first media page again and applies it with the published summaries.
  async::Task<void> refreshIndexedMedia();

  // ---- queries ----
  async::Task<std::vector<MediaItem>> searchMedia(MediaQuery query);
  async::Task<std::vector<MediaItem>> searchShelf(telegram_sources::ShelfQuery shelf, std::int64_t limit,
                                                  std::int64_t offset = 0);
  // `minimumDuration`: seconds, none, or kUserMinimumDuration.
  async::Task<std::vector<MediaItem>> loadQueue(std::vector<std::int64_t> chatIds, MediaKind kind,
                                                std::optional<std::int64_t> minimumDuration);
  async::Task<std::vector<MediaItem>> loadQueuePage(std::vector<std::int64_t> chatIds, MediaKind kind,
                                                    std::optional<std::int64_t> minimumDuration, std::int64_t offset);
  // Raises ChatStillIndexingException when the chat has no media yet and was never scanned.
  async::Task<std::vector<MediaItem>> loadChatMediaPage(std::int64_t chatId, MediaKind kind, std::int64_t limit,
                                                        std::int64_t offset = 0,
                                                        std::optional<std::string> query = std::nullopt,
                                                        MediaSort sort = MediaSort::newest);
  async::Task<std::vector<MediaItem>> loadFavorites(MediaKind kind, std::int64_t limit = 100, std::int64_t offset = 0,
                                                    std::optional<std::string> query = std::nullopt);
  async::Task<std::vector<telegram_sources::ArtistEntry>> listArtists(std::int64_t limit, std::int64_t offset = 0,
                                                                      std::optional<std::string> query = std::nullopt);
  async::Task<std::vector<MediaItem>> listRecentPlays();
  async::Task<std::vector<MediaItem>> searchTelegram(std::string query);
  async::Task<std::vector<MediaItem>> loadCopies(MediaItem item);
  async::Task<MonthRecapWithMedia> loadMonthRecap(std::optional<std::string> month = std::nullopt);
  async::Task<telegram_sources::ChatIndexStatus> readChatIndex(std::int64_t chatId);
  async::Task<std::vector<telegram_sources::TelegramChat>> listChats();
  // Appends the next page of chats to the published state; a failure only sets
  // `didFailLoadingMoreChats`.
  async::Task<void> loadMoreChats();
  async::Task<ChannelSelection> loadChannelSelection();

  // ---- changes ----
  // Shown at once, undone when the service refuses (the failure is raised after the undo).
  async::Task<void> toggleFavorite(MediaItem item);
  async::Task<void> setMediaHidden(MediaItem item, bool hidden);
  async::Task<void> setMediaDetails(MediaItem item, std::optional<std::string> artist,
                                    std::optional<std::string> title);
  async::Task<void> setChatHiddenFromHome(std::int64_t chatId, bool hidden);
  // Raises ShelfLimitException with 20 custom groups already there.
  async::Task<telegram_sources::TelegramSourceGroup> createSourceGroup(
      std::vector<std::int64_t> chatIds, std::string name,
      telegram_sources::ShelfContent content = telegram_sources::ShelfContent::chats,
      std::optional<telegram_sources::ShelfQuery> filters = std::nullopt, bool prepare = true);
  async::Task<telegram_sources::TelegramSourceGroup> updateSourceGroup(std::vector<std::int64_t> chatIds,
                                                                       std::string groupId, std::string name);
  // Raises FolderChatLimitException when a 21st chat would be included.
  async::Task<void> setSourceGroupChatIncluded(std::int64_t chatId, std::string groupId, bool included);
  async::Task<void> setSourceGroupSync(bool enabled, std::string groupId);
  async::Task<void> syncTelegramFolders();
  async::Task<void> setChannelSelection(std::vector<std::int64_t> chatIds);
  async::Task<void> prepareFolderMedia(std::vector<std::int64_t> chatIds);
  async::Task<void> indexOlderChatMedia(std::int64_t chatId, bool wholeChat);
  async::Task<void> recordPlay(std::string mediaId);
  async::Task<void> setDiscoveryChatIds(std::vector<std::int64_t> chatIds);
  void setShowArchived(bool show);

 private:
  using Repository = telegram_sources::TelegramSourcesRepository;
  template <typename T>
  using Action = std::function<async::Task<T>(std::string token)>;
  struct ScanRequest {
    bool started = false;
    std::string status;
    bool throttled = false;
    std::optional<std::int64_t> throttleSeconds;
  };
  struct RefreshFlight;
  struct PollChain {
    int number = 0;
    bool awaitFirstMedia = false;
    std::uint64_t generation = 0;
    std::int64_t lastIndexed = -1;
  };

  // The service-call guard: a fresh token, and the end of the session on the service's session
  // codes. A 401 was renewed once already by the shared client, which every call goes through.
  template <typename T>
  async::Task<T> authorized(Action<T> action);
  template <typename T>
  static async::Task<T> guard(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver,
                              std::shared_ptr<SessionEnder> sessionEnder, Action<T> action);

  std::shared_ptr<Repository> repository();
  bool isOffline();
  bool useCache();
  std::uint64_t beginRead();
  bool isCurrent(std::uint64_t generation) const { return generation == readGeneration_; }
  void publish(LibraryState next);
  void publishChanges(LibraryState::Changes changes);
  LibraryState offline(const LibraryState& state) const;
  LibraryState afterFailure(const LibraryState& state, std::exception_ptr error);
  void clearRefreshing();
  static async::Task<void> waitFlight(std::shared_ptr<RefreshFlight> flight);
  Action<std::string> scanAction(std::optional<std::vector<std::int64_t>> chatIds);

  async::Task<void> build();
  async::Task<LibraryState> load(LibraryFilters filters, std::optional<std::uint64_t> generation);
  // The first media page (the controller's own cursors) with every filter.
  Action<std::vector<telegram_sources::TelegramIndexedMedia>> fetchAction(LibraryFilters filters, std::int64_t limit,
                                                                          std::int64_t offset,
                                                                          telegram_sources::PaginationScope scope);
  std::int64_t versionFor(const std::vector<MediaItem>& items, const LibraryFilters& filters,
                          const LibraryState* library);
  async::Task<void> refreshFromNetwork(bool sync);
  async::Task<void> runRefresh(bool sync);
  async::Task<ScanRequest> requestScan(std::optional<std::vector<std::int64_t>> chatIds);
  void saveSnapshotLater(LibraryState state);
  async::Task<void> saveSnapshot(LibraryState state);
  async::Task<void> rememberDownloadedItems(std::vector<MediaItem> items);
  void onNetworkStatus(bool offlineNow);

  async::Task<void> queueFirstScan();
  void schedulePostSyncRefresh(bool awaitFirstMedia);
  void schedulePostSyncPoll(PollChain chain);
  async::Task<void> pollPostSync(PollChain chain);
  async::Task<std::vector<MediaItem>> applyScannedMedia(std::uint64_t chain, telegram_sources::SourceSummaries summaries);
  bool hasCompletedScan(std::int64_t chatId) const;
  async::Task<std::optional<std::int64_t>> queueMinimum(std::optional<std::int64_t> minimum);
  async::Task<void> prepareNewFolderMedia(std::vector<std::int64_t> chatIds);
  async::Task<std::vector<MediaItem>> fetchMapped(LibraryFilters filters, std::int64_t limit, std::int64_t offset,
                                                  telegram_sources::PaginationScope scope);

  state::Ref& ref_;
  std::string userId_;
  std::uint64_t readGeneration_ = 0;
  std::uint64_t pollGeneration_ = 0;
  std::unique_ptr<async::Timer> pollTimer_;
  std::int64_t dataVersion_ = 0;
  std::optional<std::string> lastSignature_;
  std::shared_ptr<RefreshFlight> refreshInFlight_;
  bool refreshInFlightSyncs_ = false;
  bool lastOffline_ = false;
  bool buildOffline_ = false;
  bool buildDone_ = false;
  // Built whenever published records change; local queries read it.
  LibrarySearchIndex index_;
  // Commands run in their callers' tasks: they test this after every wait.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::SerialChain snapshotChain_;
  async::TaskScope scope_;  // last: its tasks go before the members they use
};

// One controller per signed-in user id; disposed when nobody watches it.
extern const state::Family<state::ControllerProvider<LibraryController>, std::string> libraryControllerProvider;

}  // namespace corvanta::library
