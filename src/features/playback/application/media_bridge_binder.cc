/*
 * Looks up the audio handler and the media session through stored functions only when bind() runs
 * and then hands both to the bridge, so the binder can be built before either of them exists.
 */
#include "features/playback/application/media_bridge_binder.h"

#include <glib.h>

#include "features/playback/application/media_bridge.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/system_media_session.h"

namespace corvanta::playback {

LinuxMediaBridgeBinder::LinuxMediaBridgeBinder(engine::BinaryMessenger* messenger,
                                               std::function<CorvantaAudioHandler*()> handler,
                                               std::function<SystemMediaSession*()> session, LinuxMprisBridge* bridge)
    : handler_(handler ? std::move(handler) : std::function<CorvantaAudioHandler*()>([] {
        // The cast gives null when there is no handler or it is of another type, and bind() then
        // ends with its warning instead of initializing the bridge.
        return dynamic_cast<CorvantaAudioHandler*>(audioHandler());
      })),
      session_(session ? std::move(session) : std::function<SystemMediaSession*()>(systemMediaSession)),
      bridge_(bridge ? *bridge : LinuxMprisBridge::instance()) {
  bridge_.attachMessenger(messenger);
}

async::Task<void> LinuxMediaBridgeBinder::bind() {
  CorvantaAudioHandler* handler = handler_();
  SystemMediaSession* session = session_();
  if (!handler || !session) {
    g_warning("The media bridge has no audio handler to bind");
    co_return;
  }
  co_await bridge_.initialize(*handler, *session);
}

}  // namespace corvanta::playback
