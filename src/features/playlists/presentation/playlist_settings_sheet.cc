/*
 * Shows a playlist's archive switch and a row that copies its pending entries, both drawn by
 * render() from the playlist list, the entries and the network status. User actions don't edit the
 * widgets' state directly: they start changeArchiveFlow() or copyFlow(), which ask for consent
 * where needed, call the playlists controller and render again. The flows run across suspensions
 * during which the sheet may close, so they take a life token first and check it before using the
 * sheet again. rendering_ keeps the switch's own updates from being taken for flips, and
 * backfilling_ marks a running copy.
 */
#include "features/playlists/presentation/playlist_settings_sheet.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/banners.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/widgets/watch_binding.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/application/playlist_settings_model.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/playlist_dialogs.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "l10n/app_localizations.h"
#include "app/widgets/toggle_switch.h"

namespace corvanta::playlists {

namespace {

constexpr int kSettingsSheetMaxWidth = 520;

// True once the sheet has been destroyed. The flows ask this after a co_await, before they touch
// `self`.
bool settingsSheetGone(const std::weak_ptr<bool>& life) { return life.expired(); }

// A sheet line: a leading mark, a title and a wrapped subtitle.
Gtk::Box* settingsLine(Gtk::Widget& leading, Gtk::Label*& title, Gtk::Label*& subtitle) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  line->set_margin_start(16);
  line->set_margin_end(16);
  line->set_margin_top(8);
  line->set_margin_bottom(8);
  leading.set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(leading, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  title = playlistLineLabel("", theme::TextRole::bodyLarge);
  subtitle = Gtk::make_managed<Gtk::Label>();
  subtitle->set_xalign(0);
  subtitle->set_line_wrap(true);
  subtitle->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  theme::applyTextStyle(*subtitle, theme::TextRole::bodySmall);
  subtitle->get_style_context()->add_class("fg-textSecondary");
  texts->pack_start(*title, Gtk::PACK_SHRINK);
  texts->pack_start(*subtitle, Gtk::PACK_SHRINK);
  line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  return line;
}

}  // namespace

PlaylistSettingsSheet::PlaylistSettingsSheet(state::ProviderContainer& container, std::string playlistId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), playlistId_(std::move(playlistId)) {
  set_name("playlist-settings-sheet");
  set_margin_bottom(16);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  header->set_margin_start(16);
  header->set_margin_end(16);
  header->set_margin_bottom(8);
  title_ = playlistLineLabel("", theme::TextRole::titleMedium);
  headerSubtitle_ = Gtk::make_managed<Gtk::Label>();
  headerSubtitle_->set_name("playlist-settings-error");
  headerSubtitle_->set_xalign(0);
  headerSubtitle_->set_line_wrap(true);
  theme::applyTextStyle(*headerSubtitle_, theme::TextRole::bodySmall);
  headerSubtitle_->get_style_context()->add_class("fg-error");
  header->pack_start(*title_, Gtk::PACK_SHRINK);
  header->pack_start(*headerSubtitle_, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  auto* bookmark = Gtk::make_managed<Gtk::Image>("user-bookmarks-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  switchRow_ = settingsLine(*bookmark, switchTitle_, switchSubtitle_);
  switchRow_->set_name("playlist-settings-archive");
  switch_ = Gtk::make_managed<widgets::ToggleSwitch>();
  switch_->set_name("playlist-settings-archive-switch");
  switch_->set_valign(Gtk::ALIGN_CENTER);
  // The switch follows the service: a flip asks for the change and snaps back until the list says so.
  switch_->signal_state_set().connect(
      [this](bool enabled) {
        // render() sets the switch itself, and a signal caused by that must not start another
        // change.
        if (rendering_) return true;
        changeArchive(enabled);
        // The list still holds the old value at this point, so this puts the switch back. Flipped
        // from off to on, it shows off again until the service's change reaches the list.
        render();
        // True stops the default handler, which would otherwise accept the new state; passing
        // false to connect() makes this handler run before that one.
        return true;
      },
      false);
  switchRow_->pack_end(*switch_, Gtk::PACK_SHRINK);
  pack_start(*switchRow_, Gtk::PACK_SHRINK);
  widgets::offlineTooltip(container_, *switchRow_);

  copyRow_ = Gtk::make_managed<Gtk::Button>();
  copyRow_->set_name("playlist-settings-backfill");
  copyRow_->set_relief(Gtk::RELIEF_NONE);
  copyLeading_ = Gtk::make_managed<Gtk::Box>();
  copyLeading_->set_size_request(24, 24);
  copyRow_->add(*settingsLine(*copyLeading_, copyTitle_, copySubtitle_));
  copyRow_->signal_clicked().connect([this] { copyPending(); });
  pack_start(*copyRow_, Gtk::PACK_SHRINK);

  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& t) {
    title_->set_text(t.playlistSettings());
    switchTitle_->set_text(t.playlistArchiveSetting());
    copyTitle_->set_text(t.playlistArchiveBackfill());
    widgets::setAccessibleName(*switch_, t.playlistArchiveSetting());
    render();
  });
  // This also shows the error line and the copy row, which may have nothing to say. render() sets
  // their visibility again, so its later runs decide what stays.
  show_all();
  // The list drives the switch and the error line, the entries drive the pending count, and the
  // network status decides whether the controls can be used.
  widgets::bindWatch(*this, container_, playlistsControllerProvider, [this](const auto&) { render(); });
  widgets::bindWatch(*this, container_, playlistItemsProvider(playlistId_), [this](const auto&) { render(); });
  widgets::bindWatch(*this, container_, network::networkStatusControllerProvider, [this](const auto&) { render(); });
}

PlaylistSettingsSheet::~PlaylistSettingsSheet() = default;

// Redraws everything from the providers, so it can be called at any time and repeatedly. A
// playlist not found in the list gives a switch that is off and insensitive, and no copy row.
void PlaylistSettingsSheet::render() {
  if (!copyRow_) return;
  const auto& t = widgets::localizationsFor(*this);
  const bool online = container_.read(network::networkStatusControllerProvider) != network::NetworkStatus::offline;
  const auto& list = container_.read(playlistsControllerProvider);
  const Playlist* playlist = nullptr;
  if (const auto* playlists = list.valueOrNull()) {
    for (const Playlist& candidate : *playlists) {
      if (candidate.id() == playlistId_) playlist = &candidate;
    }
  }
  // An error matters only while there is no playlist to show: if the list still holds this one
  // from an earlier load, the sheet goes on working with it and the error line stays hidden.
  const bool showError = !playlist && list.hasError();
  headerSubtitle_->set_text(showError ? playlistErrorMessage(t, list.errorOrNull()) : std::string());
  headerSubtitle_->set_visible(showError);

  const bool on = playlist && playlist->archiveToSaved();
  rendering_ = true;
  switch_->set_state(on);
  switch_->set_active(on);
  rendering_ = false;
  switch_->set_sensitive(playlist && online);
  const std::string subtitle = on ? t.playlistArchiveSettingOn() : t.playlistArchiveSettingOff();
  // The accessible description changes together with the subtitle, so screen readers hear the same
  // state, and neither is touched when the text is unchanged.
  if (switchSubtitle_->get_text() != subtitle) {
    switchSubtitle_->set_text(subtitle);
    widgets::setAccessibleDescription(*switch_, subtitle);
  }

  // Stays 0 until the entries have loaded, which keeps the copy row hidden.
  std::size_t pending = 0;
  if (const auto* entries = container_.read(playlistItemsProvider(playlistId_)).valueOrNull()) {
    pending = playlistPendingArchiveIds(*entries).size();
  }
  // With the setting on and 3 entries pending the row shows; with it on and 0 pending, or off and
  // 3 pending, it doesn't.
  copyRow_->set_visible(on && pending > 0);
  copyRow_->set_sensitive(!backfilling_ && online);
  copySubtitle_->set_text(t.playlistArchiveBackfillCount(static_cast<std::int64_t>(pending)));
  // The leading mark is emptied before each redraw, so the spinner and the icon never stand side
  // by side.
  for (Gtk::Widget* old : copyLeading_->get_children()) {
    copyLeading_->remove(*old);
    delete old;
  }
  if (backfilling_) {
    auto* ring = Gtk::make_managed<Gtk::Spinner>();
    ring->set_size_request(20, 20);
    ring->start();
    copyLeading_->pack_start(*ring, Gtk::PACK_EXPAND_WIDGET);
  } else {
    copyLeading_->pack_start(*Gtk::make_managed<Gtk::Image>("view-list-bullet-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR),
                             Gtk::PACK_EXPAND_WIDGET);
  }
  copyLeading_->show_all();
}

void PlaylistSettingsSheet::changeArchive(bool enabled) {
  async::spawn(tasks_, changeArchiveFlow(this, enabled), [](async::Outcome<void>) {});
}

void PlaylistSettingsSheet::copyPending() {
  // A tap while a copy is running does nothing; copyFlow() clears the flag when the copy ends.
  if (backfilling_) return;
  async::spawn(tasks_, copyFlow(this), [](async::Outcome<void>) {});
}

// Changes the setting and leaves the result to the list. Whatever is needed after the first
// suspension is copied out of the sheet at the start, so the service call doesn't go through
// `self`.
async::Task<void> PlaylistSettingsSheet::changeArchiveFlow(PlaylistSettingsSheet* self, bool enabled) {
  const auto life = widgets::lifeOf(*self);
  state::ProviderContainer& container = self->container_;
  const std::string playlistId = self->playlistId_;
  // Only turning the setting on asks for consent; turning it off goes straight to the service. A
  // refusal changes nothing, and the switch was already put back by its handler.
  if (enabled && !co_await ensureArchiveConsent(*self, container)) co_return;
  if (settingsSheetGone(life)) co_return;
  try {
    co_await runPlaylistChange(container, container.controller(playlistsControllerProvider)
                                              .setArchiveToSaved(playlistId, enabled));
  } catch (...) {
    if (!settingsSheetGone(life)) showPlaylistError(*self, std::current_exception());
  }
  // Runs after success and failure alike, so the switch shows what the list now says: the new
  // value, or the old one beside the reported error.
  if (!settingsSheetGone(life)) self->render();
}

// Copies the entries still pending and reports the result. The ids are read before the consent
// question, so entries that arrive while it is open are not part of this copy.
async::Task<void> PlaylistSettingsSheet::copyFlow(PlaylistSettingsSheet* self) {
  const auto life = widgets::lifeOf(*self);
  state::ProviderContainer& container = self->container_;
  const std::string playlistId = self->playlistId_;
  // The pending entries as they are at the tap.
  std::vector<std::string> pending;
  if (const auto* entries = container.read(playlistItemsProvider(playlistId)).valueOrNull()) {
    pending = playlistPendingArchiveIds(*entries);
  }
  // The order matters: the answer is awaited first, then the life check covers the time it took.
  // The busy mark below is set only after both, so a refusal leaves the row as it was.
  if (!co_await ensureArchiveConsent(*self, container) || settingsSheetGone(life)) co_return;
  self->backfilling_ = true;
  self->render();
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
  try {
    const ArchiveResult result = co_await runPlaylistChange(
        container, container.controller(playlistsControllerProvider).archiveItems(pending, playlistId));
    // The copy may finish after the sheet has closed; its report is dropped then, because the
    // texts are looked up through the sheet.
    if (!settingsSheetGone(life)) messenger.show(playlistArchiveReport(widgets::localizationsFor(*self), result));
  } catch (...) {
    if (!settingsSheetGone(life)) showPlaylistError(*self, std::current_exception());
  }
  if (settingsSheetGone(life)) co_return;
  // Reached after failures too, since the catch above lets none through. If one escaped, the row
  // would keep its spinner and stay insensitive.
  self->backfilling_ = false;
  self->render();
}

// The builder holds the container by reference, so the container has to outlive the sheet. The id
// is moved into the builder and belongs to it, independent of the caller's string.
std::shared_ptr<widgets::ModalRoute> showPlaylistSettingsSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                              std::string playlistId) {
  return widgets::showAppSheet(
      context,
      [&container, id = std::move(playlistId)](widgets::ModalRoute&) -> Gtk::Widget* {
        return Gtk::make_managed<PlaylistSettingsSheet>(container, id);
      },
      playlistSheetOptions(context, kSettingsSheetMaxWidth));
}

}  // namespace corvanta::playlists
