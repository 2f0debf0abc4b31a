/*
 * Puts a pending newer release before the user, either as a modal dialog that can't be dismissed
 * or as a sheet that can. runUpdateGate drives it: it awaits the pending update, checks that the
 * calling widget still exists, picks the form and waits until that form closes. Both forms are
 * built from Notes and UpdateButton; the sheet adds a button to put the update off. A click on
 * UpdateButton starts openingUpdate, which tries the release's destinations in order. Once the
 * sheet closes, its version is handed to the snooze store.
 */
#include "features/engagement/presentation/update_gate.h"

#include <glib.h>
#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "app/widgets/widget_life.h"
#include "core/config/build_constants.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/telegram/telegram_share.h"
#include "features/engagement/application/app_update.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

namespace {

// Feeds the text of the "remind later" button only. snooze() is given just the version, so
// changing this number alone changes the promise on the button, not the delay.
constexpr int kSnoozeDays = 7;

// The list and the text are taken by value because the task goes on after the click handler has
// returned. `destinations` must not be empty, as the failure path reads its last entry. If the
// first of three destinations throws and the second opens, the third is not tried and no snack bar
// appears.
async::Task<void> openingUpdate(std::shared_ptr<telegram::ExternalLinkLauncher> launcher,
                                std::vector<std::string> destinations, widgets::MessengerRef messenger,
                                std::string failedText, widgets::Timer* timer) {
  for (const std::string& destination : destinations) {
    bool opened = false;
    try {
      opened = co_await telegram::TelegramShare::open(launcher, destination);
    } catch (...) {
      // Skipped: the next destination may open.
    }
    if (opened) co_return;
  }
  // Looked up only now, after the waits: the place to show the message may have gone while the
  // destinations were being tried, and then the failure stays silent.
  widgets::SnackBarMessenger* target = messenger.get();
  if (!target) co_return;
  widgets::SnackBarContent content;
  content.message = std::move(failedText);
  content.selectableDetail = destinations.back();
  content.duration = UpdateButton::kOpenFailedDuration;
  target->show(std::move(content), timer ? *timer : widgets::mainLoopTimer());
}

// Hands the update button back through `button`, because the caller can focus it only once the
// dialog has been pushed.
Gtk::Widget* forcedUpdateDialog(state::ProviderContainer& container, const AppRelease& release, UpdateButton*& button) {
  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  dialog->set_name("update-required-dialog");
  dialog->get_style_context()->add_class("app-dialog");
  dialog->set_size_request(320, -1);
  widgets::setAccessibleRole(*dialog, ATK_ROLE_DIALOG);
  auto* title = widgets::wrappedLabel(theme::TextRole::headlineSmall, "update-required-title");
  widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
  title->set_margin_start(24);
  title->set_margin_end(24);
  title->set_margin_top(24);
  dialog->pack_start(*title, Gtk::PACK_SHRINK);
  auto* notes = Gtk::make_managed<Notes>(release, true);
  notes->set_margin_start(24);
  notes->set_margin_end(24);
  dialog->pack_start(*notes, Gtk::PACK_SHRINK);
  button = Gtk::make_managed<UpdateButton>(container, release);
  button->set_halign(Gtk::ALIGN_END);
  button->set_margin_start(24);
  button->set_margin_end(24);
  button->set_margin_bottom(24);
  dialog->pack_start(*button, Gtk::PACK_SHRINK);
  // The visible title and the dialog's accessible name are set nowhere else, so they stay the same
  // text in whichever language is shown.
  widgets::onLocalizationChanged(*dialog, [dialog, title](const l10n::AppLocalizations& t) {
    title->set_text(t.updateRequiredTitle());
    widgets::setAccessibleName(*dialog, t.updateRequiredTitle());
  });
  dialog->show_all();
  return dialog;
}

// `context` is a plain pointer that may dangle after a wait, so `life` has to be checked before it
// is used. The result is false when loading fails, nothing is pending, the widget has gone, or
// `forcedOnly` meets an optional update; it is true only after a dialog or sheet was shown and
// closed.
async::Task<bool> runUpdateGate(Gtk::Widget* context, std::weak_ptr<bool> life, state::ProviderContainer* container,
                                bool forcedOnly) {
  std::optional<PendingUpdate> pending;
  try {
    pending = co_await state::futureOf(container, &pendingUpdateProvider);
  } catch (...) {
    co_return false;
  }
  const auto alive = life.lock();
  if (!pending || !alive || !*alive) co_return false;
  if (forcedOnly && !pending->forced) co_return false;
  // Counted after the checks and before the form is chosen, so forced and optional updates share
  // this event.
  countEvent(*container, "update_offered");

  // A forced update without destinations takes the sheet below instead. The dialog can't be closed
  // and its one button would be disabled, which would leave the user with nothing to press.
  if (pending->forced && !updateDestinations(pending->release).empty()) {
    widgets::OverlayHost* root = widgets::OverlayHost::rootOf(*context);
    if (!root) co_return false;
    UpdateButton* button = nullptr;
    Gtk::Widget* dialog = forcedUpdateDialog(*container, pending->release, button);
    widgets::ModalOptions options;
    options.dismissible = false;
    options.maxWidth = 480;
    auto route = root->pushModal(*dialog, options);
    // Has to follow pushModal(): a button outside the window can't take the keyboard focus.
    button->grab_focus();
    // Nothing of the dialog's own closes it: it stays until the program ends.
    co_await closingOf(route);
    co_return true;
  }

  std::shared_ptr<UpdateSnoozeStore> snoozes = container->read(updateSnoozeStoreProvider);
  // This copy lives in the coroutine's frame, so the builder's reference to it holds and the
  // version is still there after the sheet has closed.
  const AppRelease release = pending->release;
  auto route = widgets::showAppSheet(*context, [container, &release](widgets::ModalRoute& opened) -> Gtk::Widget* {
    // Held weakly so that the sheet's own button doesn't keep the route alive; a click after the
    // route has gone does nothing.
    std::weak_ptr<widgets::ModalRoute> weak = opened.weak_from_this();
    return Gtk::make_managed<UpdateSheet>(*container, release, [weak] {
      if (auto r = weak.lock()) r->close();
    });
  });
  if (!route) co_return false;
  co_await closingOf(route);
  // Reached however the sheet was closed, also after "Update now" was pressed, since that button
  // leaves the sheet open. A failure to store the snooze doesn't change the result.
  try {
    co_await snoozes->snooze(release.version);
  } catch (const std::exception& e) {
    // The sheet was shown all the same; the offer comes back at the next start.
    g_warning("Cannot put the update aside: %s", e.what());
  } catch (...) {
    g_warning("Cannot put the update aside");
  }
  co_return true;
}

}  // namespace

