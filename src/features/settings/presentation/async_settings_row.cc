/*
 * Builds settings rows for values that arrive asynchronously, replacing the child widgets at each
 * change of state rather than editing them. In the switch row, values come in through update and
 * user changes through change, which starts a coroutine that awaits the save and then rebuilds the
 * row. The save's outcome never writes value_, so the switch moves to a new value only when update
 * delivers one. Rows report to the settings screen around them once their content is in place.
 */
#include "features/settings/presentation/async_settings_row.h"

#include <gtkmm.h>

#include "app/widgets/accessibility.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/network/network_errors.h"
#include "core/state/provider.h"
#include "features/playback/data/local_settings_exception.h"
#include "features/settings/presentation/settings_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::settings {
namespace {

// Rethrows the stored exception to tell its type, so `error` must not be null. A local save
// failure is recognised first; anything else is swallowed here and sorted into network or general
// failure below.
std::string failureTextOf(const l10n::AppLocalizations& t, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const playback::LocalSettingsException&) {
    return t.settingLocalSaveFailed();
  } catch (...) {
  }
  return network::isNetworkFailure(error) ? t.offlineChangeNotSaved() : t.settingsChangeNotSaved();
}

void clearBox(Gtk::Box& box) {
  widgets::discardChildren(box);
}

// "Loading setting…" (disabled) while there is no value yet, else "Could not be read", which reloads.
widgets::SettingsRow& placeholderRow(const l10n::AppLocalizations& t, const std::string& icon,
                                     const std::string& title, bool failed, std::function<void()> retryLoad) {
  auto* row = Gtk::make_managed<widgets::SettingsRow>(icon, false);
  row->set_name(failed ? "settings-row-unavailable" : "settings-row-loading");
  row->setTexts(title, failed ? t.settingUnavailable() : t.settingLoading());
  if (failed) {
    row->signal_clicked().connect([retryLoad = std::move(retryLoad)] {
      if (retryLoad) retryLoad();
    });
  } else {
    row->set_sensitive(false);
  }
  return *row;
}

}  // namespace

// Walks up to the nearest SettingsScreen. A row that is not yet inside one reports nothing.
void tellPageRowReady(Gtk::Widget& row) {
  for (Gtk::Widget* up = row.get_parent(); up; up = up->get_parent()) {
    if (auto* screen = dynamic_cast<SettingsScreen*>(up)) {
      screen->pageRowReady();
      return;
    }
  }
}

AsyncValueRow::AsyncValueRow(std::string icon, std::string title, std::function<void()> retryLoad)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      icon_(std::move(icon)),
      title_(std::move(title)),
      retryLoad_(std::move(retryLoad)) {
  showLoading();
}

void AsyncValueRow::clear() { clearBox(*this); }

void AsyncValueRow::showLoading() {
  clear();
  pack_start(placeholderRow(widgets::localizationsFor(*this), icon_, title_, false, nullptr), false, false);
  show_all();
}

void AsyncValueRow::showLoadError() {
  clear();
  pack_start(placeholderRow(widgets::localizationsFor(*this), icon_, title_, true, retryLoad_), false, false);
  show_all();
  tellPageRowReady(*this);
}

// `row` must not have a parent yet, because GTK does not pack a widget that is already in a
// container.
void AsyncValueRow::showRow(Gtk::Widget& row) {
  clear();
  pack_start(row, false, false);
  show_all();
  tellPageRowReady(*this);
}

AsyncSwitchRow::AsyncSwitchRow(AsyncSwitchConfig config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), config_(std::move(config)) {
  // Built again in the window's language once placed in it (and when that changes).
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    if (!in_destruction()) rebuild();
  });
}

AsyncSwitchRow::~AsyncSwitchRow() { *alive_ = false; }

void AsyncSwitchRow::keep(state::Subscription subscription) {
  // Keeping another subscription releases the one held before.
  subscription_ = std::make_unique<state::Subscription>(std::move(subscription));
}

// Leaves lastError_ alone, so a failure line stays through new values until the next change is
// started.
void AsyncSwitchRow::update(const state::AsyncValue<bool>& value) {
  value_ = value;
  rebuild();
}

std::string AsyncSwitchRow::failureText() const { return failure_ ? std::string(failure_->get_text()) : std::string(); }

void AsyncSwitchRow::change(bool on, bool isRetry) {
  if (saving_ || value_.isRefreshing() || !config_.save) return;
  // Both fields are set before the rebuild, so the new row already shows the spinner, is
  // insensitive and has no old failure line. It still shows the old value, as value_ is untouched.
  saving_ = true;
  lastError_ = nullptr;
  rebuild();
  async::spawn(scope_, run(this, alive_, on, isRetry));
}

