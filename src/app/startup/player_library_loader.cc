#include "app/startup/player_library_loader.h"

#include "core/async/awaiters.h"
#include "features/playback/data/mpv_player.h"
#include "plugins/player_library/player_library.h"

namespace corvanta::app {
namespace {

async::Task<void> loadNow(PlayerLibraryLoader* loader) {
  loader->load();
  co_return;
}

// Opens the first candidate that opens and lets it go again: the library is opened to stay mapped
// (RTLD_NODELETE), so the real load finds it loaded. Its own failures are the real load's to tell.
struct WarmUp {
  std::vector<std::string> candidates;
  void operator()() const {
    std::string ignored;
    (void)plugins::loadPlayerLibrary(candidates, &ignored);
  }
};

async::Task<void> warmThenLoad(PluginPlayerLibraryLoader* loader, std::vector<std::string> candidates) {
  WarmUp warmUp{std::move(candidates)};
  co_await async::runInThreadPool(warmUp);
  loader->load();
}

}  // namespace

async::Task<void> PlayerLibraryLoader::loadInBackground() { return loadNow(this); }

void PluginPlayerLibraryLoader::load() {
  std::string error;
  if (!playback::initializePlayerLibrary(registry_, &error))
    throw PlayerLibraryError("The mpv playback library (libmpv) could not be loaded.\n" + error);
}

async::Task<void> PluginPlayerLibraryLoader::loadInBackground() {
  return warmThenLoad(this, plugins::playerLibraryCandidates());
}

}  // namespace corvanta::app