Notes::Notes(AppRelease release, bool forced) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("update-notes");
  auto* headline = widgets::wrappedLabel(theme::TextRole::titleMedium, "update-notes-headline");
  pack_start(*headline, Gtk::PACK_SHRINK);
  // The release's title and body come as they are, without translation, so their direction is set
  // from the text itself and not from the interface language. An empty body adds no label, which
  // avoids a blank gap above the versions.
  if (!forced) {
    headline->set_text(release.title);
    setTextOwnDirection(*headline, release.title);
    if (!release.body.empty()) {
      auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium, "update-notes-body");
      body->set_text(release.body);
      setTextOwnDirection(*body, release.body);
      body->set_margin_top(8);
      pack_start(*body, Gtk::PACK_SHRINK);
    }
  }
  auto* versions = widgets::noteLabel();
  versions->set_name("update-versions");
  versions->set_margin_top(8);
  pack_start(*versions, Gtk::PACK_SHRINK);
  // Copies the version into the closure: the `release` parameter ends with the constructor, but
  // the callback can run again at a later change of language.
  widgets::onLocalizationChanged(*this, [headline, versions, forced, latest = release.version](const l10n::AppLocalizations& t) {
    if (forced) headline->set_text(t.updateRequiredBody());
    // A version is written in one form everywhere (as "What's new" and the release history show
    // it): Latin digits, left to right, also inside a right-to-left sentence.
    const auto version = [](std::string_view v) { return "\u2066" + std::string(v) + "\u2069"; };
    // The running version comes first, then the newest. Each is wrapped in a left-to-right
    // isolate, so "1.2.0" is passed as U+2066, "1.2.0", U+2069.
    versions->set_text(t.updateVersions(version(config::BuildConstants::clientVersion()), version(latest)));
  });
  show_all();
}

