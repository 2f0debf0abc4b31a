/*
 * Keeps plug-ins by name: registering a name again replaces the earlier plug-in, and an unknown
 * name gives null.
 */
#include "engine/plugin_registry.h"

namespace corvanta::engine {

void PluginRegistry::registerPlugin(std::string name, std::shared_ptr<Plugin> plugin) {
  plugins_[std::move(name)] = std::move(plugin);
}

Plugin* PluginRegistry::lookup(std::string_view name) const {
  auto it = plugins_.find(name);
  return it == plugins_.end() ? nullptr : it->second.get();
}

}  // namespace corvanta::engine
