#pragma once

namespace corvanta::engine {
class PluginRegistry;
}

// Registers the native plug-ins the application looks up, each through its own registrar, in
// this order: secure credential storage, loading of the player library, video output, opening
// URLs in external applications.
void register_plugins(corvanta::engine::PluginRegistry& registry);
