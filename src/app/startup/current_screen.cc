/*
 * Defines the keep-alive provider, which builds its `CurrentScreen` without reading other
 * providers.
 */
#include "app/startup/current_screen.h"

namespace corvanta::app {

const state::ControllerProvider<CurrentScreen> currentScreenProvider(
    [](state::Ref&) { return std::make_unique<CurrentScreen>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::app
