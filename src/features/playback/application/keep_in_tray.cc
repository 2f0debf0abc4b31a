/*
 * Holds the tray switch as published state, backed by the preferences and reported to the runner
 * through the media bridge. A change is published after both the write and the runner's answer
 * have succeeded.
 */
#include "features/playback/application/keep_in_tray.h"

#include <glib.h>

#include <exception>
#include <string>

#include "core/storage/preferences.h"
#include "features/playback/application/media_bridge.h"
#include "features/playback/data/local_settings_exception.h"

namespace corvanta::playback {

// The base class reads the store before the member initialiser moves the pointer away.
KeepInTray::KeepInTray(std::shared_ptr<storage::Preferences> store, LinuxMprisBridge& bridge)
    : Controller(store->getBool(kKey).value_or(true)), store_(std::move(store)), bridge_(bridge) {
  async::spawn(scope_, tellRunner(&bridge_, state()));
}

async::Task<void> KeepInTray::tellRunner(LinuxMprisBridge* bridge, bool keep) {
  try {
    co_await bridge->setKeepInTray(keep);
  } catch (const std::exception& e) {
    // Nobody waits for the first report; the next change tells the runner again.
    g_warning("Cannot tell the runner about the tray: %s", e.what());
  }
}

async::Task<void> KeepInTray::set(bool keep) {
  // The controller may be destroyed during an await, so what is needed later is copied here;
  // `alive` then tells whether setState may still be called.
  auto alive = alive_;
  auto store = store_;
  LinuxMprisBridge* bridge = &bridge_;
  const bool previous = state();
  std::string failure;
  try {
    auto write = store->setBool(kKey, keep);
    co_await write;
    co_await bridge->setKeepInTray(keep);
  } catch (const std::exception& e) {
    failure = e.what();
    // An empty text means success below, so an exception without a message needs one.
    if (failure.empty()) failure = "unknown error";
  }
  if (!failure.empty()) {
    if (*alive) setState(previous);
    throw LocalSettingsException("Cannot store the keep-in-tray switch: " + failure);
  }
  if (*alive) setState(keep);
}

const state::ControllerProvider<KeepInTray> keepInTrayProvider(
    [](state::Ref&) { return std::make_unique<KeepInTray>(storage::Preferences::shared(), LinuxMprisBridge::instance()); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::playback
