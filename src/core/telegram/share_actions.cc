/*
 * Runs the share commands as coroutines: build a link with TelegramShare, then open it or copy it,
 * and tell the screen what came of it. Commands that share to Telegram first ask sharingIsOff,
 * which shows its own message, and only then report to telemetry and open the link. Failures while
 * opening are reduced to a plain false by openLink, so the commands have one error message to
 * show.
 */
#include "core/telegram/share_actions.h"

#include "core/config/remote_config_controller.h"
#include "core/telemetry/telemetry_service.h"

namespace corvanta::telegram {
namespace {

// The service's client configuration decides whether sharing is switched off.
class RemoteSharingSwitch final : public SharingSwitch {
 public:
  explicit RemoteSharingSwitch(state::ProviderContainer* container) : container_(container) {}
  bool sharingDisabled() const override {
    // The configuration is read on each call, so the long-lived switch object follows later
    // changes to it.
    return container_->read(config::remoteConfigControllerProvider).isDisabled(config::RemoteFeature::sharing);
  }

 private:
  state::ProviderContainer* container_;
};

void trackEvent(state::ProviderContainer& registry, const std::string& name, const telemetry::Properties& props = {}) {
  // Without a telemetry service the event is dropped and the command goes on.
  if (auto service = registry.read(telemetry::telemetryProvider)) service->track(name, props);
}

// An exception from the launcher and a launch that reports false look the same to the caller.
async::Task<bool> openLink(state::ProviderContainer* registry, std::string uri) {
  auto launcher = registry->read(externalLinkLauncherProvider);
  try {
    co_return co_await TelegramShare::open(launcher, std::move(uri));
  } catch (...) {
  }
  co_return false;
}

}  // namespace

const state::Provider<std::shared_ptr<SharingSwitch>> sharingSwitchProvider(
    [](state::Ref& ref) -> std::shared_ptr<SharingSwitch> {
      return std::make_shared<RemoteSharingSwitch>(&ref.container());
    },
    state::Lifetime::keepAlive);

bool sharingIsOff(ShareScreen& screen, state::ProviderContainer& registry) {
  auto sharing = registry.read(sharingSwitchProvider);
  // A missing switch counts as sharing being allowed.
  if (!sharing || !sharing->sharingDisabled()) return false;
  screen.show(ShareMessage::featureSwitchedOff);
  return true;
}

async::Task<void> openMediaInTelegram(std::shared_ptr<ShareScreen> screen, state::ProviderContainer* registry,
                                      SharedMedia item) {
  auto link = TelegramShare::messageLink(item);
  // There is no link when the item has no message id or its chat id lacks the "-100" form.
  if (!link) {
    screen->show(ShareMessage::openInTelegramUnavailable);
    co_return;
  }
  trackEvent(*registry, "open_in_telegram");
  if (!co_await openLink(registry, *link)) screen->show(ShareMessage::unexpectedError);
}

async::Task<void> copyMediaLink(std::shared_ptr<ShareScreen> screen, SharedMedia item) {
  auto link = TelegramShare::messageLink(item);
  if (!link) {
    screen->show(ShareMessage::openInTelegramUnavailable);
    co_return;
  }
  co_await screen->copyToClipboard(*link);
  // The screen may have gone during the copy; the shared pointer keeps the object alive, not the
  // display.
  if (screen->mounted()) screen->show(ShareMessage::inviteFriendsCopied);
}

async::Task<void> shareMediaLinkToTelegram(std::shared_ptr<ShareScreen> screen, state::ProviderContainer* registry,
                                           SharedMedia item, std::string messageTemplate) {
  auto link = TelegramShare::shareLink(item, messageTemplate);
  if (!link) {
    screen->show(ShareMessage::openInTelegramUnavailable);
    co_return;
  }
  // Checked after the link, so an item without one gets the "unavailable" message even when
  // sharing is off. A switched-off share is not counted as opened.
  if (sharingIsOff(*screen, *registry)) co_return;
  trackEvent(*registry, "share_opened", {{"kind", item.kind}});
  if (!co_await openLink(registry, *link)) screen->show(ShareMessage::unexpectedError);
}

async::Task<void> copyPlaylistLink(std::shared_ptr<ShareScreen> screen, SharedPlaylist playlist) {
  // Needs only the playlist's id, so there is no "unavailable" case as there is for media.
  std::string link = TelegramShare::playlistOpenLink(playlist.id);
  co_await screen->copyToClipboard(std::move(link));
  if (screen->mounted()) screen->show(ShareMessage::inviteFriendsCopied);
}

async::Task<void> sharePlaylistLinkToTelegram(std::shared_ptr<ShareScreen> screen, state::ProviderContainer* registry,
                                              SharedPlaylist playlist, std::string message) {
  const std::string link = TelegramShare::playlistShareLink(playlist, message);
  if (sharingIsOff(*screen, *registry)) co_return;
  trackEvent(*registry, "share_opened", {{"kind", playlist.kind}, {"target", std::string("playlist")}});
  if (!co_await openLink(registry, link)) screen->show(ShareMessage::unexpectedError);
}

}  // namespace corvanta::telegram
