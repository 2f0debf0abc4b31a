/*
 * Shows one platform as a row whose trailing mark follows the user's registered set, and registers
 * the platform on a click. The click starts a task and changes nothing in the row itself; the
 * outcome returns through the watched provider, which updates loading_ and registered_ and calls
 * apply(). apply() alone turns these two fields into the subtitle, the marks, the sensitivity and
 * the accessibility state. The sheet at the end wraps a single such row.
 */
#include "features/engagement/presentation/platform_interest_tile.h"

#include <gtkmm.h>

#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/widgets/watch_binding.h"
#include "features/engagement/application/platform_interest_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

namespace {

// Holds no pointer to the row, so the row may be destroyed during the call. The failure text is
// passed in ready translated, because afterwards there may be no widget left to ask for the
// language. Success shows no message: the row changes through its watch. The controller is a plain
// pointer and must stay valid while register_ uses it.
async::Task<void> registerFromTile(PlatformInterestController* controller, std::string platformKey,
                                   std::weak_ptr<bool> rowAlive, widgets::MessengerRef messenger,
                                   std::string failedText) {
  try {
    co_await controller->register_(std::move(platformKey));
  } catch (...) {
    // An expired pointer means the row is gone, and the failure is then dropped without a message.
    if (rowAlive.lock()) messenger.show(failedText);
  }
}

// Work started from a row outlives neither the row's controller nor the process's loop.
async::TaskScope& tileTasks() {
  // Built at the first tap and shared by all tiles, so destroying one tile does not destroy the
  // scope its call runs in.
  static async::TaskScope scope;
  return scope;
}

}  // namespace

