#include "core/navigation/current_screen.h"

namespace corvanta::navigation {

// g++ 12 takes the moved-from argument's inlined comparison for an uninitialised read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void CurrentScreen::show(std::string name) { setState(std::move(name)); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

const state::ControllerProvider<CurrentScreen> currentScreenProvider(
    [](state::Ref&) { return std::make_unique<CurrentScreen>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::navigation