// Static, with the row's lifetime passed as a weak pointer, because the row may be destroyed while
// the save is awaited. Nothing of `self` may be touched after the await until `life` has been
// checked.
async::Task<void> AsyncSwitchRow::run(AsyncSwitchRow* self, std::weak_ptr<bool> life, bool on, bool isRetry) {
  std::exception_ptr failure;
  try {
    const auto& action = isRetry && self->config_.retry ? self->config_.retry : self->config_.save;
    co_await action(on);
  } catch (...) {
    // Kept instead of passed on, so that saving_ is reset after a failure too and the row accepts
    // changes again.
    failure = std::current_exception();
  }
  if (life.expired()) co_return;
  if (failure) {
    self->lastTried_ = on;
    self->lastError_ = failure;
  }
  self->saving_ = false;
  self->rebuild();
}

void AsyncSwitchRow::rebuild() {
  clearBox(*this);
  // The old widgets are gone after clearing, so the pointers to them are reset before any path can
  // return. Callers must not hold on to what switchRow() or retryButton() gave them across a
  // rebuild.
  switchRow_ = nullptr;
  failure_ = nullptr;
  retryButton_ = nullptr;
  const l10n::AppLocalizations& t = widgets::localizationsFor(*this);
  const bool* value = value_.valueOrNull();
  // The error state is looked at only when there is no value; an error that comes with a value
  // still shows the switch.
  if (!value) {
    pack_start(placeholderRow(t, config_.icon, config_.title, value_.hasError(), config_.retryLoad), false, false);
    show_all();
    tellPageRowReady(*this);
    return;
  }

  const bool busy = saving_ || value_.isRefreshing();
  auto* line = Gtk::make_managed<Gtk::Overlay>();
  switchRow_ = Gtk::make_managed<widgets::SettingsRow>(config_.icon, true);
  switchRow_->setTexts(config_.title, config_.subtitle ? config_.subtitle(*value) : "");
  // No change while one runs.
  switchRow_->set_sensitive(!busy && static_cast<bool>(config_.save));
  updating_ = true;
  // Set before the handler below is connected, so showing the controller's value does not start a
  // save.
  switchRow_->toggle()->set_active(*value);
  updating_ = false;
  switchRow_->toggle()->property_active().signal_changed().connect([this] {
    if (updating_ || !switchRow_) return;
    const bool wanted = switchRow_->toggle()->get_active();
    if (saving_ || value_.isRefreshing() || !config_.save) {
      // No change while one runs: the switch is shown again with the controller's value (not from
      // inside its own notification, which would flip it back and forth).
      Glib::signal_idle().connect_once([this, life = std::weak_ptr<bool>(alive_)] {
        // The idle callback can run after the row is gone, so it checks the lifetime before using
        // `this`.
        if (!life.expired()) rebuild();
      });
      return;
    }
    change(wanted);
  });
  line->add(*switchRow_);
  if (busy) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("settings-row-saving");
    spinner->set_size_request(16, 16);
    spinner->set_halign(Gtk::ALIGN_END);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->set_margin_end(56);
    spinner->start();
    widgets::setAccessibleName(*spinner, t.settingSaving());
    widgets::setLiveRegion(*spinner);
    // An overlay child adds nothing to the size of the line, so the row does not grow when a save
    // starts.
    line->add_overlay(*spinner);
  }
  pack_start(*line, false, false);

  if (lastError_ && lastTried_) {
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    bar->set_margin_start(16);
    bar->set_margin_end(16);
    bar->set_margin_bottom(8);
    failure_ = Gtk::make_managed<Gtk::Label>(failureTextOf(t, lastError_));
    failure_->set_name("settings-row-failure");
    failure_->set_xalign(0);
    failure_->set_line_wrap(true);
    failure_->get_style_context()->add_class("fg-error");
    widgets::setLiveRegion(*failure_);
    bar->pack_start(*failure_, true, true);
    retryButton_ = Gtk::make_managed<Gtk::Button>(t.retry());
    retryButton_->get_style_context()->add_class("text");
    // Copies the value that failed, not the one shown. If switching from off to on fails, the
    // switch is back at off while the button calls change(true, true).
    const bool again = *lastTried_;
    retryButton_->signal_clicked().connect([this, again] { change(again, true); });
    bar->pack_end(*retryButton_, false, false);
    pack_start(*bar, false, false);
  }
  show_all();
  tellPageRowReady(*this);
}

}  // namespace corvanta::settings
