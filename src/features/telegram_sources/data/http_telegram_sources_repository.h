/*
 * Declares the HTTP implementation of the Telegram sources interface and the limits it works
 * under. Its calls take the token each time, and those that return a task pass their requests
 * through the private helpers, which end in a Reply. The object keeps a base URL, a shared client
 * and the paging tables. Those tables carry cursors and baselines from one listIndexedMedia call
 * to the next, so what that method sends depends on the calls before it.
 */
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/network/http_client.h"
#include "features/telegram_sources/data/telegram_sources_repository.h"

namespace corvanta::telegram_sources {

// Every call's limit, the reading of the body included. The update stream has none.
inline constexpr std::chrono::seconds kTelegramSourcesTimeout{15};
// How many delta baselines and page cursors the media listing keeps.
inline constexpr std::size_t kMediaPagingTableSize = 32;

// The HTTP client of the service's Telegram endpoints.
class HttpTelegramSourcesRepository final : public TelegramSourcesRepository {
 public:
  // `baseUrl` is the service base URL (one trailing "/" is dropped); without `client` a libsoup
  // client of its own is made.
  explicit HttpTelegramSourcesRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client = nullptr);
  ~HttpTelegramSourcesRepository() override;

  // Returns the stream itself, not a task, and the caller owns it.
  std::unique_ptr<MediaUpdateStream> watchMediaUpdates(std::string token) override;
  async::Task<ChannelRadioPage> loadChannelRadioPage(std::string token, std::optional<std::string> cursor,
                                                     std::int64_t limit, std::int64_t seed) override;

  async::Task<std::vector<TelegramChat>> listSelectedSources(std::string token) override;
  // One page per call: pass no cursor for the first, then the nextCursor of the page before.
  async::Task<TelegramChatPage> listChatsPage(std::string token, std::int64_t limit,
                                              std::optional<std::string> cursor) override;
  // Walks the pages of listChatsPage to the end and drops repeated chats.
  async::Task<std::vector<TelegramChat>> listChats(std::string token) override;
  async::Task<SourceSummaries> listSourceSummaries(std::string token) override;
  // Returns the status text of the answer, or "queued" when it names none.
  async::Task<std::string> syncSources(std::string token, std::optional<std::vector<std::int64_t>> chatIds) override;
  async::Task<void> setChannelSelection(std::string token, std::vector<std::int64_t> chatIds) override;
  async::Task<std::vector<TelegramSourceGroup>> listSourceGroups(std::string token) override;
  async::Task<TelegramSourceGroup> createSourceGroup(std::string token, std::vector<std::int64_t> chatIds,
                                                     ShelfContent content, std::optional<ShelfQuery> filters,
                                                     std::string name) override;
  // The group id comes before the name; both are plain strings, so swapped arguments compile and
  // address the wrong group.
  async::Task<TelegramSourceGroup> updateSourceGroup(std::string token, std::vector<std::int64_t> chatIds,
                                                     std::string groupId, std::string name) override;
  async::Task<void> setSourceGroupChatIncluded(std::string token, std::int64_t chatId, std::string groupId,
                                               bool included) override;
  async::Task<void> setSourceGroupSync(std::string token, bool enabled, std::string groupId) override;
  async::Task<void> syncTelegramFolders(std::string token) override;
  async::Task<void> setChatHiddenFromHome(std::string token, std::int64_t chatId, bool hidden) override;
  async::Task<ChatIndexStatus> readChatIndex(std::string token, std::int64_t chatId) override;
  async::Task<void> indexOlderChatMedia(std::string token, std::int64_t chatId, bool wholeChat) override;
  // The repository has to stay alive until this finishes, because the paging tables are used again
  // once the answer is in.
  async::Task<std::vector<TelegramIndexedMedia>> listIndexedMedia(std::string token, IndexedMediaQuery query) override;
  async::Task<std::vector<TelegramIndexedMedia>> getMedia(std::string token, std::string mediaId) override;
  async::Task<void> setFavorite(std::string token, bool isFavorite, std::string mediaId) override;
  // The id stands between the two optional texts. A plain string converts to either optional, so
  // arguments in the wrong order still compile.
  async::Task<void> setMediaDetails(std::string token, std::optional<std::string> artist, std::string mediaId,
                                    std::optional<std::string> title) override;
  async::Task<void> setMediaHidden(std::string token, bool hidden, std::string mediaId) override;
  async::Task<std::vector<TelegramIndexedMedia>> listMediaCopies(std::string token, std::string mediaId) override;
  // Throws with the consentRequired kind on a 409, which callers can handle apart from other
  // refusals.
  async::Task<MediaForwardResult> forwardMedia(std::string token, std::vector<std::int64_t> chatIds,
                                               std::string mediaId, std::string message) override;
  async::Task<void> prepareFolderMedia(std::string token, std::vector<std::int64_t> chatIds) override;
  async::Task<std::vector<TelegramIndexedMedia>> discoverChatMedia(std::string token, std::int64_t chatId,
                                                                   TelegramIndexedMediaKind kind) override;
  async::Task<std::vector<TelegramIndexedMedia>> searchTelegramMedia(std::string token, std::string query) override;
  async::Task<std::vector<TelegramIndexedMedia>> resolveMessage(std::string token, std::string url) override;
  async::Task<std::vector<ArtistEntry>> listArtists(std::string token, std::optional<std::string> kind,
                                                    std::int64_t limit, std::int64_t offset,
                                                    std::string query) override;
  async::Task<std::vector<TelegramIndexedMedia>> listRecentPlays(std::string token) override;
  async::Task<void> recordPlay(std::string token, std::string mediaId) override;
  async::Task<MonthRecap> monthRecap(std::string token, std::optional<std::string> month) override;

  // How many entries the paging tables hold (for tests of their bounds).
  std::size_t deltaBaselineCount() const;
  std::size_t pageCursorCount() const;

  // One answer of the service, read to its end.
  struct Reply {
    // Stays 0 until an answer fills it in, a value that no status check accepts.
    int status = 0;
    network::HttpHeaders headers;
    std::string body;
  };
  using QueryParameters = std::vector<std::pair<std::string, std::string>>;

 private:
  // Only declared here, so the table types stay out of this header; the destructor is therefore
  // defined in the source file.
  struct Paging;

  // Returns a Reply for refusals as well as successes; transport errors are thrown with the
  // connection kind.
  async::Task<Reply> send(network::HttpRequest request);
  network::HttpRequest makeRequest(std::string method, const std::string& path, const std::string& token,
                                   const QueryParameters* query, const std::string* jsonBody) const;
  async::Task<Reply> get(std::string path, std::string token, QueryParameters query = {});
  async::Task<Reply> withBody(std::string method, std::string path, std::string token, std::string body);
  // Returns the body text only after a 2xx status and a check that it holds a JSON object.
  async::Task<std::string> getJson(std::string path, std::string token);

  // Held without the trailing slash that the constructor drops, since the paths appended to it
  // start with one.
  std::string baseUrl_;
  // Not null after construction, so send uses it unchecked.
  std::shared_ptr<network::HttpClient> client_;
  // Changed by listIndexedMedia before and after it waits, so overlapping calls see each other's
  // entries; markers decide which call may store its result.
  std::unique_ptr<Paging> paging_;
};

// The query text of (name, value) pairs, each percent-encoded, in their order.
std::string encodeQuery(const HttpTelegramSourcesRepository::QueryParameters& parameters);

}  // namespace corvanta::telegram_sources