UpdateButton::UpdateButton(state::ProviderContainer& container, AppRelease release, widgets::Timer* snackBarTimer)
    : container_(container), destinations_(updateDestinations(release)), snackBarTimer_(snackBarTimer) {
  set_name("update-now");
  get_style_context()->add_class("filled");
  // Set once, as the destinations don't change after construction.
  set_sensitive(!destinations_.empty());
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& t) { set_label(t.updateNow()); });
}

UpdateButton::~UpdateButton() = default;

// Gathers all the task needs at the moment of the click, including the failure text in the current
// language, so openingUpdate never touches the button. The empty check also upholds that
// function's need for at least one destination.
void UpdateButton::on_clicked() {
  if (destinations_.empty()) return;
  countEvent(container_, "update_download_opened");
  async::spawn(tasks_, openingUpdate(container_.read(telegram::externalLinkLauncherProvider), destinations_,
                                     widgets::MessengerRef::of(*this), widgets::localizationsFor(*this).updateOpenFailed(),
                                     snackBarTimer_));
}

UpdateSheet::UpdateSheet(state::ProviderContainer& container, AppRelease release, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("update-sheet");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // The text wraps instead of scrolling sideways. With the natural height passed on, the sheet
  // grows with its notes and scrolls only when the room runs out.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(16);
  column->set_margin_bottom(16);
  scroller->add(*column);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("software-update-available-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class("fg-accent");
  titleRow->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* title = widgets::wrappedLabel(theme::TextRole::titleLarge, "update-sheet-title");
  widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
  titleRow->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*titleRow, Gtk::PACK_SHRINK);

  auto* notes = Gtk::make_managed<Notes>(release, false);
  notes->set_margin_top(12);
  column->pack_start(*notes, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  buttons->set_homogeneous(true);
  buttons->set_margin_top(16);
  remindLater_ = Gtk::make_managed<Gtk::Button>();
  remindLater_->set_name("update-remind-later");
  remindLater_->get_style_context()->add_class("outlined");
  // An empty `close` is allowed and makes the button do nothing.
  remindLater_->signal_clicked().connect([close = std::move(close)] {
    if (close) close();
  });
  buttons->pack_start(*remindLater_, Gtk::PACK_EXPAND_WIDGET);
  // The last use of `release`, so it can be moved; the notes above took their copy first and must
  // stay ahead of this line.
  update_ = Gtk::make_managed<UpdateButton>(container, std::move(release));
  buttons->pack_start(*update_, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*buttons, Gtk::PACK_SHRINK);

  widgets::onLocalizationChanged(*this, [this, title](const l10n::AppLocalizations& t) {
    title->set_text(t.updateAvailableTitle());
    remindLater_->set_label(t.updateRemindLater(kSnoozeDays));
  });
  show_all();
}

// Not a coroutine itself: the life flag is taken during the call, while `context` is sure to
// exist, and then travels with the task. `container` is passed on by address and must outlive the
// task.
async::Task<bool> showUpdateGateIfAny(Gtk::Widget& context, state::ProviderContainer& container, bool forcedOnly) {
  return runUpdateGate(&context, widgets::lifeOf(context), &container, forcedOnly);
}

void SignInUpdateGate::showIfRequired(Gtk::Widget& context) {
  // The outcome is dropped on purpose: the caller gets no word of whether a dialog was shown.
  async::spawn(tasks_, showUpdateGateIfAny(context, container_, /*forcedOnly=*/true), [](async::Outcome<bool>) {});
}

}  // namespace corvanta::engagement
