#pragma once

// The rows of the privacy, notifications, help and about pages that carry logic of their own: the
// consent texts per scope, the Telegram bot link, the notification switches with the bot's status,
// the impact subtitle and the version footer.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/task.h"
#include "core/state/async_value.h"
#include "features/consent/domain/forward_consent.h"
#include "features/engagement/data/http_engagement_repository.h"
#include "features/engagement/domain/engagement.h"

namespace corvanta::async {
class TaskScope;
}
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class SettingsRow;
}

namespace corvanta::settings {

// The texts and icon of a consent row and its dialog.
struct ConsentCopy {
  std::string title;
  std::string on;   // the subtitle while granted
  std::string off;  // the subtitle while not granted
  std::string dialogTitle;
  std::string dialogBody;
  std::string confirm;
  std::string icon;
};
// Raises std::invalid_argument for the terms, which have no row.
ConsentCopy consentCopy(const l10n::AppLocalizations& texts, consent::ForwardConsentScope scope);

// The bot's user name when the service sent one that may go into a link, else none.
std::optional<std::string> botUserName(const engagement::NotificationPreferences& preferences);
// The bot's public link that starts it for this program.
std::string botLink(std::string_view userName);

// "Corvanta 1.0.0 (26428 · commit)" in the language's digits.
std::string versionFooter(const l10n::AppLocalizations& texts);
// The impact row's subtitle for the state of the user's requests.
std::string impactSubtitle(const l10n::AppLocalizations& texts,
                           const state::AsyncValue<engagement::FeedbackList>& value);

// The notification switches: a progress indicator while loading, one row that reloads after a load
// error, else the product and request switches and, when the service names a valid bot, the
// Telegram switch with its status line; each switch is the row of its own catalogue entry. While the
// status is waiting, each return of the application to the front reads the preferences again.
class NotificationSwitches : public Gtk::Box {
 public:
  // `tasks` belong to the screen holding the switches; `targetRow` and `rowsLoading` are those of
  // the page's section context (none: the rows go in as they are).
  NotificationSwitches(state::ProviderContainer& container, async::TaskScope& tasks,
                       std::function<Gtk::Widget*(const std::string&, Gtk::Widget&)> targetRow = nullptr,
                       std::function<void(const std::vector<std::string>&, bool)> rowsLoading = nullptr);
  ~NotificationSwitches() override;

  // The Telegram switch's row while shown, else null.
  widgets::SettingsRow* telegramSwitch() const { return telegramSwitch_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;

 private:
  void render();
  void renderRows();
  // Adds `row` as the row of `entryId`.
  void addRow(const std::string& entryId, Gtk::Widget& row);
  void onForeground();
  void change(engagement::PreferencesUpdate update, std::optional<std::string> botToOpen);
  static async::Task<void> run(NotificationSwitches* self, std::weak_ptr<bool> life,
                               engagement::PreferencesUpdate update, std::optional<std::string> botToOpen);

  state::ProviderContainer& container_;
  async::TaskScope& tasks_;
  state::AsyncValue<engagement::NotificationPreferences> value_ =
      state::AsyncValue<engagement::NotificationPreferences>::loading();
  bool resumed_ = true;
  widgets::SettingsRow* telegramSwitch_ = nullptr;
  std::function<Gtk::Widget*(const std::string&, Gtk::Widget&)> targetRow_;
  std::function<void(const std::vector<std::string>&, bool)> rowsLoading_;
  bool loadingTold_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::settings
