/*
 * Draws one playlist as a header and a virtual list of its entries, and runs what the user does
 * there as coroutines. State comes from providers: a change in the playlists, the entries or the
 * network leads to render, which takes a fresh summary and then updates bar, header, body and
 * floating button in that order. The body shows an error, a skeleton, an empty state or the list,
 * whose model holds the entries after a search or a pending reorder. Flows that use the screen
 * after an await first check that it still exists; the undo works from Shared instead.
 */
#include "features/playlists/presentation/playlist_detail_screen.h"

#include <gtkmm.h>

#include <algorithm>
#include <random>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/anchored_menu.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/banners.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/insets.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/reorderable_list.h"
#include "app/widgets/small_views.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"
#include "core/async/clock.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/localization/unicode_text.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"
#include "core/telegram/share_actions.h"
#include "core/widgets/virtual_list.h"
#include "core/widgets/watch_binding.h"
#include "features/downloads/application/download_worker.h"
#include "features/home/application/home_radar.h"
#include "features/library/application/media_forward.h"
#include "features/library/application/media_selection.h"
#include "features/library/application/sync_banner_model.h"
#include "features/library/presentation/forward_media_sheet.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/library/presentation/media_selection_host.h"
#include "features/library/presentation/widget_share_screen.h"
#include "features/playback/application/playback_controller.h"
#include "features/playlists/application/partner_invites_controller.h"
#include "features/playlists/application/playlist_download_updates.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/application/playlist_keep_offline.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/partner_listening_dialog.h"
#include "features/playlists/presentation/playlist_activity_screen.h"
#include "features/playlists/presentation/playlist_cover.h"
#include "features/playlists/presentation/playlist_dialogs.h"
#include "features/playlists/presentation/playlist_entry_row.h"
#include "features/playlists/presentation/playlist_offline_readiness_block.h"
#include "features/playlists/presentation/playlist_reaction_picker.h"
#include "features/playlists/presentation/playlist_settings_sheet.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "l10n/app_localizations.h"

namespace corvanta::playlists {

namespace {

// Artwork of 44 with 10 above and below.
constexpr int kDetailEntryRowHeight = 64;
// Room under the last row for the floating button.
constexpr int kDetailFabClearance = 72;
// The rows built past the view once the screen has drawn (the list's usual margin).
constexpr int kDetailOverscan = 256;

bool detailScreenGone(const std::weak_ptr<bool>& life) { return life.expired(); }

Gtk::Button* detailIconButton(const char* name, const char* icon) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->get_style_context()->add_class("icon");
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->add(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON));
  return button;
}

// The kit's icon-and-label button: its label's text is set directly, far cheaper than a
// button's own label beside an image.
widgets::IconTextButton detailIconTextButton(const char* name, const char* icon) {
  widgets::IconTextButton parts = widgets::makeIconTextButton(icon);
  parts.button->set_name(name);
  parts.label->set_line_wrap(false);
  // Shown now: the buttons that come and go hide from the screen's show_all.
  parts.box->show_all();
  return parts;
}

widgets::IconTextButton detailOutlinedButton(const char* name, const char* icon) {
  widgets::IconTextButton parts = detailIconTextButton(name, icon);
  parts.button->get_style_context()->add_class("outlined");
  parts.button->set_halign(Gtk::ALIGN_START);
  return parts;
}

void nameControl(Gtk::Widget& widget, const std::string& text) {
  widget.set_tooltip_text(text);
  widgets::setAccessibleName(widget, text);
}

// The count and length line of a playlist.
std::string detailCountLine(const l10n::AppLocalizations& t, const Playlist& playlist) {
  std::string line = formatPlaylistItemCount(t, playlist.kind(), playlist.itemCount());
  // A total of 0 adds nothing, so the line is then the count alone; with 180 seconds the locale's
  // separator and the formatted length follow the count.
  if (playlist.totalDurationSeconds() > 0)
    line += std::string(localization::factsSeparator(t.localeName())) + formatPlaylistDuration(t, playlist.totalDurationSeconds());
  return line;
}

}  // namespace

// What outlives the screen: the undo of a removal runs from a snack bar on the window.
struct PlaylistDetailScreen::Shared {
  // A plain pointer that Shared does not own: the container has to outlive any snack bar that can
  // still run the undo.
  state::ProviderContainer* container = nullptr;
  std::string playlistId;
};

// Rows of the entries. A row slot keeps one drag handle for its life, so the reorder gesture stays
// attached while the entry row inside is built again for every entry it shows.
class PlaylistDetailScreen::Rows final : public widgets::RowFactory {
 public:
  explicit Rows(PlaylistDetailScreen& screen) : screen_(screen) {}

  // One reusable row: the handle is a member and lives as long as the slot, while `row` is a heap
  // object made for the bound entry and deleted by clear. A null `row` means that nothing is
  // bound.
  class Slot : public Gtk::Box {
   public:
    Slot() {
      stylePlaylistEntryHandle(handle);
      handle.show_all();
    }
    ~Slot() override { clear(); }

    // The handle is taken out of the old entry row before that row is deleted, so that it can go
    // into the next one with its gesture intact. On a slot that is not bound both tests fail and
    // nothing happens, so bindRow, unbindRow and the destructor can call this without asking
    // first.
    void clear() {
      if (auto* parent = handle.get_parent()) static_cast<Gtk::Container*>(parent)->remove(handle);
      if (row) {
        remove(*row);
        delete row;
        row = nullptr;
      }
    }

    Gtk::Button handle;
    PlaylistEntryRow* row = nullptr;
  };

  // Attaches the gesture once per slot, not per entry, which is why reorder_ must exist before the
  // list is given this factory.
  Gtk::Widget* createRow() override {
    auto* slot = new Slot();
    screen_.reorder_->attachHandle(slot->handle, *slot);
    slot->show();
    return slot;
  }

  // Builds the entry row anew on every call, so a rebind is enough to show a changed selection,
  // network state or position. An index past the model leaves the slot empty instead of reading
  // beyond the entries.
  void bindRow(Gtk::Widget& widget, std::size_t index) override {
    auto& slot = static_cast<Slot&>(widget);
    slot.clear();
    if (index >= screen_.model_->count()) return;
    // A reference into the model ends with its next reset, so the callbacks below capture copies
    // of the id, the media or the whole entry and not this reference.
    const PlaylistItem& entry = screen_.model_->itemAt(index);
    const auto& t = widgets::localizationsFor(screen_);
    const Playlist summary = screen_.summary();
    const bool offline = !screen_.online();
    auto& selection = screen_.host_->selection();
    const PlaylistEntryRowContext context{.summary = summary,
                                          .index = index,
                                          .count = screen_.model_->count(),
                                          .offline = offline,
                                          .reorderable = screen_.reorderAllowed(),
                                          .selectionActive = selection.isActive(),
                                          .now = async::currentClock().now()};
    PlaylistEntryRowInputs inputs{.item = entry, .view = playlistEntryRowView(t, entry, context), .userId = screen_.userId_};
    inputs.selected = selection.contains(entry.media().id());
    inputs.selectionActive = selection.isActive();
    inputs.handle = &slot.handle;
    // The callbacks hold the screen, not this factory. Play, remove and move name the entry by id,
    // because its index can change between the build of the row and the press.
    PlaylistDetailScreen* screen = &screen_;
    const std::string id = entry.id();
    const library::MediaItem media = entry.media();
    inputs.onTap = [screen, id] { screen->playEntry(id); };
    inputs.onLongPress = [screen, media] { screen->host_->selection().toggle(media); };
    inputs.onRemove = [screen, id] { screen->removeEntry(id); };
    inputs.onMove = [screen, id](library::MediaRowMove move) { screen->moveEntryBy(id, move); };
    if (summary.type() == PlaylistType::partner) {
      inputs.onReact = [screen, entry] { screen->react(entry); };
    }
    if (inputs.view.canRetryArchive) {
      inputs.onRetryArchive = [screen, id] { async::spawn(screen->tasks_, retryArchiveFlow(screen, id)); };
    }
    // favoriteFlow calls the shell's callback without testing it, so this check is what keeps an
    // empty function from being called.
    if (screen_.callbacks_.onToggleFavorite) {
      inputs.onToggleFavorite = [screen, media] { async::spawn(screen->tasks_, favoriteFlow(screen, media)); };
    }
    slot.row = new PlaylistEntryRow(screen_.container_, std::move(inputs));
    slot.pack_start(*slot.row, Gtk::PACK_EXPAND_WIDGET);
  }

