#pragma once

// What the library controller needs of its neighbours, behind small interfaces: the media cache
// (offline media), the end of a session (sign-in), the user's minimum track duration (playback
// preferences) and the discovery shelf of the Home layout. Each has a provider; the neighbours put
// their real objects behind these providers, and tests override them. The offline records of the
// library are the offline library's own store (offline_library::offlineLibraryStoreProvider).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/authentication/application/auth_state.h"

namespace corvanta::library {

// The offline media cache, as far as the library asks it: the path of a complete cached file.
class OfflineMediaCacheLookup {
 public:
  virtual ~OfflineMediaCacheLookup() = default;
  virtual async::Task<std::optional<std::string>> cachedFile(std::string userId, std::string mediaId,
                                                             bool touch) = 0;
};

// Ends the signed-in session after the service said it is over; the root view then shows sign-in.
class SessionEnder {
 public:
  virtual ~SessionEnder() = default;
  virtual async::Task<void> endSession(authentication::AuthFailure failure) = 0;
};

// The user's minimum track duration in seconds; none when the filter is off.
class MinimumDurationSource {
 public:
  virtual ~MinimumDurationSource() = default;
  virtual async::Task<std::optional<std::int64_t>> minimumDurationSeconds() = 0;
};

// The chats of the Home discovery shelf, saved with the account's Home layout.
class DiscoveryChatsSaver {
 public:
  virtual ~DiscoveryChatsSaver() = default;
  virtual async::Task<void> setDiscoveryChatIds(std::vector<std::int64_t> chatIds) = 0;
};

// The offline media cache's complete files.
extern const state::Provider<std::shared_ptr<OfflineMediaCacheLookup>> offlineMediaCacheLookupProvider;
// The sign-in controller's end of the session.
extern const state::Provider<std::shared_ptr<SessionEnder>> sessionEnderProvider;
// The minimum duration, read from the playback preference holder.
extern const state::Provider<std::shared_ptr<MinimumDurationSource>> minimumDurationSourceProvider;
// The Home layout's discovery chats, saved through the Home layout controller.
extern const state::Provider<std::shared_ptr<DiscoveryChatsSaver>> discoveryChatsSaverProvider;

}  // namespace corvanta::library
