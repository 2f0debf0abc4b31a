/*
 * Builds a dialog about sharing yesterday's play count in a partner playlist and opens it on the
 * overlay host. The constructor makes the fixed frame of title, scroller and close button; render
 * then fills the content anew on each language or controller change, in a loading, failure or data
 * form. The switch and the refresh button leave the view alone: they go to the controller, whose
 * new state comes back through the watch and renders again.
 */
#include "features/playlists/presentation/partner_listening_dialog.h"

#include <gtkmm.h>

#include <memory>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/widget_life.h"
#include "core/state/provider.h"
#include "core/widgets/watch_binding.h"
#include "features/playlists/application/partner_listening_controller.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "l10n/app_localizations.h"
#include "app/widgets/toggle_switch.h"

namespace corvanta::playlists {

namespace {

// Used twice: as the content's width request and as the width render measures its height for.
constexpr int kListeningContentWidth = 420;
// Taller content scrolls.
constexpr int kListeningContentMaxHeight = 440;

}  // namespace

PartnerListeningDialog::PartnerListeningDialog(state::ProviderContainer& container, std::string playlistId,
                                               std::function<void()> onClose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), playlistId_(std::move(playlistId)) {
  get_style_context()->add_class("app-dialog");
  set_name("partner-listening-dialog");
  widgets::setAccessibleRole(*this, ATK_ROLE_DIALOG);
  auto* title = widgets::wrappedLabel(theme::TextRole::headlineSmall, "partner-listening-title");
  title->set_margin_start(24);
  title->set_margin_end(24);
  title->set_margin_top(24);
  title->set_margin_bottom(16);
  widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
  pack_start(*title, Gtk::PACK_SHRINK);

  auto* scroller = scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  content_->set_size_request(kListeningContentWidth, -1);
  content_->set_margin_start(24);
  content_->set_margin_end(24);
  scroller->add(*content_);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  auto* actions = playlistDialogActions();
  close_ = Gtk::make_managed<Gtk::Button>();
  close_->set_name("partner-listening-close");
  close_->get_style_context()->add_class("text");
  close_->signal_clicked().connect([onClose = std::move(onClose)] {
    if (onClose) onClose();
  });
  actions->pack_start(*close_, Gtk::PACK_SHRINK);
  pack_start(*actions, Gtk::PACK_SHRINK);

  // The content's texts are read while it is built, so a language change has to render it again
  // besides renaming the frame.
  widgets::onLocalizationChanged(*this, [this, title](const l10n::AppLocalizations& t) {
    title->set_text(t.partnerListeningTitle());
    widgets::setAccessibleName(*this, t.partnerListeningTitle());
    close_->set_label(t.close());
    render();
  });
  show_all();
  // The new state is ignored here because render reads the provider itself, which lets the
  // language callback share it.
  widgets::bindWatch(*this, container_, partnerListeningControllerProvider(playlistId_),
                     [this](const auto&) { render(); });
}

void PartnerListeningDialog::render() {
  if (!content_) return;
  // Read before the children are discarded: a state change rebuilds the switch, and the keyboard
  // focus would be lost with the old one.
  const bool hadFocus = switch_ && switch_->has_focus();
  widgets::discardChildren(*content_);
  // These point to widgets just discarded; a form that does not build one leaves its accessor at
  // null.
  switch_ = nullptr;
  status_ = nullptr;
  refresh_ = nullptr;
  const auto& t = widgets::localizationsFor(*this);
  const auto& state = container_.read(partnerListeningControllerProvider(playlistId_));
  auto addRefresh = [this, &t] {
    refresh_ = Gtk::make_managed<Gtk::Button>(t.refresh());
    refresh_->set_name("partner-listening-refresh");
    refresh_->get_style_context()->add_class("text");
    refresh_->set_halign(Gtk::ALIGN_START);
    // Captures the container's address and a copy of the id, not the dialog, whose render may
    // replace this very button as a result of the click.
    refresh_->signal_clicked().connect(
        [container = &container_, id = playlistId_] { container->invalidate(partnerListeningControllerProvider(id)); });
    content_->pack_start(*refresh_, Gtk::PACK_SHRINK);
  };

  if (state.isLoading()) {
    form_ = "loading";
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("partner-listening-loading");
    spinner->set_size_request(32, 32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(24);
    spinner->set_margin_bottom(24);
    spinner->start();
    content_->pack_start(*spinner, Gtk::PACK_SHRINK);
  } else if (state.hasError()) {
    form_ = "failure";
    auto* message = widgets::wrappedLabel(theme::TextRole::bodyMedium, "partner-listening-error");
    message->set_text(playlistErrorMessage(t, state.errorOrNull()));
    content_->pack_start(*message, Gtk::PACK_SHRINK);
    addRefresh();
  } else {
    form_ = "data";
    const PartnerListening& listening = *state.valueOrNull();
    auto* consent = widgets::wrappedLabel(theme::TextRole::bodyMedium, "partner-listening-consent");
    consent->set_text(t.partnerListeningConsentBody());
    content_->pack_start(*consent, Gtk::PACK_SHRINK);

    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* share = widgets::wrappedLabel(theme::TextRole::bodyLarge);
    share->set_text(t.partnerListeningShare());
    line->pack_start(*share, Gtk::PACK_EXPAND_WIDGET);
    switch_ = Gtk::make_managed<widgets::ToggleSwitch>();
    switch_->set_name("partner-listening-switch");
    switch_->set_valign(Gtk::ALIGN_CENTER);
    // Set before the handler is connected, so that showing the current consent is not sent back as
    // a new one.
    switch_->set_active(listening.mine);
    widgets::setAccessibleName(*switch_, t.partnerListeningShare());
    // The switch shows the service's answer, never the position the user moved it to.
    switch_->signal_state_set().connect(
        [container = &container_, id = playlistId_](bool on) {
          container->controller(partnerListeningControllerProvider(id)).setConsent(on);
          // True stops GTK's default handler, which would take the asked position as the switch's
          // state; the false below makes this handler run ahead of it. render later builds a new
          // switch from listening.mine.
          return true;
        },
        false);
    line->pack_start(*switch_, Gtk::PACK_SHRINK);
    content_->pack_start(*line, Gtk::PACK_SHRINK);

    std::optional<std::string> status;
    // The count needs both visibility and a value; a count of 0 still shows, as its presence is
    // what is tested. With mine true and visible false the waiting line shows, with both false
    // none does.
    if (listening.visible && listening.yesterdayPlays) {
      status = t.partnerListeningYesterday(*listening.yesterdayPlays);
    } else if (listening.mine) {
      status = t.partnerListeningWaiting();
    }
    if (status) {
      status_ = widgets::wrappedLabel(theme::TextRole::bodyMedium, "partner-listening-status");
      status_->set_text(*status);
      content_->pack_start(*status_, Gtk::PACK_SHRINK);
    }
    addRefresh();
  }
  // Hidden widgets ask for no height, so showing comes before the measuring below.
  content_->show_all();
  // The host sizes a dialog by its natural height, which for wrapped lines is that of one long line:
  // the scroller asks for the content's height at its real width instead.
  int minimum = 0;
  int natural = 0;
  content_->get_preferred_height_for_width(kListeningContentWidth, minimum, natural);
  // A natural height of 300 gives 300; one of 600 gives 440 and the rest scrolls.
  scroller_->set_min_content_height(std::min(natural, kListeningContentMaxHeight));
  if (hadFocus && switch_) switch_->grab_focus();
}

async::Task<void> showPartnerListeningDialog(Gtk::Widget& context, state::ProviderContainer& container,
                                             std::string playlistId) {
  widgets::OverlayHost* host = widgets::OverlayHost::of(context);
  if (!host) co_return;
  // The close callback is needed before the route exists, so it shares a slot that is filled after
  // pushModal. The slot is weak: a click after the route has gone does nothing.
  auto route = std::make_shared<std::weak_ptr<widgets::ModalRoute>>();
  auto* dialog = Gtk::make_managed<PartnerListeningDialog>(container, std::move(playlistId), [route] {
    if (auto open = route->lock()) open->close();
  });
  widgets::ModalOptions centred;
  centred.placement = widgets::ModalPlacement::centered;
  auto opened = host->pushModal(*dialog, centred);
  *route = opened;
  dialog->closeButton().grab_focus();
  co_await modalResult(opened);
}

}  // namespace corvanta::playlists
