#include "runner/generated_plugin_registrant.h"

#include "engine/plugin_registry.h"

void register_plugins(corvanta::engine::PluginRegistry&) {}
