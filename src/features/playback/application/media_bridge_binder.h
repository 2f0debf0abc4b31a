#pragma once

// The start-up stage "mpris": binds the process-wide media bridge to the audio handler that the
// media session created. The messenger is attached at construction, so the keep-in-tray switch
// reaches the runner even before the stage runs.
//
//   static auto* mediaBridge = new playback::LinuxMediaBridgeBinder(host->messenger);

#include <functional>

#include "features/playback/application/media_startup.h"

namespace corvanta::engine {
class BinaryMessenger;
}

namespace corvanta::playback {

class CorvantaAudioHandler;
class LinuxMprisBridge;
class SystemMediaSession;

class LinuxMediaBridgeBinder final : public MediaBridgeBinder {
 public:
  // `handler` and `session` default to what initializeAudioService started; `bridge` to the
  // process-wide one.
  explicit LinuxMediaBridgeBinder(engine::BinaryMessenger* messenger, std::function<CorvantaAudioHandler*()> handler = {},
                         std::function<SystemMediaSession*()> session = {}, LinuxMprisBridge* bridge = nullptr);

  // Nothing when the media session has no handler (it did not start).
  async::Task<void> bind() override;

 private:
  std::function<CorvantaAudioHandler*()> handler_;
  std::function<SystemMediaSession*()> session_;
  LinuxMprisBridge& bridge_;
};

}  // namespace corvanta::playback
