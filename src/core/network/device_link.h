#pragma once

// Whether the device has any network link at all, and whether that link is metered (neither Wi-Fi
// nor Ethernet): nothing until the platform's first report.

#include <optional>

#include "core/state/provider.h"

namespace corvanta::network {

class ConnectivitySource;

class DeviceLinkController final : public state::Controller<std::optional<bool>> {
 public:
  enum class Question { hasLink, metered };
  explicit DeviceLinkController(std::shared_ptr<ConnectivitySource> source, Question question = Question::hasLink);
  ~DeviceLinkController() override;

 private:
  std::shared_ptr<ConnectivitySource> source_;
  Question question_;
  int listener_ = 0;
};

extern const state::ControllerProvider<DeviceLinkController> deviceHasLinkProvider;
extern const state::ControllerProvider<DeviceLinkController> deviceLinkIsMeteredProvider;

}  // namespace corvanta::network
