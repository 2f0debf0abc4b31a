/*
 * Turns connectivity reports into a single yes-or-no state. One controller class serves both
 * providers, which differ only in the question passed at construction. The first state comes from
 * the source's last report, and each later report replaces it through the listener.
 */
#include "core/network/device_link.h"

#include "core/network/connectivity.h"
#include "core/network/link_transports.h"
#include "core/network/network_providers.h"

namespace corvanta::network {

namespace {

bool answer(DeviceLinkController::Question question, const std::vector<LinkTransport>& transports) {
  return question == DeviceLinkController::Question::metered ? isMeteredTransport(transports) : hasLink(transports);
}

std::optional<bool> answerOf(DeviceLinkController::Question question,
                             const std::optional<std::vector<LinkTransport>>& report) {
  // Without a report the state stays empty, so watchers can tell "not known yet" from "no".
  if (!report) return std::nullopt;
  return answer(question, *report);
}

}  // namespace

// The base class is initialized before the members, so source is still usable for the first answer
// before it is moved into source_.
DeviceLinkController::DeviceLinkController(std::shared_ptr<ConnectivitySource> source, Question question)
    : Controller(answerOf(question, source->current())), source_(std::move(source)), question_(question) {
  listener_ = source_->listen(
      [this](const std::vector<LinkTransport>& transports) { setState(answer(question_, transports)); });
}

// The listener captures this, and the shared source may outlive the controller, so it has to be
// removed here.
DeviceLinkController::~DeviceLinkController() { source_->unlisten(listener_); }

const state::ControllerProvider<DeviceLinkController> deviceHasLinkProvider([](state::Ref& ref) {
  return std::make_unique<DeviceLinkController>(ref.watch(connectivitySourceProvider));
});

const state::ControllerProvider<DeviceLinkController> deviceLinkIsMeteredProvider([](state::Ref& ref) {
  return std::make_unique<DeviceLinkController>(ref.watch(connectivitySourceProvider),
                                                DeviceLinkController::Question::metered);
});

}  // namespace corvanta::network
