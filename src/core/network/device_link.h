#pragma once

// Whether the device has any network link at all: nothing until the platform's first report.

#include <optional>

#include "core/state/provider.h"

namespace corvanta::network {

class ConnectivitySource;

class DeviceLinkController final : public state::Controller<std::optional<bool>> {
 public:
  explicit DeviceLinkController(std::shared_ptr<ConnectivitySource> source);
  ~DeviceLinkController() override;

 private:
  std::shared_ptr<ConnectivitySource> source_;
  int listener_ = 0;
};

extern const state::ControllerProvider<DeviceLinkController> deviceHasLinkProvider;

}  // namespace corvanta::network