  void unbindRow(Gtk::Widget& widget) override { static_cast<Slot&>(widget).clear(); }

  // A title "Aria" by "Duo" reads as both, joined in the way of the locale; without an artist the
  // title stands alone, so that no loose separator is spoken.
  std::string accessibleName(std::size_t index) const override {
    if (index >= screen_.model_->count()) return {};
    const auto& media = screen_.model_->itemAt(index).media();
    return media.artist().empty()
               ? media.title()
               : localization::joinFacts({media.title(), media.artist()},
                                         widgets::localizationsFor(screen_).localeName());
  }

 private:
  PlaylistDetailScreen& screen_;
};

// Builds the lasting widgets once and leaves their values to render. The order matters: click
// handlers may name members made further down, such as keepOfflineCommand_, because they run
// later, but the bindings at the end can call back at once and so come after the widgets. shared_
// reads opened_, which therefore has to be initialised before it.
PlaylistDetailScreen::PlaylistDetailScreen(state::ProviderContainer& container, Playlist playlist, std::string userId,
                                           PlaylistShellCallbacks callbacks,
                                           PlaylistSearchEverywhere onSearchEverywhere)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      opened_(std::move(playlist)),
      userId_(std::move(userId)),
      callbacks_(std::move(callbacks)),
      onSearchEverywhere_(std::move(onSearchEverywhere)),
      shared_(std::make_shared<Shared>(Shared{&container, opened_.id()})) {
  set_name("playlist-detail-screen");

  // ---- the app bar ----
  Gtk::Box* bar = widgets::makeAppBar(title_);
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  menuButton_ = detailIconButton("playlist-detail-menu", "view-more-symbolic");
  menuButton_->set_margin_end(8);
  menuButton_->signal_clicked().connect([this] { openMenu(); });
  bar->pack_end(*menuButton_, Gtk::PACK_SHRINK);
  refresh_ = detailIconButton("playlist-detail-refresh", "view-refresh-symbolic");
  refresh_->signal_clicked().connect([this] { reload(); });
  bar->pack_end(*refresh_, Gtk::PACK_SHRINK);
  activity_ = Gtk::make_managed<Gtk::Button>();
  activity_->set_name("playlist-detail-activity");
  activity_->get_style_context()->add_class("icon");
  activity_->set_relief(Gtk::RELIEF_NONE);
  activity_->set_valign(Gtk::ALIGN_CENTER);
  auto* activityFace = Gtk::make_managed<Gtk::Overlay>();
  activityFace->add(*Gtk::make_managed<Gtk::Image>("document-open-recent-symbolic", Gtk::ICON_SIZE_BUTTON));
  activityBadge_ = Gtk::make_managed<Gtk::Label>();
  activityBadge_->set_name("playlist-detail-activity-badge");
  activityBadge_->get_style_context()->add_class("badge");
  activityBadge_->set_halign(Gtk::ALIGN_END);
  activityBadge_->set_valign(Gtk::ALIGN_START);
  activityBadge_->set_no_show_all(true);
  theme::applyTextStyle(*activityBadge_, theme::TextRole::labelSmall);
  activityFace->add_overlay(*activityBadge_);
  // The badge's window lets a press through to the button.
  activityFace->set_overlay_pass_through(*activityBadge_, true);
  activity_->add(*activityFace);
  activity_->set_no_show_all(true);
  activity_->signal_clicked().connect([this] {
    const Playlist shown = summary();
    if (auto* navigator = widgets::Navigator::of(*this)) {
      navigator->push(*Gtk::make_managed<PlaylistActivityScreen>(container_, shown.id(), shown.name()),
                      "playlist-activity");
    }
  });
  bar->pack_end(*activity_, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);

  // ---- the header, above the rows ----
  header_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  header_->set_name("playlist-detail-header");
  header_->set_margin_bottom(8);
  headerTop_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header_->pack_start(*headerTop_, Gtk::PACK_SHRINK);
  auto* readiness = Gtk::make_managed<PlaylistOfflineReadinessBlock>(container_, userId_);
  // Kept as a plain widget and cast back to the block's type in renderHeader, so this member must
  // point to no other kind of widget.
  readiness_ = readiness;
  header_->pack_start(*readiness, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const widgets::IconTextButton keepOffline =
      detailOutlinedButton("playlist-detail-keep-offline", "folder-download-symbolic");
  keepOffline_ = keepOffline.button;
  keepOfflineLabel_ = keepOffline.label;
  keepOffline_->signal_clicked().connect([this] { async::spawn(tasks_, keepOfflineCommand_->run()); });
  buttons->pack_start(*keepOffline_, Gtk::PACK_SHRINK);
  const widgets::IconTextButton shuffle = detailOutlinedButton("playlist-detail-shuffle", "media-playlist-shuffle-symbolic");
  shuffle_ = shuffle.button;
  shuffleLabel_ = shuffle.label;
  shuffle_->set_no_show_all(true);
  shuffle_->signal_clicked().connect([this] { playShuffled(); });
  buttons->pack_start(*shuffle_, Gtk::PACK_SHRINK);
  header_->pack_start(*buttons, Gtk::PACK_SHRINK);

  searchBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  searchBox_->set_name("playlist-detail-search");
  searchBox_->set_no_show_all(true);
  searchField_ = Gtk::make_managed<widgets::AutoDirectionTextField>();
  searchField_->set_name("playlist-detail-search-field");
  searchField_->set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  searchField_->signal_changed().connect([this] {
    // Compares what is left after trimming, so typing a space after "duo" neither searches again
    // nor rebuilds the rows. query_ is the trimmed text, and an empty one means that no search is
    // on.
    const std::string trimmed = std::string(localization::trimWhiteSpace(searchField_->get_text().raw()));
    if (trimmed == query_) return;
    query_ = trimmed;
    searchField_->set_icon_from_icon_name(query_.empty() ? "" : "edit-clear-symbolic", Gtk::ENTRY_ICON_SECONDARY);
    renderRows();
  });
  searchField_->signal_icon_release().connect([this](Gtk::EntryIconPosition position, const GdkEventButton*) {
    // Goes through the field: emptying its text fires signal_changed, and that handler resets
    // query_ and the rows.
    if (position == Gtk::ENTRY_ICON_SECONDARY) setQuery("");
  });
  searchBox_->pack_start(*searchField_, Gtk::PACK_SHRINK);
  const widgets::IconTextButton searchEverywhere = detailIconTextButton("playlist-detail-search-all", "edit-find-symbolic");
  searchEverywhere_ = searchEverywhere.button;
  searchEverywhereLabel_ = searchEverywhere.label;
  searchEverywhere_->set_relief(Gtk::RELIEF_NONE);
  searchEverywhere_->set_halign(Gtk::ALIGN_START);
  searchEverywhere_->set_no_show_all(true);
  searchEverywhere_->signal_clicked().connect([this] {
    if (onSearchEverywhere_) onSearchEverywhere_(query_, playlistMediaKind(summary()));
  });
  searchBox_->pack_start(*searchEverywhere_, Gtk::PACK_SHRINK);
  reorderNote_ = widgets::noteLabel();
  reorderNote_->set_name("playlist-detail-reorder-note");
  reorderNote_->get_style_context()->add_class("fg-textMuted");
  reorderNote_->set_no_show_all(true);
  searchBox_->pack_start(*reorderNote_, Gtk::PACK_SHRINK);
  header_->pack_start(*searchBox_, Gtk::PACK_SHRINK);
  searchEmpty_ = Gtk::make_managed<Gtk::Label>();
  searchEmpty_->set_name("playlist-detail-search-empty");
  searchEmpty_->get_style_context()->add_class("fg-textSecondary");
  searchEmpty_->set_margin_top(24);
  searchEmpty_->set_no_show_all(true);
  header_->pack_start(*searchEmpty_, Gtk::PACK_SHRINK);
  liveRegion_ = Gtk::make_managed<Gtk::Label>();
  liveRegion_->set_name("playlist-detail-announcement");
  liveRegion_->set_no_show_all(true);
  widgets::setLiveRegion(*liveRegion_);
  header_->pack_start(*liveRegion_, Gtk::PACK_SHRINK);

  // ---- the list ----
  model_ = std::make_shared<widgets::VectorListModel<PlaylistItem>>();
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("playlist-detail-list");
  list_->setRowHeight(kDetailEntryRowHeight);
  widgets::ReorderableList::Callbacks reorder;
  // Entries are known to the gesture by id and not by index, as a refresh during a drag can move
  // them. An index past the end gives an empty key.
  reorder.keyAt = [this](std::size_t index) {
    return index < model_->count() ? model_->itemAt(index).id() : std::string();
  };
  reorder.indexOf = [this](const std::string& key) { return shownIndexOf(key); };
  // Tested when the drag ends, because the network can go or a search begin after it started; an
  // index in a filtered list would not be a position in the playlist.
  reorder.onReorder = [this](std::size_t from, std::size_t to) {
    if (reorderAllowed()) moveEntry(from, to);
  };
  reorder_ = std::make_unique<widgets::ReorderableList>(*list_, std::move(reorder));
  rows_ = std::make_shared<Rows>(*this);
  list_->setModel(model_);
  list_->setFactory(rows_);
  list_->setHeader(header_);
  // The first frame builds only the rows in view; the margin past it follows once it has drawn.
  list_->setOverscan(0);
  // Runs ahead of the list's own drawing and returns false so that the drawing goes on. The idle
  // callback is queued once: connected() covers the time until it runs, overscanRestored_ the time
  // after, so later frames add nothing.
  list_->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        if (!overscanRestore_.connected() && !overscanRestored_) {
          overscanRestore_ = Glib::signal_idle().connect([this] {
            overscanRestored_ = true;
            list_->setOverscan(kDetailOverscan);
            return false;
          });
        }
        return false;
      },
      false);
  // Connected ahead of the default handler, so onListKey sees a key before the list does and
  // passes on what it does not use by returning false.
  list_->signal_key_press_event().connect(sigc::mem_fun(*this, &PlaylistDetailScreen::onListKey), false);
  list_->signalActivated().connect([this](std::size_t index) {
    if (index >= model_->count()) return;
    if (host_->selection().isActive()) {
      host_->selection().toggle(model_->itemAt(index).media());
      return;
    }
    playEntry(model_->itemAt(index).id());
  });
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller->add(*list_);
  pull_ = Gtk::make_managed<widgets::PullToRefresh>();
  pull_->setChild(*scroller);
  // Captures values and not `this`, so a reload that is still waiting does not depend on the
  // screen.
  pull_->setAction([container = &container_, user = userId_, id = opened_.id()] { return reloadFlow(container, user, id); });

  body_ = Gtk::make_managed<Gtk::Stack>();
  body_->set_vexpand(true);
  body_->set_hhomogeneous(false);
  body_->add(*pull_, "list");
  auto* layers = Gtk::make_managed<PlaylistFloatingLayers>();
  layers->add(*body_);
  const widgets::IconTextButton play = detailIconTextButton("playlist-detail-play", "media-playback-start-symbolic");
  play_ = play.button;
  playLabel_ = play.label;
  play_->get_style_context()->add_class("fab");
  play_->set_no_show_all(true);
  play_->signal_clicked().connect([this] {
    auto queue = playableQueue();
    if (queue.empty() || !callbacks_.onPlay) return;
    // Copied out before the queue is moved; reading front() within the call could come after the
    // move, as the order in which arguments are evaluated is not fixed.
    library::MediaItem first = queue.front();
    async::spawn(tasks_, callbacks_.onPlay(std::move(first), std::move(queue)));
  });
  layers->add_overlay(*play_);

  library::MediaSelectionHostOptions hostOptions;
  // Goes over the loaded entries, not the shown ones, so media hidden by a search still count
  // here. Unavailable entries are left out, as in attachList below, which gives no media for them.
  hostOptions.items = [this] {
    std::vector<library::MediaItem> media;
    for (const PlaylistItem& entry : entries()) {
      if (entry.isAvailable()) media.push_back(entry.media());
    }
    return media;
  };
  hostOptions.onToggleFavorite = callbacks_.onToggleFavorite;
  hostOptions.getAccessToken = callbacks_.getAccessToken;
  hostOptions.removal = library::MediaRemoval::fromPlaylist;
  // Holds Shared instead of the screen, so removal and undo need no widget.
  hostOptions.onRemove = [shared = shared_](std::vector<library::MediaItem> media) {
    return removeSelectedFlow(shared, std::move(media));
  };
  if (opened_.type() == PlaylistType::private_) {
    hostOptions.onRestore = [shared = shared_](std::vector<library::MediaItem> media) { restore(shared, std::move(media)); };
  }
  host_ = Gtk::make_managed<library::MediaSelectionHost>(container_, userId_, std::move(hostOptions));
  host_->setChild(*layers);
  host_->attachList(*list_, [this](std::size_t index) -> std::optional<library::MediaItem> {
    if (index >= model_->count() || !model_->itemAt(index).isAvailable()) return std::nullopt;
    return model_->itemAt(index).media();
  });
  // A change of selection alters the look of the rows without changing the entries, so the rows
  // are bound again and the model is left alone. Binding deletes the old row widgets, a focused
  // one included, hence keepingRowFocus.
  host_->selection().addListener([this] {
    renderFab();
    keepingRowFocus([this] { list_->rebind(0, model_->count()); });
  });
  pack_start(*host_, Gtk::PACK_EXPAND_WIDGET);

  // Reorders run one after the other; the optimistic order shows until the last one made ends.
  PlaylistReorderChain::Listener listener;
  listener.orderChanged = [this] { renderRows(); };
  listener.moved = [this] {
    announcement_ = widgets::localizationsFor(*this).reorderDone();
    liveRegion_->set_text(announcement_);
  };
  listener.failed = [this](std::exception_ptr error) { showPlaylistError(*this, error); };
  // One step of the chain: the move and the reload after it. It takes the container and the id by
  // value, so the step itself does not touch the screen; the listener above does.
  moves_ = std::make_unique<PlaylistReorderChain>(
      [container = &container_, id = opened_.id()](std::string itemId, std::int64_t position) {
        return moveAndReload(container, id, std::move(itemId), position);
      },
      std::move(listener));
  keepOfflineCommand_ = std::make_unique<PlaylistKeepOffline>(container_, userId_, opened_.id(),
                                                              keepOfflineHooks(*this, [this] { renderHeader(); }));

  library::followWindowWidth(*list_, [this](int) { applyPadding(); });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& t) {
    // Placed in another tree with the same language: nothing to say again.
    if (texts_ == &t) return;
    texts_ = &t;
    nameControl(*refresh_, t.refresh());
    nameControl(*activity_, t.playlistActivity());
    widgets::setAccessibleName(*menuButton_, t.moreActions());
    keepOfflineLabel_->set_text(t.keepPlaylistOffline());
    shuffleLabel_->set_text(t.shufflePlay());
    playLabel_->set_text(t.playPlaylist());
    searchField_->set_placeholder_text(t.searchInPlaylist());
    searchField_->set_icon_tooltip_text(t.clearSearch(), Gtk::ENTRY_ICON_SECONDARY);
    widgets::setAccessibleName(*searchField_, opened_.name());
    searchEverywhereLabel_->set_text(localization::joinFacts({t.search(), t.searchFilterAll()}, t.localeName()));
    reorderNote_->set_text(t.reorderNeedsFullList());
    searchEmpty_->set_text(t.playlistSearchEmpty());
    shownSummary_.reset();
    render();
  });
  show_all();

  widgets::bindWatch(*this, container_, playlistDownloadWatcherProvider(userId_), [](const auto&) {});
  // The provider carries the whole list of playlists, so a change to another one arrives here too.
  // Comparing with the summary last drawn spares a full render then.
  widgets::bindWatch(*this, container_, playlistsControllerProvider, [this](const auto&) {
    const Playlist next = summary();
    if (shownSummary_ && *shownSummary_ == next) return;
    render();
  });
  widgets::bindWatch(*this, container_, playlistItemsProvider(opened_.id()), [this](const auto&) { render(); });
  widgets::bindWatch(*this, container_, network::networkStatusControllerProvider, [this](const auto&) { render(); });

  // The watches above each answered at once: the screen is built from their values once.
  built_ = true;
  render();

  if (opened_.type() == PlaylistType::partner) {
    // Without waiting: a failure changes nothing on the screen.
    async::spawn(*container_.read(playlistChangesScopeProvider), markSeenFlow(&container_, opened_.id()),
                 [](async::Outcome<void>) {});
  }
}

