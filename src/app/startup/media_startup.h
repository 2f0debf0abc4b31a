#pragma once

// The start-up's names for the media session and the media bridge that playback provides.

#include "features/playback/application/media_startup.h"

namespace corvanta::app {

using playback::MediaBridgeBinder;
using playback::MediaSessionStarter;
using playback::NoMediaBridge;
using playback::NoMediaSession;

}  // namespace corvanta::app
