#pragma once

// Cover art of media items and photos of chats on disk, one folder per user below
// "<cache>/artwork/<user id>", fetched from the service when missing. Concurrent loads of one picture
// share one download; at most 8 downloads run at once; a 404 is remembered (on disk for 7 days, in
// memory for the life of the cache); each user's folder is kept under 200 MiB by evicting the
// least recently shown pictures. Failures are never errors: a picture that cannot be had is nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/network/access_token_source.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"

namespace corvanta::network {
class HttpClient;
}

namespace corvanta::artwork {

// The path of a picture file, or nothing.
using ArtworkFile = std::optional<std::string>;

struct ArtworkRequest {
  std::string key;
  std::string url;
};

// "media-<id>" and "<base>/telegram/media/<id>/artwork" (the id percent-encoded as one segment).
ArtworkRequest mediaArtworkRequest(const std::string& serviceBaseUrl, const std::string& mediaId);
// "chat-<id>" and "<base>/telegram/chats/<id>/photo".
ArtworkRequest chatPhotoRequest(const std::string& serviceBaseUrl, std::int64_t chatId);

struct ArtworkRequestState;

// A cancellable load: its file, and `cancel`, which withdraws this caller's interest (once).
class ArtworkLoad {
 public:
  ArtworkLoad() = default;
  ArtworkLoad(std::shared_ptr<ArtworkRequestState> request, std::shared_ptr<bool> cacheAlive);
  async::Task<ArtworkFile> file() const;
  void cancel();

 private:
  std::shared_ptr<ArtworkRequestState> request_;
  std::weak_ptr<bool> cacheAlive_;
  bool cancelled_ = false;
};

class ArtworkCache final : public storage::LocalUserData {
 public:
  static constexpr std::int64_t kBudgetBytes = 209'715'200;
  static constexpr int kDownloadSlots = 8;
  static constexpr int kPruneEvery = 20;
  static constexpr auto kMarkerLifetime = std::chrono::hours(24 * 7);
  // A download whose answer does not begin, or stops, for this long is given up.
  static constexpr async::Duration kStallTimeout = std::chrono::seconds(30);

  explicit ArtworkCache(std::shared_ptr<network::HttpClient> client);
  ~ArtworkCache() override;
  ArtworkCache(const ArtworkCache&) = delete;
  ArtworkCache& operator=(const ArtworkCache&) = delete;

  // A persistent use: never cancels the download. `token` is asked only when a download is about to
  // start.
  async::Task<ArtworkFile> load(std::string key, network::AccessTokenSource token, std::string url,
                                std::string userId);
  ArtworkLoad loadCancellable(std::string key, network::AccessTokenSource token, std::string url,
                              std::string userId);

  // Also abandons the loads of the users not kept that are under way (nothing of theirs is written
  // after the erase), and loads nothing more for them until an erase keeps them again.
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

  // For tests and diagnostics.
  int runningDownloads() const;
  int waitingDownloads() const;

  struct Shared;  // the state the cache's tasks share (they may outlive a call)

 private:
  std::shared_ptr<ArtworkRequestState> join(const std::string& key, network::AccessTokenSource token,
                                            const std::string& url, const std::string& userId);
  std::shared_ptr<Shared> shared_;
};

// The process-wide cache over the raw HTTP client; rebuilt when that client changes.
extern const state::Provider<std::shared_ptr<ArtworkCache>> artworkCacheProvider;

}  // namespace corvanta::artwork