// The child pointers have no initial value in the class, so all of them must be created before the
// watch and the language callback are bound, as both call apply(), which uses them.
PlatformInterestTile::PlatformInterestTile(state::ProviderContainer& container, std::string userId,
                                           std::string platformKey)
    : container_(container), userId_(std::move(userId)), platformKey_(std::move(platformKey)) {
  set_name("platform-interest-" + platformKey_);
  get_style_context()->add_class("list-row");
  set_relief(Gtk::RELIEF_NONE);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  // Any key other than "windows" gets the phone icon, and likewise the iOS title and spoken name;
  // a third platform would need all three places changed.
  icon->set_from_icon_name(platformKey_ == "windows" ? "computer-symbolic" : "phone-symbolic",
                           Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class("list-row-icon");
  row->pack_start(*icon, Gtk::PACK_SHRINK);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  // A product name: laid out left to right in every language (a left-to-right isolate), at the row's
  // start.
  title_ = Gtk::make_managed<Gtk::Label>(std::string("\u2066") + (platformKey_ == "windows" ? "Windows" : "iOS") +
                                         "\u2069");
  title_->set_xalign(0);
  title_->get_style_context()->add_class("list-row-title");
  subtitle_ = Gtk::make_managed<Gtk::Label>();
  subtitle_->set_xalign(0);
  subtitle_->set_line_wrap(true);
  subtitle_->get_style_context()->add_class("list-row-subtitle");
  texts->pack_start(*title_, Gtk::PACK_SHRINK);
  texts->pack_start(*subtitle_, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  check_ = Gtk::make_managed<Gtk::Image>();
  check_->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  bell_ = Gtk::make_managed<Gtk::Image>();
  bell_->set_from_icon_name("preferences-system-notifications-symbolic", Gtk::ICON_SIZE_BUTTON);
  for (Gtk::Widget* mark : std::initializer_list<Gtk::Widget*>{spinner_, check_, bell_}) {
    mark->set_valign(Gtk::ALIGN_CENTER);
    // Keeps the show_all() below, and the one on the sheet's body, from revealing all three marks
    // at once; apply() picks the one to show.
    mark->set_no_show_all(true);
    row->pack_end(*mark, Gtk::PACK_SHRINK);
  }
  add(*row);
  row->show_all();

  widgets::bindWatch(*this, container_, platformInterestControllerProvider(userId_),
                     [this](const state::AsyncValue<std::set<std::string>>& value) {
                       loading_ = value.isLoading();
                       // An error counts as "not registered", so once loading ends the bell
                       // returns and the row can be tapped again. With a set holding just
                       // "windows", an "ios" row finds a count of 0 and shows the bell too.
                       const auto* keys = value.hasError() ? nullptr : value.valueOrNull();
                       registered_ = keys && keys->count(platformKey_) > 0;
                       apply();
                     });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { apply(); });
  signal_clicked().connect([this] { tapped(); });
}

// Tests in the same order as apply(): loading wins over registered, so a reload of a registered
// row reports "progress".
std::string PlatformInterestTile::trailing() const {
  if (loading_) return "progress";
  return registered_ ? "registered" : "bell";
}

Glib::RefPtr<Atk::Object> PlatformInterestTile::get_accessible_vfunc() {
  // The checked state is read through the callback, so it follows registered_ later on. The name
  // leaves out the direction marks that wrap the visible title, and apply() keeps the description
  // current after this first copy.
  return accessible_.get([this] {
    AtkObject* accessible = widgets::createToggleAccessible(*this, [this] { return registered_; });
    // Read as shown: the platform, then the line under it.
    atk_object_set_name(accessible, platformKey_ == "windows" ? "Windows" : "iOS");
    atk_object_set_description(accessible, subtitle_->get_text().c_str());
    return accessible;
  });
}

// Can be run any number of times; the comparisons below keep a repeat from announcing anything
// again.
void PlatformInterestTile::apply() {
  const auto& t = widgets::localizationsFor(*this);
  const std::string subtitle = registered_ ? t.platformInterestRegistered() : t.platformInterestBody();
  if (subtitle_->get_text() != subtitle) {
    subtitle_->set_text(subtitle);
    if (AtkObject* accessible = accessible_.made()) atk_object_set_description(accessible, subtitle.c_str());
  }
  // Tells a screen reader about a real change only: going from false to true notifies once, and a
  // language change after that finds both values equal. checkedTold_ is updated even with no
  // accessible object, since one made later reads registered_ directly.
  if (AtkObject* accessible = accessible_.made(); accessible && checkedTold_ != registered_)
    atk_object_notify_state_change(accessible, ATK_STATE_CHECKED, registered_);
  checkedTold_ = registered_;
  spinner_->set_visible(loading_);
  spinner_->property_active() = loading_;
  check_->set_visible(!loading_ && registered_);
  bell_->set_visible(!loading_ && !registered_);
  // A registered row stays insensitive, as it offers no way to withdraw the registration.
  set_sensitive(!loading_ && !registered_);
}

void PlatformInterestTile::tapped() {
  // The same condition as the sensitivity in apply(), kept for a click emitted from code. loading_
  // starts as true, so nothing is sent before the first state is known.
  if (loading_ || registered_) return;
  auto& controller = container_.controller(platformInterestControllerProvider(userId_));
  async::spawn(tileTasks(),
               registerFromTile(&controller, platformKey_, widgets::lifeOf(*this), widgets::MessengerRef::of(*this),
                                widgets::localizationsFor(*this).platformInterestFailed()));
}

// The container is captured by reference and the tile keeps that reference, so it must outlive the
// sheet. The two strings are copied into the builder.
std::shared_ptr<widgets::ModalRoute> showPlatformInterest(Gtk::Widget& context, state::ProviderContainer& container,
                                                          std::string platformKey, std::string userId) {
  return widgets::showAppSheet(context, [&container, platformKey, userId](widgets::ModalRoute&) -> Gtk::Widget* {
    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    body->set_name("platform-interest-sheet");
    body->set_margin_top(16);
    body->set_margin_bottom(24);
    body->pack_start(*Gtk::make_managed<PlatformInterestTile>(container, userId, platformKey), Gtk::PACK_SHRINK);
    body->show_all();
    return body;
  });
}

}  // namespace corvanta::engagement
