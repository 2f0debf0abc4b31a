#include "app/startup/player_library_loader.h"

#include "features/playback/data/mpv_player.h"

namespace corvanta::app {

void PluginPlayerLibraryLoader::load() {
  std::string error;
  if (!playback::initializePlayerLibrary(registry_, &error))
    throw PlayerLibraryError("The mpv playback library (libmpv) could not be loaded.\n" + error);
}

}  // namespace corvanta::app
