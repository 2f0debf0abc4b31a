#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "features/playlists/data/playlists_repository.h"

namespace corvanta::network {
class HttpClient;
struct HttpRequest;
}

namespace corvanta::playlists {

// Every request's limit, the reading of its body included.
inline constexpr std::chrono::seconds kPlaylistRequestTimeout{15};
inline constexpr std::int64_t kPlaylistsPageSize = 100;

// One answer of the service, read to its end.
struct PlaylistReply {
  int status = 0;
  std::string body;
};

// The message of a failed send: the transport's error, and whether it was the time-out.
using PlaylistTransportMessage = std::function<std::string(const std::exception& error, bool timedOut)>;

// Sends `request` within kPlaylistRequestTimeout and reads its answer whatever the status. A time-out
// or any transport error fails with PlaylistException (connection), worded by `message` (else the
// playlist client's own words). The invite and listening clients send through it too.
async::Task<PlaylistReply> sendPlaylistRequest(std::shared_ptr<network::HttpClient> client,
                                               network::HttpRequest request, PlaylistTransportMessage message = {});

class HttpPlaylistsRepository final : public PlaylistsRepository {
 public:
  // `baseUrl` is the service base URL (one trailing "/" is dropped); without `client` a libsoup
  // client of its own is made.
  explicit HttpPlaylistsRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client = nullptr);

  async::Task<std::vector<Playlist>> listPlaylists(std::string token) override;
  async::Task<Playlist> createPlaylist(std::string token, std::string name, PlaylistKind kind,
                                       bool archiveToSaved) override;
  async::Task<Playlist> createPartnerPlaylist(std::string token, std::string name, PlaylistKind kind,
                                              std::int64_t partnerChatId, std::vector<std::string> mediaIds,
                                              bool notifyPartner, std::int64_t notifyTextVersion,
                                              std::string notifyLocale) override;
  async::Task<Playlist> renamePlaylist(std::string token, std::string name, std::string playlistId) override;
  async::Task<Playlist> setPlaylistArchive(std::string token, bool archiveToSaved, std::string playlistId) override;
  async::Task<void> deletePlaylist(std::string token, std::string playlistId) override;
  async::Task<std::vector<PlaylistItem>> listItems(std::string token, std::string playlistId,
                                                   ListItemsOptions options = {}) override;
  async::Task<std::vector<PlaylistItem>> listMergedItems(std::string token, std::int64_t limit, std::int64_t offset,
                                                         std::vector<std::string> playlistIds) override;
  async::Task<std::vector<PlaylistMembership>> listMemberships(std::string token, std::string mediaId) override;
  async::Task<MembershipCounts> membershipCounts(std::string token, std::vector<std::string> mediaIds) override;
  async::Task<void> addItem(std::string token, std::string mediaId, std::string playlistId) override;
  async::Task<ForwardResult> addItems(std::string token, std::vector<std::string> mediaIds,
                                      std::string playlistId) override;
  async::Task<ForwardResult> forwardToPartnerChat(std::string token, std::vector<std::string> mediaIds,
                                                  std::string playlistId) override;
  async::Task<PlaylistQueryAddResult> addItemsFromQuery(std::string token, std::string playlistId,
                                                        PlaylistMediaQuery query) override;
  async::Task<void> removeItem(std::string token, std::string itemId, std::string playlistId) override;
  async::Task<void> moveItem(std::string token, std::string itemId, std::string playlistId,
                             std::int64_t position) override;
  async::Task<void> archiveItem(std::string token, std::string itemId, std::string playlistId) override;
  async::Task<ArchiveResult> archiveItems(std::string token, std::vector<std::string> itemIds,
                                          std::string playlistId) override;
  async::Task<void> reactToItem(std::string token, std::optional<std::string> emoji, std::string itemId,
                                std::string playlistId) override;
  async::Task<PlaylistSendResult> sendToChat(std::string token, std::int64_t chatId, std::optional<std::string> message,
                                             std::string playlistId) override;
  async::Task<PlaylistEventPage> listEvents(std::string token, std::int64_t pageSize, std::string playlistId,
                                            ListEventsOptions options = {}) override;

 private:
  using Query = std::vector<std::pair<std::string, std::string>>;

  // Sends and refuses any status outside 200..299; gives the body of an accepted answer.
  async::Task<std::string> call(std::string method, std::string path, std::string token, Query query,
                                std::optional<std::string> jsonBody);
  async::Task<std::string> get(std::string path, std::string token, Query query);
  async::Task<std::string> send(std::string method, std::string path, std::string token,
                                std::optional<std::string> jsonBody);

  std::string baseUrl_;
  std::shared_ptr<network::HttpClient> client_;
};

}  // namespace corvanta::playlists