PlaylistDetailScreen::~PlaylistDetailScreen() {
  // The idle callback holds `this` and may still be queued when the screen closes soon after its
  // first frame, so it is disconnected here.
  overscanRestore_.disconnect();
  // The rows go with the list; the reorder gestures before them.
  reorder_.reset();
}

// ---- state ----

Playlist PlaylistDetailScreen::summary() const {
  // The playlist as the controller holds it now, found by id in a linear walk. While the list has
  // no value or no longer contains the id, as after a deletion, the playlist given at opening is
  // returned, so callers get a usable value in either case.
  if (const auto* playlists = container_.read(playlistsControllerProvider).valueOrNull()) {
    for (const Playlist& playlist : *playlists) {
      if (playlist.id() == opened_.id()) return playlist;
    }
  }
  return opened_;
}

// Returns a reference into the provider's value, or the static empty list while there is none. It
// is meant for immediate use; whatever must survive an await or an invalidation has to be copied,
// as removeSelectedFlow does.
const std::vector<PlaylistItem>& PlaylistDetailScreen::entries() const {
  static const std::vector<PlaylistItem> none;
  if (const auto* items = container_.read(playlistItemsProvider(opened_.id())).valueOrNull()) return *items;
  return none;
}

// Counts entries that are available and of the kind the playlist plays: with five entries of which
// one is unavailable and one of another kind, the result is 3. Shuffle, the play button and the
// room under the list depend on it, whatever a search hides.
std::size_t PlaylistDetailScreen::playableCount() const {
  const library::MediaKind kind = playlistMediaKind(summary());
  return static_cast<std::size_t>(std::count_if(entries().begin(), entries().end(), [kind](const PlaylistItem& entry) {
    return entry.isAvailable() && entry.media().kind() == kind;
  }));
}

