#pragma once

// The Search tab's state and every operation that changes it, free of any toolkit: the widget
// forwards edits, keys and taps here and redraws when `onChanged` fires. Replies of a search carry
// the generation they started under and are dropped once it is no longer current (or the state is
// gone: its task scope cancels them).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/generation.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/library/domain/library_state.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist.h"
#include "features/search/application/folded_titles.h"
#include "features/search/domain/music_genre_taxonomy.h"
#include "features/telegram_sources/domain/sync_summary.h"

namespace corvanta::async {
class Timer;
}

namespace corvanta::search {

class SearchHistoryStore;

enum class SearchScope { all, music, video, chats };
// Audio for music, video for video, none otherwise.
std::optional<library::MediaKind> kindOfScope(SearchScope scope);

struct SearchRequest {
  std::string query;
  std::string languageCode;
  std::optional<library::MediaKind> kind;
  std::int64_t offset = 0;
  std::optional<std::string> genre;
};

// What the screen asks of the rest of the program. Absent functions are skipped.
struct SearchPorts {
  std::string userId;
  std::function<std::string()> languageCode;
  std::function<async::Task<std::vector<library::MediaItem>>(SearchRequest)> onSearch;
  std::function<async::Task<std::vector<std::string>>()> loadArtistNames;
  std::function<void(const std::string&)> onOpenArtist;
  // Hands a Telegram message link to the link handling.
  std::function<void(const std::string&)> receiveMessageLink;
  // The access token, then the number of the user's playlists holding each media id.
  std::function<async::Task<std::string>()> accessToken;
  std::function<async::Task<std::map<std::string, std::int64_t>>(std::string, std::vector<std::string>)>
      membershipCounts;
  std::function<async::Task<std::vector<library::MediaItem>>(std::string)> searchTelegram;
  std::function<void(std::int64_t results, std::int64_t ms)> reportSearchPerformed;
  std::shared_ptr<SearchHistoryStore> history;
};

class SearchScreenState {
 public:
  static constexpr std::int64_t kPageSize = 50;
  static constexpr std::chrono::milliseconds kDebounce{350};
  static constexpr std::size_t kLocalMatchLimit = 5;

  SearchScreenState(SearchPorts ports, std::optional<library::MediaKind> initialKind);
  ~SearchScreenState();
  SearchScreenState(const SearchScreenState&) = delete;
  SearchScreenState& operator=(const SearchScreenState&) = delete;

  // Called after every change of the state.
  std::function<void()> onChanged;

  // Loads the history and the artist names.
  void start();
  // The restored text (empty when nothing was restored) or else `initialQuery`; searched when not blank.
  void restore(const std::string& restoredText, const std::optional<std::string>& initialQuery);

  void onTextChanged(const std::string& text);
  void submit(const std::string& text);
  void perform(const std::string& text);
  void performNow(const std::string& text);
  void loadMore();
  void retryLoadMore();
  void retry() { perform(query_); }
  void setScope(SearchScope scope);
  // True when it cleared the search; false: the caller takes the focus off.
  bool handleEscape();
  void clearSearch();
  void selectSuggestion(const std::string& text);
  void useHistory(const std::string& text);
  void removeHistory(const std::string& text);
  void clearHistory();
  void selectGenre(const std::string& idOrText);
  void clearGenre();
  void searchTelegram();
  // True when the Telegram pass may be offered now (`enabled`: the feature is not switched off).
  bool offersTelegram(bool enabled) const;
  // Shown when offered and not finished, or finished without media results.
  bool showsTelegramOffer(bool enabled) const;

  // Inputs from outside that the matches read.
  void setLibrary(std::shared_ptr<const library::LibraryState> library);
  void setPlaylists(std::vector<playlists::Playlist> playlists);
  // A result's favourite mark after the user toggled it.
  void setResultFavorite(const std::string& mediaId, bool favorite);

  // The memo's list: valid until the next call or change; the summaries live until the library
  // state changes.
  using ChatMatches = std::vector<const telegram_sources::TelegramChatSummary*>;
  const ChatMatches& matchingChats();
  std::vector<playlists::Playlist> matchingPlaylists() const;
  std::vector<std::string> suggestions();

