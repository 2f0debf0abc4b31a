#pragma once

// Moving playback between signed-in devices of one account. The sender is a button in the full
// player's header: it lists the account's other devices and sends the current item and position to
// the chosen one. The receiver is an invisible wrapper around the whole signed-in frame: it offers
// incoming hand-offs in a dialog, answers them, starts the continuation with an undo, and follows the
// hand-off this device sent, pausing here once the other device reports that it started.
//
// The shell wraps its frame in a `PlaybackHandoffInbox`; the inbox runs a pass after
// its first frame, on every return to the front and every 5 s while a sent hand-off is followed.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/authentication/application/active_devices_provider.h"
#include "features/playback/application/playback_handoff_flow.h"
#include "features/telegram_sources/domain/telegram_indexed_media.h"

namespace corvanta::widgets {
class ModalRoute;
class SnackBarController;
}  // namespace corvanta::widgets

namespace corvanta::playback {

class BackgroundPlaybackWatch;

// What the hand-off screens use of the rest of the program; `playbackHandoffServicesFor` wires the
// application's own, tests give fakes.
struct PlaybackHandoffServices {
  std::function<std::shared_ptr<PlaybackHandoffRepository>()> repository;
  std::shared_ptr<HandoffPlayback> playback;
  // The signed-in user's id (while the sign-in state loads or has failed, the previous one); none
  // when nobody is signed in.
  std::function<std::optional<std::string>()> signedInUserId;
  // Calls `changed` on every change of the sign-in state for as long as the handle is kept.
  std::function<std::shared_ptr<void>(std::function<void()> changed)> watchSignIn;
  // The account's devices loaded afresh.
  std::function<async::Task<authentication::ActiveDevices>()> activeDevices;
  // The service's records of one media id, with the current access token.
  std::function<async::Task<std::vector<telegram_sources::TelegramIndexedMedia>>(std::string mediaId)> loadMedia;
  // A fresh random version-4 UUID.
  std::function<std::string()> newKey;
};

PlaybackHandoffServices playbackHandoffServicesFor(state::ProviderContainer& container);

class PlaybackHandoffInbox : public Gtk::Box {
 public:
  static constexpr std::chrono::seconds kFollowUpInterval{5};

  // Wraps `child` (a managed widget, the shell's frame) for `userId`.
  PlaybackHandoffInbox(state::ProviderContainer& container, std::string userId, Gtk::Widget& child,
                       PlaybackHandoffServices services);
  ~PlaybackHandoffInbox() override;

  // The nearest inbox at or above `widget`, or null.
  static PlaybackHandoffInbox* of(Gtk::Widget& widget);

  // One pass of follow-up and receiving; `done` runs when it is over (at once while another pass
  // runs or the inbox is not current), never once the inbox is gone.
  void check(std::function<void()> done = {});
  // Mounted, and its user is the signed-in one.
  bool current() const;

  const std::string& userId() const { return userId_; }
  PlaybackHandoffServices& services() { return services_; }
  state::ProviderContainer& container() { return container_; }
  bool busy() const { return busy_; }
  bool foreground() const { return foreground_; }
  bool following() const { return static_cast<bool>(timer_); }
  int passes() const { return passes_; }
  // The incoming offer's dialog while it is open.
  widgets::ModalRoute* incomingDialog() const;

 private:
  static async::Task<void> pass(PlaybackHandoffInbox* self);
  static async::Task<void> followUp(PlaybackHandoffInbox* self);
  static async::Task<void> receive(PlaybackHandoffInbox* self);
  static async::Task<void> accept(PlaybackHandoffInbox* self, PlaybackHandoff offer, std::string key);
  void sentChanged();
  void tick();
  void userChanged();
  void finishPass();
  void notice(const std::string& text);
  bool expired(const PlaybackHandoff& handoff) const;
  std::optional<SentPlaybackHandoff> sent() const;
  void clearSent();

  state::ProviderContainer& container_;
  std::string userId_;
  PlaybackHandoffServices services_;
  bool busy_ = false;
  bool foreground_ = true;
  int passes_ = 0;
  std::shared_ptr<widgets::ModalRoute> dialog_;
  std::unique_ptr<async::Timer> timer_;
  std::vector<std::function<void()>> waiters_;
  std::shared_ptr<widgets::SnackBarController> undoNotice_;
  state::Subscription sentWatch_;
  state::Subscription lifecycle_;
  std::shared_ptr<void> signIn_;
  bool firstFrame_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;  // last: cancelled first
};

// The devices button of the full player's header.
class PlaybackHandoffButton : public Gtk::Button {
 public:
  // `services` none: those of the enclosing inbox, else the container's own.
  PlaybackHandoffButton(state::ProviderContainer& container, std::string userId,
                        std::optional<PlaybackHandoffServices> services = std::nullopt);
  ~PlaybackHandoffButton() override;

  // What a press does.
  void send();
  // The device dialog while it is open.
  widgets::ModalRoute* dialog() const { return dialog_.get(); }

 private:
  static async::Task<void> sendFlow(PlaybackHandoffButton* self);
  PlaybackHandoffServices& services();
  bool sameUser();
  void notice(const std::string& text);

  state::ProviderContainer& container_;
  std::string userId_;
  std::optional<PlaybackHandoffServices> own_;
  std::shared_ptr<widgets::ModalRoute> dialog_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;  // last: cancelled first
};

// Whether the battery playback help is due at start-up: never on this platform, answered at once.
async::Task<bool> showBatteryPlaybackHelpIfDue(Gtk::Widget& context, const BackgroundPlaybackWatch& watch);

}  // namespace corvanta::playback
