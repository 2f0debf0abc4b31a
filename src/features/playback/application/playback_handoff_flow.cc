/*
 * Connects the hand-off screens to playback and prepares what a send request needs. Playback
 * queries and commands pass through an adapter that looks the controller up in the container and
 * forwards the call, so it keeps no playback state of its own. The helpers for the position, the
 * device label and the list of destinations do not touch the container.
 */
#include "features/playback/application/playback_handoff_flow.h"

#include <algorithm>

#include "core/localization/text_direction.h"
#include "core/time/date_time.h"
#include "features/playback/application/playback_controller.h"

namespace corvanta::playback {

const state::Family<state::ControllerProvider<SentPlaybackHandoffEntry>, std::string> sentPlaybackHandoffProvider(
    [](state::Ref&, const std::string&) { return std::make_unique<SentPlaybackHandoffEntry>(); });

namespace {

class ControllerHandoffPlayback final : public HandoffPlayback {
 public:
  explicit ControllerHandoffPlayback(state::ProviderContainer& container) : container_(container) {}
  PlaybackState state() const override { return c().state(); }
  std::int64_t commandGeneration() const override { return c().commandGeneration(); }
  std::int64_t commandCount() const override { return c().commandCount(); }
  std::int64_t queueRevision() const override { return c().queueRevision(); }
  bool canReplaceQueueForHandoff(library::MediaKind kind) const override { return c().canReplaceQueueForHandoff(kind); }
  async::Task<void> playContinuation(library::MediaItem item, std::chrono::microseconds position) override {
    return c().playContinuation(std::move(item), position);
  }
  async::Task<bool> undoContinuation(std::int64_t revision, std::optional<library::MediaKind> kind) override {
    return c().undoContinuation(revision, kind);
  }
  async::Task<std::optional<std::int64_t>> firstSound() override { return c().firstSound(); }
  async::Task<void> toggle() override { return c().toggle(); }

 private:
  PlaybackController& c() const { return container_.controller(playbackControllerProvider); }
  // Not owned: the container must outlive every shared pointer to this adapter.
  state::ProviderContainer& container_;
};

}  // namespace

std::shared_ptr<HandoffPlayback> controllerHandoffPlayback(state::ProviderContainer& container) {
  return std::make_shared<ControllerHandoffPlayback>(container);
}

std::int64_t handoffPositionMs(std::chrono::microseconds position) {
  // The cast drops the part below a millisecond before the clamp: 1,999 microseconds give 1, a
  // negative position gives 0, and eight days (691,200,000 ms) give 604,800,000.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
  return std::clamp<std::int64_t>(ms, 0, kHandoffMaxPositionMs);
}

std::string handoffDeviceLabel(const authentication::DeviceSession& device, const std::string& fallbackName,
                               std::string_view localeName) {
  // A platform that is missing and one that is an empty string both lead to the fallback name.
  const std::string name = device.platform && !device.platform->empty() ? *device.platform : fallbackName;
  std::string when = time::toIso8601String(device.lastSeenAt.toLocal());
  // Only the first T, the one between date and time, becomes a space; a text without one stays as
  // it is.
  if (auto t = when.find('T'); t != std::string::npos) when[t] = ' ';
  return localization::joinFacts({name, when}, localeName);
}

std::vector<authentication::DeviceSession> handoffDestinations(const authentication::DeviceSessionList& sessions,
                                                               const std::optional<std::string>& currentId) {
  std::vector<authentication::DeviceSession> out;
  // Without a current id nothing is filtered out, so this device may then be in the list too.
  for (const auto& device : sessions.devices)
    if (!currentId || device.deviceId != *currentId) out.push_back(device);
  return out;
}

}  // namespace corvanta::playback
