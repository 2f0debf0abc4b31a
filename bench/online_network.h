/*
 * Supplies provider overrides that put a manual connectivity source, preset to Wi-Fi, in a
 * registry and build its status controller on that same source, so both see one link state.
 */
#pragma once

// The network of a benchmark's registry: online over Wi-Fi and never probed.

#include <memory>
#include <vector>

#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"

namespace corvanta::bench {

struct OnlineNetwork {
  std::vector<state::Override> overrides() {
    // A local copy of the pointer lets the controller factory share ownership of the source
    // without capturing this.
    auto source = connectivity;
    return {
        network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(source)),
        network::networkStatusControllerProvider.overrideWith([source](state::Ref&) {
          return std::make_unique<network::NetworkStatusController>(
              source, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
        }),
    };
  }
  std::shared_ptr<network::ManualConnectivitySource> connectivity =
      std::make_shared<network::ManualConnectivitySource>(
          std::vector<network::LinkTransport>{network::LinkTransport::wifi});
};

}  // namespace corvanta::bench
