#include "features/playlists/presentation/incoming_partner_invites_shelf.h"

#include <gtkmm.h>

#include <any>
#include <memory>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/banners.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/widget_life.h"
#include "core/localization/text_direction.h"
#include "core/network/network_providers.h"
#include "core/widgets/watch_binding.h"
#include "features/playlists/application/partner_invites_controller.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/playlist_cover.h"
#include "features/playlists/presentation/playlist_dialogs.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "l10n/app_localizations.h"

namespace corvanta::playlists {

namespace {

// The block dialog's answers.
enum class BlockAnswer { block, blockAndReport };

Gtk::Widget* answerSpinner() {
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(16, 16);
  spinner->start();
  return spinner;
}

// A button whose label the spinner replaces while its answer runs.
Gtk::Button* answerButton(const std::string& label, const std::string& name, bool busy) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  if (busy) {
    button->add(*answerSpinner());
    widgets::setAccessibleName(*button, label);
  } else {
    button->set_label(label);
  }
  return button;
}

async::Task<std::optional<BlockAnswer>> askToBlock(Gtk::Widget& context, const std::string& ownerName) {
  widgets::OverlayHost* host = widgets::OverlayHost::of(context);
  if (!host) co_return std::nullopt;
  const auto& t = widgets::localizationsFor(context);
  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  dialog->set_name("block-invites-dialog");
  dialog->get_style_context()->add_class("app-dialog");
  dialog->set_size_request(340, -1);
  widgets::setAccessibleRole(*dialog, ATK_ROLE_DIALOG);
  widgets::setAccessibleName(*dialog, t.blockInvitesTitle(ownerName));
  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  words->set_margin_start(24);
  words->set_margin_end(24);
  words->set_margin_top(24);
  auto* title = widgets::wrappedLabel(theme::TextRole::headlineSmall, "block-invites-title");
  title->set_text(t.blockInvitesTitle(ownerName));
  widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
  words->pack_start(*title, Gtk::PACK_SHRINK);
  auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium, "block-invites-body");
  body->set_text(t.blockInvitesBody());
  words->pack_start(*body, Gtk::PACK_SHRINK);
  dialog->pack_start(*words, Gtk::PACK_SHRINK);
  auto* actions = playlistDialogActions();
  auto* cancel = Gtk::make_managed<Gtk::Button>(t.cancel());
  cancel->set_name("block-invites-cancel");
  cancel->get_style_context()->add_class("text");
  auto* report = Gtk::make_managed<Gtk::Button>(t.blockInvitesAndReport());
  report->set_name("block-invites-report");
  report->get_style_context()->add_class("text");
  auto* confirm = Gtk::make_managed<Gtk::Button>(t.blockInvitesConfirm());
  confirm->set_name("block-invites-confirm");
  confirm->get_style_context()->add_class("filled");
  actions->pack_start(*cancel, Gtk::PACK_SHRINK);
  actions->pack_start(*report, Gtk::PACK_SHRINK);
  actions->pack_start(*confirm, Gtk::PACK_SHRINK);
  dialog->pack_start(*actions, Gtk::PACK_SHRINK);
  dialog->show_all();

  widgets::ModalOptions centred;
  centred.placement = widgets::ModalPlacement::centered;
  centred.maxWidth = 420;
  auto route = host->pushModal(*dialog, centred);
  std::weak_ptr<widgets::ModalRoute> weak = route;
  cancel->signal_clicked().connect([weak] {
    if (auto open = weak.lock()) open->close();
  });
  report->signal_clicked().connect([weak] {
    if (auto open = weak.lock()) open->close(BlockAnswer::blockAndReport);
  });
  confirm->signal_clicked().connect([weak] {
    if (auto open = weak.lock()) open->close(BlockAnswer::block);
  });
  cancel->grab_focus();
  const std::any result = co_await modalResult(route);
  const auto* answer = std::any_cast<BlockAnswer>(&result);
  co_return answer ? std::optional<BlockAnswer>(*answer) : std::nullopt;
}

}  // namespace

std::string partnerInviteLine(const PartnerInvite& invite, std::string_view localeName) {
  if (invite.ownerDisplayName.empty()) {
    return invite.name.empty() ? std::string() : localization::bidiIsolate(invite.name);
  }
  return localization::joinFacts({invite.ownerDisplayName, invite.name}, localeName);
}

IncomingPartnerInvitesShelf::IncomingPartnerInvitesShelf(state::ProviderContainer& container, OpenPlaylist openPlaylist)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), container_(container), openPlaylist_(std::move(openPlaylist)) {
  set_name("incoming-partner-invites");
  set_no_show_all(true);
  widgets::bindWatch(*this, container_, partnerInvitesControllerProvider, [this](const auto&) { render(); });
  widgets::bindWatch(*this, container_, network::networkStatusControllerProvider, [this](const auto&) { render(); });
  // Held so that an acceptance reloads the list it then opens the joined playlist from.
  widgets::bindWatch(*this, container_, playlistsControllerProvider, [](const auto&) {});
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { render(); });
}

IncomingPartnerInvitesShelf::~IncomingPartnerInvitesShelf() = default;

void IncomingPartnerInvitesShelf::render() {
  widgets::discardChildren(*this);
  cards_.clear();
  const auto& state = container_.read(partnerInvitesControllerProvider);
  const std::vector<PartnerInvite>* invites = state.hasError() ? nullptr : state.valueOrNull();
  if (!invites || invites->empty()) {
    hide();
    return;
  }
  set_margin_top(16);
  for (const PartnerInvite& invite : *invites) pack_start(*card(invite), Gtk::PACK_SHRINK);
  show_all_children();
  show();
}