std::vector<library::MediaItem> PlaylistDetailScreen::playableQueue() const {
  return playlists::playableQueue(entries(), playlistMediaKind(summary()));
}

bool PlaylistDetailScreen::online() const {
  return container_.read(network::networkStatusControllerProvider) != network::NetworkStatus::offline;
}

bool PlaylistDetailScreen::reorderAllowed() const { return playlistReorderAllowed(query_, online()); }

bool PlaylistDetailScreen::keepingOffline() const { return keepOfflineCommand_ && keepOfflineCommand_->keepingOffline(); }

std::string PlaylistDetailScreen::shownBlock() const { return body_->get_visible_child_name(); }

Gtk::Widget* PlaylistDetailScreen::shownStateBlock() const {
  const std::string shown = shownBlock();
  if (shown == "list") return nullptr;
  return body_->get_child_by_name(shown);
}

std::vector<PlaylistItem> PlaylistDetailScreen::shownEntries() const { return model_->items(); }

std::optional<std::size_t> PlaylistDetailScreen::shownIndexOf(const std::string& entryId) const {
  const auto& items = model_->items();
  const auto it = std::find_if(items.begin(), items.end(), [&](const PlaylistItem& entry) { return entry.id() == entryId; });
  if (it == items.end()) return std::nullopt;
  return static_cast<std::size_t>(it - items.begin());
}

Gtk::Entry& PlaylistDetailScreen::searchField() { return *searchField_; }

// ---- rendering ----

void PlaylistDetailScreen::render() {
  if (!built_) return;
  // Set first, because renderBar and renderBody dereference it without a check. renderBody comes
  // before renderFab, which asks the stack whether the list is the visible page; the other way
  // round the button would follow the page shown before.
  shownSummary_ = summary();
  renderBar();
  renderHeader();
  renderBody();
  renderFab();
}

void PlaylistDetailScreen::renderBar() {
  const auto& t = widgets::localizationsFor(*this);
  const Playlist& shown = *shownSummary_;
  title_->set_text(localization::bidiIsolate(shown.name()));
  // The list of entries reads as the playlist it is.
  list_->setListName(shown.name());
  const bool hasActivity = shown.type() == PlaylistType::partner && !shown.isAwaitingPartner();
  activity_->set_visible(hasActivity);
  activity_->set_sensitive(online());
  const std::int64_t unseen = shown.unseenEventCount();
  activityBadge_->set_text(localization::formatLocalizedNumber(unseen, t.localeName()));
  activityBadge_->set_visible(unseen > 0);
  // The constructor's show_all skips this button and so the overlay and image inside it as well;
  // they are shown here whenever the button appears.
  if (hasActivity) activity_->get_child()->show_all();
  activityBadge_->set_visible(unseen > 0);
}

