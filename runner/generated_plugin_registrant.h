#pragma once

namespace corvanta::engine {
class PluginRegistry;
}

// Registers the native plug-ins the application looks up.
void register_plugins(corvanta::engine::PluginRegistry& registry);
