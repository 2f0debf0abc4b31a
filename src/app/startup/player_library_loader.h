#pragma once

// Loading the player library (libmpv) at start-up. The library is opened at run time, so a machine
// without it still starts and explains what to install.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace corvanta::engine {
class PluginRegistry;
}

namespace corvanta::app {

// The player library could not be loaded; the text says what was tried and why each try failed.
class PlayerLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PlayerLibraryLoader {
 public:
  virtual ~PlayerLibraryLoader() = default;
  // Loads the library; throws PlayerLibraryError (or any other error) when it cannot.
  virtual void load() = 0;
  // The same, with the long part of the work off the main thread where the loader can; the main
  // loop runs meanwhile. By default load() itself.
  virtual async::Task<void> loadInBackground();
};

// Loads the library through the native plug-in "corvanta/player_library" (which tries the path in
// "LIBMPV_LIBRARY_PATH", then the library's usual names) and installs it for the players.
class PluginPlayerLibraryLoader : public PlayerLibraryLoader {
 public:
  explicit PluginPlayerLibraryLoader(engine::PluginRegistry& registry) : registry_(registry) {}
  void load() override;
  // The library and its dependencies are mapped and relocated on a worker thread (a quarter of a
  // second, under the dynamic loader's lock); load() then finds them loaded.
  async::Task<void> loadInBackground() override;

 private:
  engine::PluginRegistry& registry_;
};

}  // namespace corvanta::app