void PlaylistDetailScreen::renderHeader() {
  // Also reached from the keep-offline hook, where no summary may have been taken yet.
  if (!shownSummary_) return;
  const auto& t = widgets::localizationsFor(*this);
  const Playlist& shown = *shownSummary_;
  const bool isOnline = online();
  // get_children returns a copy of the list, so removing while walking it is allowed. The old
  // widgets are deleted here, and inviteAgain_, which may have pointed at one of them, is cleared
  // right after so that it does not dangle.
  for (Gtk::Widget* old : headerTop_->get_children()) {
    headerTop_->remove(*old);
    delete old;
  }
  inviteAgain_ = nullptr;
  auto* cover = Gtk::make_managed<PlaylistCover>(container_, userId_, shown.coverMediaIds(), shown.kind(), 96);
  cover->set_valign(Gtk::ALIGN_START);
  headerTop_->pack_start(*cover, Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* name = Gtk::make_managed<Gtk::Label>(localization::bidiIsolate(shown.name()));
  name->set_name("playlist-detail-name");
  name->set_xalign(0);
  name->set_line_wrap(true);
  name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  name->set_lines(2);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  theme::applyTextStyle(*name, theme::TextRole::titleLarge);
  column->pack_start(*name, Gtk::PACK_SHRINK);
  auto* counts = playlistLineLabel(detailCountLine(t, shown), theme::TextRole::bodyMedium);
  counts->set_name("playlist-detail-counts");
  counts->get_style_context()->add_class("fg-textSecondary");
  column->pack_start(*counts, Gtk::PACK_SHRINK);
  if (shown.archiveToSaved()) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    auto* icon = Gtk::make_managed<Gtk::Image>("user-bookmarks-symbolic", Gtk::ICON_SIZE_MENU);
    icon->set_pixel_size(16);
    line->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* badge = playlistLineLabel(t.playlistArchiveBadge(), theme::TextRole::bodySmall);
    badge->get_style_context()->add_class("fg-textSecondary");
    line->pack_start(*badge, Gtk::PACK_EXPAND_WIDGET);
    column->pack_start(*line, Gtk::PACK_SHRINK);
  }
  if (shown.type() == PlaylistType::partner) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    line->pack_start(*Gtk::make_managed<PartnerFace>(container_, userId_, shown, 28), Gtk::PACK_SHRINK);
    auto* status = playlistLineLabel(partnerStatusLabel(t, shown), theme::TextRole::bodySmall);
    status->set_name("playlist-detail-partner-status");
    status->get_style_context()->add_class("fg-textSecondary");
    line->pack_start(*status, Gtk::PACK_SHRINK);
    // Offered to the owner while the partner is not active; for the invited side, or once the
    // partner is active, inviteAgain_ stays null.
    if (shown.partnerStatus() != PartnerStatus::active && shown.viewerIsOwner()) {
      inviteAgain_ = Gtk::make_managed<Gtk::Button>(t.partnerInviteAgain());
      inviteAgain_->set_name("playlist-detail-invite-again");
      inviteAgain_->set_relief(Gtk::RELIEF_NONE);
      inviteAgain_->set_always_show_image(true);
      inviteAgain_->set_image(*Gtk::make_managed<Gtk::Image>("corvanta-send-symbolic", Gtk::ICON_SIZE_MENU));
      inviteAgain_->set_sensitive(isOnline);
      inviteAgain_->signal_clicked().connect([this] { async::spawn(tasks_, inviteAgainFlow(this)); });
      line->pack_start(*inviteAgain_, Gtk::PACK_SHRINK);
    }
    column->pack_start(*line, Gtk::PACK_SHRINK);
  }
  headerTop_->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  headerTop_->show_all();
  static_cast<PlaylistOfflineReadinessBlock*>(readiness_)->setPlaylist(entries(), shown.updatedAt());
  keepOffline_->set_sensitive(!keepingOffline() && isOnline);
  shuffle_->set_visible(playlistShowsShuffle(playableCount()));
  const bool showsSearch = playlistShowsSearch(entries().size());
  // When too few entries are left for a search, the field is about to be hidden, so its text is
  // emptied first: a filter left on would keep rows away with no visible way to clear it. Emptying
  // fires signal_changed, which runs renderRows in the middle of this method.
  if (!showsSearch && !query_.empty()) searchField_->set_text("");
  searchBox_->set_visible(showsSearch);
  if (showsSearch) {
    searchField_->show();
  }
}

void PlaylistDetailScreen::renderBody() {
  // Picks one page, in this order: error, skeleton, empty state, list. The error is tested before
  // the value, so a failed reload shows its block even if older entries are still held. The model
  // is written in the empty and the list branch; behind an error or the skeleton it keeps its
  // former rows.
  const auto& t = widgets::localizationsFor(*this);
  const auto& state = container_.read(playlistItemsProvider(opened_.id()));
  if (state.hasError()) {
    auto* block = Gtk::make_managed<library::ChatsErrorState>(
        playlistErrorMessage(t, state.errorOrNull()),
        [container = &container_, id = opened_.id()] { container->invalidate(playlistItemsProvider(id)); }, std::nullopt,
        state.errorOrNull());
    showPlaylistBlock(*body_, *block, "error");
    return;
  }
  const auto* items = state.valueOrNull();
  if (!items) {
    showPlaylistSkeleton(*body_, library::SkeletonLeading::artwork);
    return;
  }
  if (items->empty()) {
    const Playlist& shown = *shownSummary_;
    // True for a private playlist and for one whose partner is active: both are simply without
    // entries. Otherwise the title gives the partner's status and the text speaks of the wait.
    const bool plain = shown.type() == PlaylistType::private_ || shown.partnerStatus() == PartnerStatus::active;
    library::ChatsEmptyState::Content content;
    content.icon = "corvanta-playlist-add-symbolic";
    content.title = plain ? t.playlistEmptyTitle() : partnerStatusLabel(t, shown);
    content.text = plain ? t.playlistEmptyBody() : t.partnerAwaitingBody();
    content.actionLabel = t.browseChats();
    content.actionIcon = "user-available-symbolic";
    content.action = [this] {
      if (callbacks_.onBrowseChats) callbacks_.onBrowseChats();
    };
    showPlaylistBlock(*body_, *Gtk::make_managed<library::ChatsEmptyState>(std::move(content)), "empty");
    // Clears the rows behind the empty page, so shownEntries and shownIndexOf do not go on
    // answering with removed entries.
    model_->reset({});
    return;
  }
  body_->set_visible_child("list");
  renderRows();
}

void PlaylistDetailScreen::renderRows() {
  if (!built_) return;
  const auto& t = widgets::localizationsFor(*this);
  const std::vector<PlaylistItem>& all = entries();
  std::vector<PlaylistItem> shown;
  // The search wins over a pending reorder, and its indices refer to `all`. Without a query the
  // order of unfinished moves is shown until the chain lets go of it, and after that the
  // provider's own. Example: `all` is A, B, C and the query matches indices 0 and 2, so A and C
  // are shown.
  if (!query_.empty()) {
    for (std::size_t index : search_.matching(all, t.localeName(), query_)) shown.push_back(all[index]);
  } else if (moves_ && moves_->pendingOrder()) {
    shown = *moves_->pendingOrder();
  } else {
    shown = all;
  }
  const bool searching = !query_.empty();
  searchEverywhere_->set_visible(searching && static_cast<bool>(onSearchEverywhere_));
  reorderNote_->set_visible(searching);
  // Has to come before the reset below, which moves `shown` away.
  searchEmpty_->set_visible(searching && shown.empty());
  applyPadding();
  keepingRowFocus([&] {
    model_->reset(std::move(shown));
    host_->rebuild();
  });
}

void PlaylistDetailScreen::keepingRowFocus(const std::function<void()>& rebuild) {
  // Resetting or rebinding deletes the row widgets, and with them a focused control. The place is
  // noted as an id and a control name, which outlive the widgets, and looked up again in the new
  // rows. With the focus outside the rows nothing is restored.
  const std::optional<RowFocus> kept = rowFocus();
  rebuild();
  if (kept) restoreRowFocus(*kept);
}

PlaylistEntryRow* PlaylistDetailScreen::entryRowAt(std::size_t index) const {
  // Null in two cases: the list has no row for the index at the moment, or the slot is empty since
  // bindRow got an index past the model.
  auto* slot = static_cast<Rows::Slot*>(list_->rowForIndex(index));
  return slot ? slot->row : nullptr;
}

// Answers with an entry id, its index and a control name. An empty name means that the list itself
// has the focus and its cursor counts; a focus in the header or on a row past the model gives
// nothing.
std::optional<PlaylistDetailScreen::RowFocus> PlaylistDetailScreen::rowFocus() const {
  Gtk::Widget* focus = widgets::keyboardFocusIn(*list_);
  if (!focus) return std::nullopt;
  const std::size_t count = model_->count();
  if (focus == list_) {
    const auto cursor = list_->cursor();
    if (!cursor || *cursor >= count) return std::nullopt;
    return RowFocus{model_->itemAt(*cursor).id(), *cursor, {}};
  }
  // A control of a row; the header's stay as they are.
  for (std::size_t index : list_->boundIndices()) {
    Gtk::Widget* row = list_->rowForIndex(index);
    if (index < count && row && focus->is_ancestor(*row))
      return RowFocus{model_->itemAt(index).id(), index, focus->get_name()};
  }
  return std::nullopt;
}