Gtk::Widget* IncomingPartnerInvitesShelf::card(const PartnerInvite& invite) {
  const auto& t = widgets::localizationsFor(*this);
  const bool offline =
      container_.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
  const bool enabled = !running_ && !offline;
  const bool mine = running_ && running_->inviteId == invite.id;

  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->set_name("partner-invite-card");
  card->get_style_context()->add_class("card");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  inner->set_margin_start(16);
  inner->set_margin_end(16);
  inner->set_margin_top(14);
  inner->set_margin_bottom(10);
  card->pack_start(*inner, Gtk::PACK_SHRINK);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  // The open ring alone beside a title reads as a spinner that never stops: a person inside it
  // says that someone is waiting.
  auto* person = Gtk::make_managed<Gtk::Image>();
  person->set_from_icon_name("avatar-default-symbolic", Gtk::ICON_SIZE_MENU);
  person->set_pixel_size(12);
  person->get_style_context()->add_class("fg-textSecondary");
  auto* ring = Gtk::make_managed<PartnerRing>(20, /*waiting=*/true, person);
  ring->set_name("partner-invite-ring");
  ring->set_valign(Gtk::ALIGN_CENTER);
  header->pack_start(*ring, Gtk::PACK_SHRINK);
  auto* title = playlistLineLabel(t.acceptInviteTitle(), theme::TextRole::titleMedium);
  widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  inner->pack_start(*header, Gtk::PACK_SHRINK);

  auto* line = widgets::wrappedLabel(theme::TextRole::bodyLarge, "partner-invite-line");
  line->set_text(partnerInviteLine(invite, t.localeName()));
  inner->pack_start(*line, Gtk::PACK_SHRINK);
  auto* body = widgets::noteLabel(t.acceptInviteBody());
  inner->pack_start(*body, Gtk::PACK_SHRINK);

  Card parts{.inviteId = invite.id, .line = line};
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_margin_top(4);
  parts.decline = answerButton(t.declineInvite(), "partner-invite-decline", mine && !running_->acceptance);
  parts.decline->get_style_context()->add_class("text");
  parts.decline->set_sensitive(enabled);
  widgets::offlineTooltip(container_, *parts.decline);
  parts.decline->signal_clicked().connect([this, invite] { decline(invite); });
  actions->pack_start(*parts.decline, Gtk::PACK_SHRINK);

  // An invite that names no owner account has no one to block.
  if (invite.ownerTelegramId > 0) {
    parts.block = Gtk::make_managed<Gtk::Button>();
    parts.block->set_name("partner-invite-block");
    parts.block->get_style_context()->add_class("icon");
    parts.block->add(*Gtk::make_managed<Gtk::Image>("action-unavailable-symbolic", Gtk::ICON_SIZE_BUTTON));
    const std::string blockLabel = t.blockInvites(localization::bidiIsolate(invite.ownerDisplayName));
    parts.block->set_tooltip_text(blockLabel);
    widgets::setAccessibleName(*parts.block, blockLabel);
    parts.block->set_sensitive(enabled);
    parts.block->signal_clicked().connect([this, invite] { block(invite); });
    actions->pack_start(*parts.block, Gtk::PACK_SHRINK);
  }

  parts.accept = answerButton(t.homeInviteAccept(), "partner-invite-accept", mine && running_->acceptance);
  parts.accept->get_style_context()->add_class("filled");
  parts.accept->set_sensitive(enabled);
  widgets::offlineTooltip(container_, *parts.accept);
  parts.accept->signal_clicked().connect([this, invite] { accept(invite); });
  actions->pack_end(*parts.accept, Gtk::PACK_SHRINK);
  inner->pack_start(*actions, Gtk::PACK_SHRINK);
  cards_.push_back(parts);
  return card;
}

void IncomingPartnerInvitesShelf::accept(const PartnerInvite& invite) {
  if (running_) return;
  async::spawn(tasks_, answer(invite, true));
}

void IncomingPartnerInvitesShelf::decline(const PartnerInvite& invite) {
  if (running_) return;
  async::spawn(tasks_, answer(invite, false));
}

void IncomingPartnerInvitesShelf::block(const PartnerInvite& invite) {
  if (running_) return;
  async::spawn(tasks_, blockFlow(invite));
}

async::Task<void> IncomingPartnerInvitesShelf::answer(PartnerInvite invite, bool acceptance) {
  running_ = Running{invite.id, acceptance};
  render();
  std::optional<Playlist> joined;
  try {
    auto& invites = container_.controller(partnerInvitesControllerProvider);
    if (acceptance) {
      co_await invites.accept(invite.id);
      if (const auto* playlists = container_.read(playlistsControllerProvider).valueOrNull()) {
        for (const Playlist& playlist : *playlists) {
          if (playlist.id() == invite.playlistId) joined = playlist;
        }
      }
    } else {
      co_await invites.decline(invite.id);
    }
  } catch (...) {
    showPlaylistError(*this, std::current_exception());
  }
  // Only reached while the shelf is shown: its scope goes with it.
  running_.reset();
  render();
  if (joined && openPlaylist_) openPlaylist_(*joined);
}

async::Task<void> IncomingPartnerInvitesShelf::blockFlow(PartnerInvite invite) {
  const std::string owner = localization::bidiIsolate(invite.ownerDisplayName);
  const std::optional<BlockAnswer> choice = co_await askToBlock(*this, owner);
  if (!choice || running_) co_return;
  running_ = Running{invite.id, false};
  render();
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*this);
  try {
    co_await container_.controller(partnerInvitesControllerProvider)
        .block(invite.ownerTelegramId, *choice == BlockAnswer::blockAndReport);
    messenger.show(widgets::localizationsFor(*this).blockInvitesDone(owner));
  } catch (...) {
    showPlaylistError(*this, std::current_exception());
  }
  running_.reset();
  render();
}

}  // namespace corvanta::playlists
