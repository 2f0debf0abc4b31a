#include "core/network/device_link.h"

#include "core/network/connectivity.h"
#include "core/network/network_providers.h"

namespace corvanta::network {

namespace {

std::optional<bool> linkOf(const std::optional<std::vector<LinkTransport>>& report) {
  if (!report) return std::nullopt;
  return hasLink(*report);
}

}  // namespace

DeviceLinkController::DeviceLinkController(std::shared_ptr<ConnectivitySource> source)
    : Controller(linkOf(source->current())), source_(std::move(source)) {
  listener_ = source_->listen([this](const std::vector<LinkTransport>& transports) { setState(hasLink(transports)); });
}

DeviceLinkController::~DeviceLinkController() { source_->unlisten(listener_); }

const state::ControllerProvider<DeviceLinkController> deviceHasLinkProvider([](state::Ref& ref) {
  return std::make_unique<DeviceLinkController>(ref.watch(connectivitySourceProvider));
});

}  // namespace corvanta::network
