#pragma once

// What the hand-off screens keep and use outside the widgets: the hand-off this device sent last
// (per signed-in user), the playback commands they need, and the pieces of the send request.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/task.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/authentication/domain/auth_api.h"
#include "features/library/domain/media_item.h"
#include "features/playback/data/playback_handoff.h"
#include "features/playback/domain/playback_state.h"

namespace corvanta::playback {

// The hand-off this device sent and is following: the playback command generation read just before
// sending, and the hand-off the service returned.
struct SentPlaybackHandoff {
  std::int64_t command = 0;
  PlaybackHandoff request;
  bool operator==(const SentPlaybackHandoff&) const = default;
};

class SentPlaybackHandoffEntry final : public state::Controller<std::optional<SentPlaybackHandoff>> {
 public:
  SentPlaybackHandoffEntry() : Controller(std::nullopt) {}
  void set(SentPlaybackHandoff sent) { setState(std::move(sent)); }
  void clear() { setState(std::nullopt); }
};

// Keyed by the signed-in user id; empty at first, disposed once nobody watches it.
extern const state::Family<state::ControllerProvider<SentPlaybackHandoffEntry>, std::string>
    sentPlaybackHandoffProvider;

// What the hand-off screens ask of playback (the controller's, in the program).
class HandoffPlayback {
 public:
  virtual ~HandoffPlayback() = default;
  virtual PlaybackState state() const = 0;
  virtual std::int64_t commandGeneration() const = 0;
  // The raw command counter and the queue revision, which continuation checks compare.
  virtual std::int64_t commandCount() const = 0;
  virtual std::int64_t queueRevision() const = 0;
  virtual bool canReplaceQueueForHandoff(library::MediaKind kind) const = 0;
  virtual async::Task<void> playContinuation(library::MediaItem item, std::chrono::microseconds position) = 0;
  virtual async::Task<bool> undoContinuation(std::int64_t revision, std::optional<library::MediaKind> kind) = 0;
  // The time to first sound of the running attempt; none when it failed or none runs.
  virtual async::Task<std::optional<std::int64_t>> firstSound() = 0;
  virtual async::Task<void> toggle() = 0;
};

// Over the container's playback controller, read at every call.
std::shared_ptr<HandoffPlayback> controllerHandoffPlayback(state::ProviderContainer& container);

// Positions travel as whole milliseconds between 0 and seven days.
inline constexpr std::int64_t kHandoffMaxPositionMs = 604800000;
std::int64_t handoffPositionMs(std::chrono::microseconds position);

// One option of the send dialog: the device's platform (or `fallbackName`) and its last-seen time in
// local time as "YYYY-MM-DD HH:MM:SS.mmm", with three more digits when the microseconds are not
// zero, as the facts of a line of the language `localeName`. Each is isolated, so that a right-to-left
// name or page does not reorder the time's parts (which have no letter: they run left to right).
std::string handoffDeviceLabel(const authentication::DeviceSession& device, const std::string& fallbackName,
                               std::string_view localeName);

// Every device of the account but this one, in the list's order.
std::vector<authentication::DeviceSession> handoffDestinations(const authentication::DeviceSessionList& sessions,
                                                               const std::optional<std::string>& currentId);

}  // namespace corvanta::playback
