#pragma once

// The service's invite endpoints: the viewer's incoming invites to partner playlists, answering
// them, blocking an inviting account and asking for a fresh invite of one's own playlist. Every
// operation takes the bearer token first and fails only with PlaylistException; an invite the
// service no longer knows fails with inviteNotFound.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::network {
class HttpClient;
}

namespace corvanta::playlists {

class PartnerInvitesRepository {
 public:
  virtual ~PartnerInvitesRepository() = default;

  // The viewer's incoming invites, in the service's order.
  virtual async::Task<std::vector<PartnerInvite>> list(std::string token) = 0;
  virtual async::Task<void> accept(std::string token, std::string inviteId) = 0;
  virtual async::Task<void> decline(std::string token, std::string inviteId) = 0;
  virtual async::Task<void> block(std::string token, std::int64_t telegramUserId, bool report) = 0;
  // A fresh invite for the partner of the viewer's playlist.
  virtual async::Task<void> create(std::string token, std::string playlistId) = 0;
};

class HttpPartnerInvitesRepository final : public PartnerInvitesRepository {
 public:
  // `baseUrl` is the service base URL (one trailing "/" is dropped).
  HttpPartnerInvitesRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client);

  async::Task<std::vector<PartnerInvite>> list(std::string token) override;
  async::Task<void> accept(std::string token, std::string inviteId) override;
  async::Task<void> decline(std::string token, std::string inviteId) override;
  async::Task<void> block(std::string token, std::int64_t telegramUserId, bool report) override;
  async::Task<void> create(std::string token, std::string playlistId) override;

 private:
  // Sends; any status outside 200..299 is refused. Gives the body of an accepted answer.
  async::Task<std::string> call(std::string method, std::string path, std::string token,
                                std::optional<std::string> jsonBody);

  std::string baseUrl_;
  std::shared_ptr<network::HttpClient> client_;
};

}  // namespace corvanta::playlists
