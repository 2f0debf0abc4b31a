#pragma once

// The page that lists the account's signed-in devices (this one marked), signs one other device
// or all other devices out, and tells about the account's one shared Telegram authorization with a
// link to Telegram's devices page and a way to disconnect Telegram.

#include <gtkmm/box.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/widget_life.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/authentication/application/active_devices_provider.h"

namespace Gtk {
class Button;
class Label;
class ScrolledWindow;
}  // namespace Gtk
namespace corvanta::widgets {
class PullToRefresh;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::authentication {


// The localized name of a platform text the service reports ("android", "linux", ...; exact case).
std::string platformName(const l10n::AppLocalizations& texts, const std::optional<std::string>& platform);
// The icon name for a platform text: a phone, a laptop, or a generic several-devices icon.
std::string platformIconName(const std::optional<std::string>& platform);

class ActiveDevicesScreen : public Gtk::Box {
 public:
  explicit ActiveDevicesScreen(state::ProviderContainer& container);
  ~ActiveDevicesScreen() override;

  // The pull-down refresh: reloads the list and keeps the indicator turning until it answered.
  void refresh();
  bool refreshIndicatorShown() const;

  // What the list shows now.
  enum class Shown { loading, error, data };
  Shown shown() const { return shown_; }
  bool deviceBusy(const std::string& deviceId) const;
  bool signOutOthersBusy() const { return othersBusy_; }

 private:
  struct DeviceControls {
    Gtk::Button* signOut = nullptr;
  };
  void render();
  void renderData(const l10n::AppLocalizations& texts, const ActiveDevices& devices);
  Gtk::Widget* deviceTile(const l10n::AppLocalizations& texts, const DeviceSession& device, bool isThisDevice);
  Gtk::Widget* signOutOthersButton(const l10n::AppLocalizations& texts, const std::string& currentId);
  Gtk::Widget* telegramAuthorization(const l10n::AppLocalizations& texts, const DeviceSessionList& sessions);
  Gtk::Widget* message(const std::string& text);
  void updateControls();
  void onStateChanged();
  // The refresh's task: a new request, awaited until it answered (an error shows on the page).
  async::Task<void> reloadDevices();

  void confirmRevoke(std::string deviceId);
  void confirmRevokeOthers(std::string currentId);
  void confirmDisconnect();
  // The actions run in the screen's scope, so an action outlives the tile or button that began it;
  // they look up what is still shown when they finish.
  async::Task<void> revokeDevice(std::string deviceId);
  async::Task<void> revokeOthers(std::string currentId, widgets::MessengerRef messenger);
  async::Task<void> disconnect(widgets::MessengerRef messenger);
  bool listed(const std::string& deviceId) const;

  state::ProviderContainer& container_;
  Gtk::Label* title_ = nullptr;
  widgets::PullToRefresh* pull_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Box* content_ = nullptr;
  Shown shown_ = Shown::loading;
  std::vector<std::string> listedIds_;
  std::optional<ActiveDevices> rendered_;  // the list on the page
  std::map<std::string, bool> busy_;  // device id → its sign-out request runs
  std::map<std::string, DeviceControls> tiles_;
  bool othersBusy_ = false;
  Gtk::Button* othersButton_ = nullptr;
  Gtk::Widget* othersSpinner_ = nullptr;
  Gtk::Widget* othersIcon_ = nullptr;
  bool blockShown_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;  // last: actions still running are cancelled first
};

}  // namespace corvanta::authentication