  const std::string& text() const { return text_; }
  const std::string& query() const { return query_; }
  SearchScope scope() const { return scope_; }
  bool loading() const { return loading_; }
  bool loadingMore() const { return loadingMore_; }
  bool reachedEnd() const { return reachedEnd_; }
  bool loadMoreFailed() const { return loadMoreFailed_; }
  const std::exception_ptr& error() const { return error_; }
  const std::vector<library::MediaItem>& results() const { return results_; }
  std::int64_t offset() const { return offset_; }
  std::uint64_t generation() const { return generation_.value(); }
  const std::vector<std::string>& history() const { return history_; }
  const std::vector<std::string>& artistNames() const { return artistNames_; }
  const std::optional<MusicGenre>& genre() const { return genre_; }
  const std::map<std::string, std::int64_t>& playlistCounts() const { return playlistCounts_; }
  bool telegramSearching() const { return telegramSearching_; }
  bool telegramSearched() const { return telegramSearched_; }
  bool telegramFailed() const { return telegramFailed_; }
  bool otherKindHasResults() const { return otherKindHasResults_; }
  bool debouncePending() const;
  std::string languageCode() const;

 private:
  void changed();
  void cancelDebounce();
  void resetSearchFlags();
  void loadHistory();
  void remember(const std::string& text);
  void setText(const std::string& text) { text_ = text; }
  void countPlaylists(std::vector<std::string> mediaIds, async::Generation::Ticket ticket);
  void probeOtherKind(const std::string& query, async::Generation::Ticket ticket);
  void foldLibraryIfNeeded();

  static async::Task<void> runFirstPage(SearchScreenState* self, SearchRequest request,
                                        async::Generation::Ticket ticket);
  static async::Task<void> runNextPage(SearchScreenState* self, SearchRequest request,
                                       async::Generation::Ticket ticket);
  static async::Task<void> runProbe(SearchScreenState* self, SearchRequest request, async::Generation::Ticket ticket);
  static async::Task<void> runCounts(SearchScreenState* self, std::vector<std::string> ids,
                                     async::Generation::Ticket ticket);
  static async::Task<void> runTelegram(SearchScreenState* self, std::string query, SearchScope scope,
                                       async::Generation::Ticket ticket);
  static async::Task<void> runHistoryLoad(SearchScreenState* self);
  static async::Task<void> runRemember(SearchScreenState* self, std::string text);
  static async::Task<void> runHistoryChange(SearchScreenState* self, async::Task<void> change);
  static async::Task<void> runArtistNames(SearchScreenState* self);

  SearchPorts ports_;
  std::string text_;
  std::string query_;
  SearchScope scope_ = SearchScope::all;
  bool loading_ = false;
  bool loadingMore_ = false;
  bool reachedEnd_ = false;
  bool loadMoreFailed_ = false;
  std::exception_ptr error_;
  std::vector<library::MediaItem> results_;
  std::set<std::string> resultIds_;
  std::int64_t offset_ = 0;
  std::vector<std::string> history_;
  std::vector<std::string> artistNames_;
  std::optional<MusicGenre> genre_;
  std::map<std::string, std::int64_t> playlistCounts_;
  bool telegramSearching_ = false;
  bool telegramSearched_ = false;
  bool telegramFailed_ = false;
  bool otherKindHasResults_ = false;
  std::unique_ptr<async::Timer> debounce_;

  std::shared_ptr<const library::LibraryState> library_;
  std::vector<playlists::Playlist> playlists_;
  // Chat titles folded once per library state; the suggestion sources once per change.
  std::vector<telegram_sources::TelegramChatSummary> chatSummaries_;
  FoldedTitles foldedSummaryTitles_;
  // allChats' titles folded, for the suggestions.
  FoldedTitles foldedChatTitles_;
  std::vector<std::string> foldedHistory_;
  std::vector<std::string> foldedArtists_;
  std::vector<std::string> foldedPlaylistNames_;
  bool libraryFolded_ = false;
  std::uint64_t libraryVersion_ = 0;  // raised by every new library state
  struct ChatMemo {
    std::uint64_t libraryVersion = 0;
    std::string foldedQuery;
    SearchScope scope = SearchScope::all;
    ChatMatches result;
  };
  std::optional<ChatMemo> chatMemo_;

  async::Generation generation_;
  async::TaskScope tasks_;  // last: cancels replies in flight first
};

}  // namespace corvanta::search
