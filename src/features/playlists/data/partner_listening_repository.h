#pragma once

// The service's listening endpoint of one partner playlist: whether each member opted in to let the
// other see how much they listened, and the other's plays of the previous day once both did.
// Both operations take the bearer token first and fail only with PlaylistException.

#include <memory>
#include <string>

#include "core/async/task.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::network {
class HttpClient;
}

namespace corvanta::playlists {

class PartnerListeningRepository {
 public:
  virtual ~PartnerListeningRepository() = default;

  virtual async::Task<PartnerListening> fetch(std::string token, std::string playlistId) = 0;
  // The viewer's opt-in; the service answers the new state.
  virtual async::Task<PartnerListening> setEnabled(std::string token, std::string playlistId, bool enabled) = 0;
};

class HttpPartnerListeningRepository final : public PartnerListeningRepository {
 public:
  // `baseUrl` is the service base URL (one trailing "/" is dropped).
  HttpPartnerListeningRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client);

  async::Task<PartnerListening> fetch(std::string token, std::string playlistId) override;
  async::Task<PartnerListening> setEnabled(std::string token, std::string playlistId, bool enabled) override;

 private:
  async::Task<PartnerListening> request(std::string method, std::string token, std::string playlistId,
                                        std::string body);

  std::string baseUrl_;
  std::shared_ptr<network::HttpClient> client_;
};

}  // namespace corvanta::playlists
