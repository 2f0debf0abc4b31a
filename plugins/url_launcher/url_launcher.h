#pragma once

#include <functional>
#include <string>

#include "engine/plugin_registry.h"

namespace corvanta::plugins {

inline constexpr char kUrlLauncherPluginName[] = "corvanta/url_launcher";

// Opens links in the applications the desktop has chosen for them (a browser, Telegram).
class UrlLauncher : public engine::Plugin {
 public:
  // Calls `done` with true when the desktop accepted the link, on a later turn of the main loop.
  virtual void launch(const std::string& uri, std::function<void(bool launched)> done) = 0;
};

// GIO's default handler for the link's scheme.
void registerUrlLauncherPlugin(engine::PluginRegistry& registry);

}  // namespace corvanta::plugins