void PlaylistDetailScreen::restoreRowFocus(const RowFocus& kept) {
  const std::size_t count = model_->count();
  if (count == 0) {
    // No row left: the page's first control, rather than nothing.
    if (widgets::keyboardFocusLost(*list_))
      if (Gtk::Widget* first = widgets::firstControlIn(*this)) first->grab_focus();
    return;
  }
  // The same entry if it is still shown, else the place where it stood, held within the list. With
  // the last of five rows removed, kept.index 4 becomes min(4, 3) = 3, the new last row; with the
  // second removed, index 1 is now the entry that followed it. count is not 0 here, so count - 1
  // does not wrap round.
  const std::size_t index = shownIndexOf(kept.entryId).value_or(std::min(kept.index, count - 1));
  Gtk::Widget* focus = widgets::keyboardFocus(*list_);
  // The keyboard went elsewhere meanwhile (a sheet over the page): it is left there.
  if (focus && !focus->is_ancestor(*list_) && focus != list_ && !widgets::keyboardFocusLost(*list_)) return;
  list_->setCursor(index);
  // Controls are matched by widget name, as the old ones were deleted. If the new row lacks that
  // control, or the row is not bound, the focus falls back to the list, whose cursor was already
  // set to the index.
  if (!kept.control.empty()) {
    if (PlaylistEntryRow* row = entryRowAt(index)) {
      for (Gtk::Widget* control : row->controls()) {
        if (control->get_name() != kept.control) continue;
        control->grab_focus();
        // The row was laid out before its control took the focus: laid out again, it makes room
        // for the control's ring, which it would otherwise cut.
        control->queue_resize();
        return;
      }
    }
  }
  if (widgets::keyboardFocus(*list_) != list_) list_->grab_focus();
}

bool PlaylistDetailScreen::onListKey(GdkEventKey* event) {
  // Only keys for the list's cursor itself: a row's controls take theirs in the row.
  if (!list_->is_focus() || !list_->cursor()) return false;
  PlaylistEntryRow* row = entryRowAt(*list_->cursor());
  if (!row) return false;
  // The mask keeps the modifier keys that matter to shortcuts and drops locks such as Caps Lock,
  // so `mods == 0` still holds while one is on.
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  // The context-menu keys open the cursor row's actions; a long press (or a secondary click) is
  // what selects. While a selection is on, the rows show no actions and the keys select as before.
  if ((event->keyval == GDK_KEY_Menu && mods == 0) || (event->keyval == GDK_KEY_F10 && mods == GDK_SHIFT_MASK))
    return row->openActions();
  // The arrow towards the row's end goes on to its controls.
  const guint towardsEnd = get_direction() == Gtk::TEXT_DIR_RTL ? GDK_KEY_Left : GDK_KEY_Right;
  if (event->keyval == towardsEnd && mods == 0) return row->enterControls();
  return false;
}

void PlaylistDetailScreen::applyPadding() {
  // The room for the play button follows playableCount and not the button itself: an inset of 20
  // gives 92 with something to play and 20 without, and a selection, which hides the button, does
  // not shift the rows.
  const int bottom = static_cast<int>(widgets::listBottomInsetFor(*list_)) +
                     (playableCount() == 0 ? 0 : kDetailFabClearance);
  const library::ListInsets insets = library::pageListPadding(*list_, 12, bottom);
  list_->setPadding(insets.top, insets.start, insets.bottom, insets.end);
}

void PlaylistDetailScreen::renderFab() {
  // Three conditions: no selection is on, something can be played, and the list page is showing.
  // Hence the call on each selection change and at the end of render.
  play_->set_visible(!host_->selection().isActive() && playableCount() > 0 && shownBlock() == "list");
}

// ---- operations ----

void PlaylistDetailScreen::setQuery(const std::string& text) { searchField_->set_text(text); }

// Both indices refer to the rows now shown, so those same rows go to the chain. The test is made
// here for moves that come from a row's own actions, since those do not pass through the drag
// callback.
void PlaylistDetailScreen::moveEntry(std::size_t from, std::size_t to) {
  if (!reorderAllowed()) return;
  moves_->move(model_->items(), from, to);
}

// Turns a relative move into a pair of indices at the time of the press. An entry that is no
// longer shown, or a move without a target, does nothing.
void PlaylistDetailScreen::moveEntryBy(const std::string& entryId, library::MediaRowMove move) {
  const auto index = shownIndexOf(entryId);
  if (!index) return;
  const auto target = playlistMoveTarget(move, *index, model_->count());
  if (target) moveEntry(*index, *target);
}

// Looks in the loaded entries rather than the rows, to get the media that the undo needs. An id
// that is no longer there starts nothing.
void PlaylistDetailScreen::removeEntry(const std::string& entryId) {
  for (const PlaylistItem& entry : entries()) {
    if (entry.id() == entryId) {
      async::spawn(tasks_, removeFlow(this, entryId, entry.media()));
      return;
    }
  }
}

void PlaylistDetailScreen::playEntry(const std::string& entryId) {
  if (!callbacks_.onPlay) return;
  const std::vector<PlaylistItem>& all = entries();
  for (const PlaylistItem& entry : all) {
    if (entry.id() != entryId) continue;
    // The queue follows the kind of the pressed entry, where playableQueue() follows that of the
    // playlist, and it is drawn from all entries even while a search hides some. An unavailable
    // entry starts nothing.
    auto queue = playlists::playableQueue(all, entry.media().kind());
    if (queue.empty() || !entry.isAvailable()) return;
    async::spawn(tasks_, callbacks_.onPlay(entry.media(), std::move(queue)));
    return;
  }
}

void PlaylistDetailScreen::playShuffled() {
  auto queue = playableQueue();
  if (queue.empty() || !callbacks_.onPlay) return;
  std::shuffle(queue.begin(), queue.end(), std::mt19937(std::random_device{}()));
  library::MediaItem first = queue.front();
  async::spawn(tasks_, callbacks_.onPlay(std::move(first), std::move(queue)));
}

void PlaylistDetailScreen::queueAll(bool next) { async::spawn(tasks_, queueAllFlow(this, next)); }

void PlaylistDetailScreen::reload() { pull_->refresh(); }

void PlaylistDetailScreen::react(const PlaylistItem& entry) { async::spawn(tasks_, reactFlow(this, entry)); }

std::vector<PlaylistMenuEntry> PlaylistDetailScreen::menu() const {
  return playlistDetailMenu(summary(), online(), keepingOffline());
}

Gtk::Popover& PlaylistDetailScreen::openMenu() {
  const auto& t = widgets::localizationsFor(*this);
  const Playlist shown = summary();
  // Stays empty while the set has no value yet, which shows the download item unchecked.
  std::set<std::string> marked;
  if (const auto* set = container_.read(playlistDownloadUpdatesProvider(userId_)).valueOrNull()) marked = *set;
  std::vector<widgets::AnchoredMenuEntry> entries;
  // menu() decides which actions appear and which are enabled; the switch adds their texts and
  // marks. The action is copied into the closure because `entry` lives no longer than this loop.
  for (const PlaylistMenuEntry& entry : menu()) {
    widgets::AnchoredMenuEntry item;
    item.enabled = entry.enabled;
    const PlaylistMenuAction action = entry.action;
    item.action = [this, action] { runMenuAction(action); };
    switch (action) {
      case PlaylistMenuAction::rename:
        item.label = t.renamePlaylist();
        item.icon = "document-edit-symbolic";
        break;
      case PlaylistMenuAction::share:
        item.label = t.sharePlaylist();
        item.icon = "emblem-shared-symbolic";
        break;
      case PlaylistMenuAction::copyLink:
        item.label = t.inviteFriendsCopy();
        item.icon = "insert-link-symbolic";
        break;
      case PlaylistMenuAction::settings:
        item.label = t.playlistSettings();
        item.icon = "corvanta-tune-symbolic";
        break;
      case PlaylistMenuAction::listening:
        item.label = t.partnerListeningTitle();
        item.icon = "security-high-symbolic";
        break;
      case PlaylistMenuAction::playNext:
        item.label = t.playNextAll();
        item.icon = "media-playlist-consecutive-symbolic";
        break;
      case PlaylistMenuAction::addToQueue:
        item.label = t.addAllToQueue();
        item.icon = "view-list-symbolic";
        break;
      case PlaylistMenuAction::sendToChat:
        item.label = t.sendPlaylistToChat();
        item.icon = "mail-send-symbolic";
        break;
      case PlaylistMenuAction::keepOffline:
        item.label = t.keepPlaylistOffline();
        item.icon = "folder-download-symbolic";
        break;
      case PlaylistMenuAction::downloadUpdates: {
        std::optional<PlaylistDownloadWait> wait = container_.read(playlistDownloadWaitStatusProvider(shown.id()));
        // A lack of space in the download worker replaces whatever wait the playlist itself
        // reports, and that reason goes into the label's second line.
        if (container_.read(downloads::downloadWorkerProvider).spaceBlocked) wait = PlaylistDownloadWait::space;
        item.label = t.playlistDownloadUpdates() + "\n" + playlistDownloadWaitText(t, wait);
        item.checked = marked.contains(shown.id());
        break;
      }
      case PlaylistMenuAction::deletePlaylist:
        item.label = t.deletePlaylist();
        item.icon = "user-trash-symbolic";
        item.danger = true;
        break;
      case PlaylistMenuAction::leavePlaylist:
        item.label = t.leavePartnerPlaylist();
        item.icon = "system-log-out-symbolic";
        item.danger = true;
        break;
    }
    entries.push_back(std::move(item));
  }
  return widgets::showAnchoredMenu(*menuButton_, entries);
}

