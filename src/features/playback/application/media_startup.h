#pragma once

// The media session and the media bridge as the start-up sees them. The playback engine and the
// runner's media bridge implement them; until they are wired in, the defaults do nothing.

#include <string>

#include "core/async/task.h"

namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::playback {

class MediaSessionStarter {
 public:
  virtual ~MediaSessionStarter() = default;
  // Hands the localized playback-control labels of `catalogue` to the media session.
  virtual void applyControlLabels(const l10n::AppLocalizations& catalogue) = 0;
  // Starts the media session with the application's audio handler, whose neighbours come from
  // `container` (the registry the application then runs in, alive for the process); its notification
  // channel is named `channelName`. Fails when the platform refuses.
  virtual async::Task<void> start(std::string channelName, state::ProviderContainer& container) = 0;
};

class MediaBridgeBinder {
 public:
  virtual ~MediaBridgeBinder() = default;
  // Binds the process-wide media bridge to the audio handler that start() created.
  virtual async::Task<void> bind() = 0;
};

class NoMediaSession : public MediaSessionStarter {
 public:
  void applyControlLabels(const l10n::AppLocalizations&) override {}
  async::Task<void> start(std::string, state::ProviderContainer&) override { co_return; }
};

class NoMediaBridge : public MediaBridgeBinder {
 public:
  async::Task<void> bind() override { co_return; }
};

}  // namespace corvanta::playback
