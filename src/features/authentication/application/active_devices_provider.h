#pragma once

// The account's signed-in devices as the devices screen shows them, with this installation's
// device id for the signed-in user. Auto-disposed: opening the screen again loads afresh. It never
// retries by itself; a failed load stays an error until the provider is invalidated.

#include <optional>
#include <string>

#include "core/state/provider.h"
#include "features/authentication/domain/auth_api.h"

namespace corvanta::authentication {

struct ActiveDevices {
  // This installation's device id for the signed-in user; none without a user or a stored id.
  std::optional<std::string> currentId;
  DeviceSessionList sessions;
  bool operator==(const ActiveDevices&) const = default;
};

extern const state::FutureProvider<ActiveDevices> activeDevicesProvider;

}  // namespace corvanta::authentication