void PlaylistDetailScreen::runMenuAction(PlaylistMenuAction action) {
  // Read again at the choice, not taken from openMenu, so a rename made while the menu was open is
  // respected.
  const Playlist shown = summary();
  const auto& t = widgets::localizationsFor(*this);
  switch (action) {
    case PlaylistMenuAction::rename:
      async::spawn(tasks_, renamePlaylistFlow(*this, container_, shown));
      break;
    case PlaylistMenuAction::share:
      async::spawn(tasks_, telegram::sharePlaylistLinkToTelegram(library::shareScreenOf(*this), &container_,
                                                                 sharedPlaylistOf(shown),
                                                                 t.sharePlaylistMessage(shown.name())));
      break;
    case PlaylistMenuAction::copyLink:
      async::spawn(tasks_, telegram::copyPlaylistLink(library::shareScreenOf(*this), sharedPlaylistOf(shown)));
      break;
    case PlaylistMenuAction::settings:
      showPlaylistSettingsSheet(*this, container_, shown.id());
      break;
    case PlaylistMenuAction::listening:
      async::spawn(tasks_, showPartnerListeningDialog(*this, container_, shown.id()));
      break;
    case PlaylistMenuAction::playNext:
      queueAll(true);
      break;
    case PlaylistMenuAction::addToQueue:
      queueAll(false);
      break;
    case PlaylistMenuAction::sendToChat: {
      const std::string playlistId = shown.id();
      // Captures the id alone, since the sheet can call it after the summary in this method is
      // gone; container, texts and token come with the call.
      library::ForwardSendFunction send = [playlistId](state::ProviderContainer& container,
                                                       const l10n::AppLocalizations& texts, std::string token,
                                                       std::vector<std::int64_t> chatIds, std::string note) {
        return sendPlaylistToChat(&container, &texts, std::move(token), std::move(chatIds), std::move(note), playlistId);
      };
      library::openForwardSheet(*this, container_, 1, std::move(send), localization::bidiIsolate(shown.name()), userId_);
      break;
    }
    case PlaylistMenuAction::keepOffline:
      async::spawn(tasks_, keepOfflineCommand_->run());
      break;
    case PlaylistMenuAction::downloadUpdates:
      async::spawn(tasks_, toggleDownloadsFlow(this));
      break;
    case PlaylistMenuAction::deletePlaylist:
    case PlaylistMenuAction::leavePlaylist:
      async::spawn(tasks_, deleteFlow(this));
      break;
  }
}

// ---- flows ----

async::Task<void> PlaylistDetailScreen::reloadFlow(state::ProviderContainer* container, std::string userId,
                                                   std::string playlistId) {
  container->invalidate(home::offlineReadyControllerProvider(userId));
  container->invalidate(playlistItemsProvider(playlistId));
  try {
    co_await state::futureOf(container, &playlistItemsProvider(playlistId));
  } catch (...) {
    // The error block shows the failure.
  }
}

async::Task<void> PlaylistDetailScreen::moveAndReload(state::ProviderContainer* container, std::string playlistId,
                                                      std::string itemId, std::int64_t position) {
  // The change comes first and the reload is awaited too, so the step ends only when the entries
  // have loaded. Ending sooner could let the optimistic order go and show the old one for a
  // moment. An error from either part leaves the step for the chain to deal with.
  co_await runPlaylistChange(*container, container->controller(playlistsControllerProvider)
                                             .moveItem(std::move(itemId), playlistId, position));
  co_await state::futureOf(container, &playlistItemsProvider(playlistId));
}

async::Task<library::ForwardSendResult> PlaylistDetailScreen::sendPlaylistToChat(
    state::ProviderContainer* container, const l10n::AppLocalizations* texts, std::string token,
    std::vector<std::int64_t> chatIds, std::string note, std::string playlistId) {
  // Read what the answer needs before awaiting: the catalogue may go with the sheet.
  const l10n::AppLocalizations& t = *texts;
  library::ForwardSendResult result;
  try {
    // Without a chat the default result goes back; otherwise the first id is the target.
    if (chatIds.empty()) co_return result;
    auto repository = container->read(playlistsRepositoryProvider);
    std::optional<std::string> message;
    if (!note.empty()) message = std::move(note);
    const PlaylistSendResult sent =
        co_await repository->sendToChat(std::move(token), chatIds.front(), std::move(message), playlistId);
    result.done = playlistSendText(t, sent);
  } catch (...) {
    // A failure is returned as text in the same field as a success, so the caller gets a result
    // and no exception.
    result.done = playlistErrorMessage(t, std::current_exception());
  }
  co_return result;
}

// Removes first and speaks afterwards: the snack bar appears once the change has gone through, and
// an error shows its own message and ends the flow. The screen can go during the await, so
// container and id are taken from it beforehand and `self` is used again only after the check.
async::Task<void> PlaylistDetailScreen::removeFlow(PlaylistDetailScreen* self, std::string entryId,
                                                   library::MediaItem media) {
  const auto life = widgets::lifeOf(*self);
  state::ProviderContainer& container = self->container_;
  const std::string playlistId = self->opened_.id();
  try {
    co_await runPlaylistChange(container, container.controller(playlistsControllerProvider).removeItem(entryId, playlistId));
  } catch (...) {
    if (!detailScreenGone(life)) showPlaylistError(*self, std::current_exception());
    co_return;
  }
  if (detailScreenGone(life)) co_return;
  const auto& t = widgets::localizationsFor(*self);
  // Without an undo the current bar is hidden and a plain one shown, so several removals in a row
  // do not queue their messages. With an undo, replaceCurrent asks for the same.
  if (!playlistRemovalOffersUndo(self->summary())) {
    const widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
    if (auto* bars = messenger.get()) bars->hideCurrent();
    messenger.show(t.removedFromPlaylist());
    co_return;
  }
  widgets::UndoSnackBarOptions options;
  options.replaceCurrent = true;
  std::shared_ptr<Shared> shared = self->shared_;
  // The undo holds `shared` and a copy of the media, nothing of the screen, so it can still run
  // after the page is closed.
  widgets::showUndoSnackBar(*self, t.removedFromPlaylist(), [shared, media] { restore(shared, {media}); }, options);
}

async::Task<void> PlaylistDetailScreen::removeSelectedFlow(std::shared_ptr<Shared> shared,
                                                           std::vector<library::MediaItem> media) {
  state::ProviderContainer& container = *shared->container;
  // Copied before the await, and the media are then turned into entry ids, as the controller is
  // asked to remove by entry. Errors are not caught here and go to whoever awaits the task.
  std::vector<PlaylistItem> all;
  if (const auto* items = container.read(playlistItemsProvider(shared->playlistId)).valueOrNull()) all = *items;
  std::vector<std::string> ids = playlistEntryIdsFor(all, media);
  co_await runPlaylistChange(container,
                             container.controller(playlistsControllerProvider).removeItems(std::move(ids), shared->playlistId));
}

