#pragma once

// How the services in core reach the features above them. Core never names a feature: where one of
// its services needs something a feature owns (who is signed in, ...), it declares what it needs
// and builds without it by default; the registry of the run gets the owners' answers here, once,
// when the start-up creates it.
//
//   auto registry = std::make_unique<state::ProviderContainer>(coreWiring());

#include <vector>

#include "core/state/provider.h"

namespace corvanta::app {

std::vector<state::Override> coreWiring();

}  // namespace corvanta::app
