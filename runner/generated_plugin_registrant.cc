/*
 * Runs a fixed table of plug-in registrars against one registry, front to back, so the table's
 * order alone decides the order of registration.
 */
#include "runner/generated_plugin_registrant.h"

#include "engine/plugin_registry.h"
#include "plugins/player_library/player_library.h"
#include "plugins/secure_storage/secure_storage.h"
#include "plugins/url_launcher/url_launcher.h"
#include "plugins/video_output/video_output.h"

namespace {

using Registrar = void (*)(corvanta::engine::PluginRegistry&);

// One registrar per native plug-in, in the order the application expects them.
void register_secure_storage_plugin(corvanta::engine::PluginRegistry& r) { corvanta::plugins::registerSecureStoragePlugin(r); }
void register_player_library_plugin(corvanta::engine::PluginRegistry& r) { corvanta::plugins::registerPlayerLibraryPlugin(r); }
void register_video_output_plugin(corvanta::engine::PluginRegistry& r) { corvanta::plugins::registerVideoOutputPlugin(r); }
void register_url_launcher_plugin(corvanta::engine::PluginRegistry& r) { corvanta::plugins::registerUrlLauncherPlugin(r); }

// A wrapper defined above takes effect only through its entry here; the array takes its length
// from the list, so the loop below needs no count.
constexpr Registrar kRegistrars[] = {
    register_secure_storage_plugin,
    register_player_library_plugin,
    register_video_output_plugin,
    register_url_launcher_plugin,
};

}  // namespace

// No state is kept between calls, so a second call runs each registrar again.
void register_plugins(corvanta::engine::PluginRegistry& registry) {
  for (Registrar registrar : kRegistrars) registrar(registry);
}