void PlaylistDetailScreen::restore(std::shared_ptr<Shared> shared, std::vector<library::MediaItem> media) {
  // The scope comes from the container and not from the screen's tasks_, because the undo may
  // start when the screen no longer exists. The outcome is ignored.
  auto scope = shared->container->read(playlistChangesScopeProvider);
  async::spawn(*scope, restoreFlow(shared, std::move(media)), [](async::Outcome<void>) {});
}

async::Task<void> PlaylistDetailScreen::restoreFlow(std::shared_ptr<Shared> shared,
                                                    std::vector<library::MediaItem> media) {
  auto& controller = shared->container->controller(playlistsControllerProvider);
  // One after the other, so the media are added in the order of the list. They go back by media
  // id: neither the old entry id nor the old position is passed on.
  for (const library::MediaItem& item : media) {
    try {
      co_await controller.addMedia(item.id(), shared->playlistId);
    } catch (...) {
      // One media that cannot come back does not stop the others.
    }
  }
}

async::Task<void> PlaylistDetailScreen::queueAllFlow(PlaylistDetailScreen* self, bool next) {
  const auto life = widgets::lifeOf(*self);
  state::ProviderContainer* container = &self->container_;
  const bool hasCurrent = container->read(playback::playbackControllerProvider).current().has_value();
  PlaylistPlay play = self->callbacks_.onPlay;
  if (!play) play = [](library::MediaItem, std::vector<library::MediaItem>) -> async::Task<void> { co_return; };
  PlaylistQueueAll queueAll = [container](std::vector<library::MediaItem> items, bool after) {
    return container->controller(playback::playbackControllerProvider).queueAll(std::move(items), after);
  };
  // Taken before the await, since finding it needs the screen; afterwards the text is shown only
  // if the screen is still there.
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
  const auto text = co_await queuePlaylistEntries(widgets::localizationsFor(*self), self->entries(), hasCurrent, next,
                                                  std::move(play), std::move(queueAll));
  if (text && !detailScreenGone(life)) messenger.show(*text);
}

async::Task<void> PlaylistDetailScreen::inviteAgainFlow(PlaylistDetailScreen* self) {
  const auto life = widgets::lifeOf(*self);
  state::ProviderContainer& container = self->container_;
  const std::string playlistId = self->opened_.id();
  try {
    co_await container.controller(partnerInvitesControllerProvider).create(playlistId);
    if (!detailScreenGone(life)) {
      widgets::MessengerRef::of(*self).show(widgets::localizationsFor(*self).partnerInviteAgainSent());
    }
  } catch (...) {
    if (!detailScreenGone(life)) showPlaylistError(*self, std::current_exception());
  }
}

async::Task<void> PlaylistDetailScreen::toggleDownloadsFlow(PlaylistDetailScreen* self) {
  const auto life = widgets::lifeOf(*self);
  state::ProviderContainer& container = self->container_;
  const std::string playlistId = self->opened_.id();
  auto& updates = container.controller(playlistDownloadUpdatesProvider(self->userId_));
  // While the set has no value the playlist counts as unmarked, so the toggle then switches
  // updates on.
  bool marked = false;
  if (const auto* set = container.read(playlistDownloadUpdatesProvider(self->userId_)).valueOrNull()) {
    marked = set->contains(playlistId);
  }
  try {
    co_await updates.setEnabled(playlistId, !marked);
  } catch (...) {
    if (!detailScreenGone(life)) showPlaylistError(*self, std::current_exception());
  }
}

async::Task<void> PlaylistDetailScreen::deleteFlow(PlaylistDetailScreen* self) {
  const auto life = widgets::lifeOf(*self);
  state::ProviderContainer& container = self->container_;
  // No result of deletePlaylistFlow is used here, so whether the playlist went is judged by the
  // number of playlists before and after, for example 4 and then 3. While the list has no value
  // the count is absent, which is not the same as 0.
  auto countNow = [&container]() -> std::optional<std::size_t> {
    if (const auto* list = container.read(playlistsControllerProvider).valueOrNull()) return list->size();
    return std::nullopt;
  };
  const auto before = countNow();
  widgets::Navigator* navigator = widgets::Navigator::of(*self);
  // The navigator gets a token of its own: it is a separate widget that can go during the wait,
  // and the bare pointer tells nothing of that.
  const auto navigatorLife = navigator ? widgets::lifeOf(*navigator) : std::weak_ptr<bool>();
  co_await deletePlaylistFlow(*self, container, self->summary());
  if (detailScreenGone(life)) co_return;
  if (playlistClosesAfterDelete(before, countNow()) && navigator && !navigatorLife.expired()) navigator->pop();
}

async::Task<void> PlaylistDetailScreen::reactFlow(PlaylistDetailScreen* self, PlaylistItem entry) {
  const auto life = widgets::lifeOf(*self);
  // Two levels of absence: an empty outer value means that nothing was picked and the flow ends,
  // an empty inner one is a choice of no reaction and is sent on to the controller.
  const std::optional<std::optional<std::string>> choice = co_await pickPlaylistReaction(*self, entry.myReaction());
  if (!choice || detailScreenGone(life)) co_return;
  state::ProviderContainer& container = self->container_;
  try {
    co_await runPlaylistChange(container, container.controller(playlistsControllerProvider)
                                              .reactToItem(*choice, entry.id(), self->opened_.id()));
  } catch (...) {
    if (!detailScreenGone(life)) showPlaylistError(*self, std::current_exception());
  }
}

async::Task<void> PlaylistDetailScreen::retryArchiveFlow(PlaylistDetailScreen* self, std::string entryId) {
  const auto life = widgets::lifeOf(*self);
  state::ProviderContainer& container = self->container_;
  // Consent is ensured before each retry, and without it nothing is sent. The token is read after
  // the await, as the screen may have closed meanwhile.
  if (!co_await ensureArchiveConsent(*self, container) || detailScreenGone(life)) co_return;
  try {
    co_await runPlaylistChange(container, container.controller(playlistsControllerProvider)
                                              .archiveItem(entryId, self->opened_.id()));
  } catch (...) {
    if (!detailScreenGone(life)) showPlaylistError(*self, std::current_exception());
  }
}

// Called from rows built while the shell's callback was set, which this needs and does not test.
// After a success the entries are invalidated, so that the rows are built from fresh ones; after a
// failure they stay as they are.
async::Task<void> PlaylistDetailScreen::favoriteFlow(PlaylistDetailScreen* self, library::MediaItem media) {
  const auto life = widgets::lifeOf(*self);
  try {
    co_await self->callbacks_.onToggleFavorite(std::move(media));
  } catch (...) {
    // The shell reports its own failure.
    co_return;
  }
  if (!detailScreenGone(life)) self->container_.invalidate(playlistItemsProvider(self->opened_.id()));
}

// Takes the container and the id rather than the screen and is started in the changes scope, so it
// does not depend on how long the page stays open.
async::Task<void> PlaylistDetailScreen::markSeenFlow(state::ProviderContainer* container, std::string playlistId) {
  co_await container->controller(playlistsControllerProvider).markSeen(std::move(playlistId));
}

Gtk::Widget* makePlaylistDetailScreen(state::ProviderContainer& container, const Playlist& playlist,
                                      const std::string& userId, PlaylistShellCallbacks callbacks,
                                      PlaylistSearchEverywhere onSearchEverywhere) {
  return Gtk::make_managed<PlaylistDetailScreen>(container, playlist, userId, std::move(callbacks),
                                                 std::move(onSearchEverywhere));
}

}  // namespace corvanta::playlists
