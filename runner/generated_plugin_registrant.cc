#include "runner/generated_plugin_registrant.h"

#include "engine/plugin_registry.h"

namespace {

using Registrar = void (*)(corvanta::engine::PluginRegistry&);

// One registrar per native plug-in. Each is filled in when its plug-in joins plugins/; until then
// it registers nothing and the application sees the plug-in as absent.
void register_secure_storage_plugin(corvanta::engine::PluginRegistry&) {}
void register_player_library_plugin(corvanta::engine::PluginRegistry&) {}
void register_video_output_plugin(corvanta::engine::PluginRegistry&) {}
void register_url_launcher_plugin(corvanta::engine::PluginRegistry&) {}

constexpr Registrar kRegistrars[] = {
    register_secure_storage_plugin,
    register_player_library_plugin,
    register_video_output_plugin,
    register_url_launcher_plugin,
};

}  // namespace

void register_plugins(corvanta::engine::PluginRegistry& registry) {
  for (Registrar registrar : kRegistrars) registrar(registry);
}
