#pragma once

// Playback hand-off between signed-in devices of one account: the service's record of one hand-off
// and the client of its collection "/account/playback-handoffs".
//
//   auto handoffs = container.read(playbackHandoffRepositoryProvider);
//   PlaybackHandoff sent = co_await handoffs->send(request);
//   std::optional<PlaybackHandoff> offer = co_await handoffs->inbox();
//   bool changed = co_await handoffs->decide(offer->id(), "accept", key);
//
// Every call is authorised, carries the session's refresh token as "X-Device-Token" (never logged)
// and gives up after 15 s. Nothing is retried here; callers show their own texts.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"

namespace corvanta::network {
class HttpClient;
}
namespace corvanta::telegram_sources {
class AccessTokenResolver;
}

namespace corvanta::playback {

// One hand-off as the service's JSON object, kept exactly as it came; the getters read its fields.
class PlaybackHandoff {
 public:
  // Raises json::JsonFormatError when the text is not a JSON object.
  static PlaybackHandoff fromJson(std::string json);

  // The object's JSON text, unchanged.
  const std::string& json() const { return json_; }

  // Fields of another type than the service sends read as empty (texts) or zero (the position).
  const std::string& id() const { return id_; }
  const std::string& mediaId() const { return mediaId_; }
  std::chrono::milliseconds position() const { return position_; }
  // "pending", "accepted", "started" or a final state.
  const std::string& state() const { return state_; }
  const std::string& generation() const { return generation_; }
  const std::optional<time::DateTime>& expiresAt() const { return expiresAt_; }
  // True when "expires_at" is not after `now`; a missing or unreadable time counts as expired.
  bool expired(time::Instant now) const;

  bool operator==(const PlaybackHandoff& other) const { return json_ == other.json_; }

 private:
  std::string json_;
  std::string id_;
  std::string mediaId_;
  std::chrono::milliseconds position_{0};
  std::string state_;
  std::string generation_;
  std::optional<time::DateTime> expiresAt_;
};

// A new hand-off as the hand-off screens send it.
struct PlaybackHandoffRequest {
  std::string destinationId;  // the chosen device session
  std::string mediaId;
  std::string kind;           // "audio" or "video"
  std::int64_t positionMs = 0;
  std::string generation;     // a new random version-4 UUID

  // {"destination_id", "media_id", "kind", "position_ms", "generation"}
  std::string toJson() const;
};

// The call failed for a reason of its own: "Signed out" or "Playback continuation unavailable".
class PlaybackHandoffStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

inline constexpr char kHandoffSignedOut[] = "Signed out";
inline constexpr char kHandoffUnavailable[] = "Playback continuation unavailable";

class PlaybackHandoffRepository {
 public:
  virtual ~PlaybackHandoffRepository() = default;
  // POST to the collection; the reply is the new hand-off.
  virtual async::Task<PlaybackHandoff> send(PlaybackHandoffRequest request) = 0;
  // GET "/inbox": the hand-off offered to this device, none when the reply is JSON null.
  virtual async::Task<std::optional<PlaybackHandoff>> inbox() = 0;
  // GET "/<id>".
  virtual async::Task<PlaybackHandoff> read(std::string id) = 0;
  // POST "/<id>/decision" with {"action", "key"}; true when the reply's "changed" is the boolean true.
  virtual async::Task<bool> decide(std::string id, std::string action, std::string key) = 0;
};

class HttpPlaybackHandoffRepository final : public PlaybackHandoffRepository {
 public:
  static constexpr char kCollection[] = "/account/playback-handoffs";
  static constexpr std::chrono::seconds kTimeout{15};

  // What one call needs, read afresh at every call.
  struct Services {
    std::shared_ptr<telegram_sources::AccessTokenResolver> tokens;
    // The signed-in session's refresh token; none when nobody is signed in.
    std::function<std::optional<std::string>()> deviceToken;
    std::shared_ptr<network::HttpClient> client;
    std::string baseUrl;  // ends in "/api/v1"
  };

  explicit HttpPlaybackHandoffRepository(std::function<Services()> services);

  async::Task<PlaybackHandoff> send(PlaybackHandoffRequest request) override;
  async::Task<std::optional<PlaybackHandoff>> inbox() override;
  async::Task<PlaybackHandoff> read(std::string id) override;
  async::Task<bool> decide(std::string id, std::string action, std::string key) override;

 private:
  // The 2xx reply's body; `body` none sends a GET.
  static async::Task<std::string> request(Services services, std::string method, std::string path,
                                          std::optional<std::string> body);

  std::function<Services()> services_;
};

// Over the registry it is read from: the access-token resolver, the sign-in state, the shared client
// and the service base URL. Disposed when nobody watches it.
extern const state::Provider<std::shared_ptr<PlaybackHandoffRepository>> playbackHandoffRepositoryProvider;

}  // namespace corvanta::playback
