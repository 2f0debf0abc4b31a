#pragma once

// The share commands behind the media actions sheet and the playlist screens: open a media item's
// message in Telegram, copy its link, share it to Telegram, copy or share a playlist's link.
// Each action tells its outcome through the calling screen (a transient message) and reports
// "open_in_telegram" / "share_opened" to telemetry.

#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/telegram/telegram_share.h"

namespace corvanta::telegram {

enum class ShareMessage { openInTelegramUnavailable, unexpectedError, inviteFriendsCopied, featureSwitchedOff };

// What an action needs of the screen that started it.
class ShareScreen {
 public:
  virtual ~ShareScreen() = default;
  // False once the screen is gone.
  virtual bool mounted() const = 0;
  // Shows the message as a snack bar that closes by itself.
  virtual void show(ShareMessage message) = 0;
  virtual async::Task<void> copyToClipboard(std::string text) = 0;
};

// Whether the service switched sharing off (the remote client configuration's "sharing" feature).
class SharingSwitch {
 public:
  virtual ~SharingSwitch() = default;
  virtual bool sharingDisabled() const = 0;
};
// Whether the service's client configuration switched sharing off.
extern const state::Provider<std::shared_ptr<SharingSwitch>> sharingSwitchProvider;

async::Task<void> openMediaInTelegram(std::shared_ptr<ShareScreen> screen, state::ProviderContainer* registry,
                                      SharedMedia item);
async::Task<void> copyMediaLink(std::shared_ptr<ShareScreen> screen, SharedMedia item);
// `messageTemplate`: the catalogue's share text with "{title}" in place.
async::Task<void> shareMediaLinkToTelegram(std::shared_ptr<ShareScreen> screen, state::ProviderContainer* registry,
                                           SharedMedia item, std::string messageTemplate);
// True (and the message shown) when sharing is switched off.
bool sharingIsOff(ShareScreen& screen, state::ProviderContainer& registry);
async::Task<void> copyPlaylistLink(std::shared_ptr<ShareScreen> screen, SharedPlaylist playlist);
// `message`: the catalogue's share text for the playlist.
async::Task<void> sharePlaylistLinkToTelegram(std::shared_ptr<ShareScreen> screen, state::ProviderContainer* registry,
                                              SharedPlaylist playlist, std::string message);

}  // namespace corvanta::telegram
