/*
 * Shows the user's playlists as a virtual list, whole or filtered by type, with a create button
 * floating over it. Changes in the playlists, the network status or the language all lead to
 * render(), which picks one page of a stack (skeleton, error, empty or list) and refills the model
 * that the row factory reads. The row menus, the friends row and the buttons start coroutines in
 * the view's task scope. A coroutine that goes on after a wait has to allow for the view being
 * gone by then.
 */
#include "features/playlists/presentation/playlists_view.h"

#include <gtkmm.h>

#include <any>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/anchored_menu.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/banners.h"
#include "app/widgets/insets.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/widget_life.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/controller_future.h"
#include "core/state/provider.h"
#include "core/telegram/share_actions.h"
#include "core/widgets/virtual_list.h"
#include "core/widgets/watch_binding.h"
#include "features/home/application/home_layout_controller.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/library/presentation/widget_share_screen.h"
#include "features/playlists/application/playlist_detail_model.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/partner_playlist_flow.h"
#include "features/playlists/presentation/playlist_cover.h"
#include "features/playlists/presentation/playlist_dialogs.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "l10n/app_localizations.h"

namespace corvanta::playlists {

namespace {

// The row's heights by its subtitle lines: the counts alone, with the Saved Messages line, with the
// partner line, with both.
const std::vector<int> kPlaylistRowHeights{68, 88, 94, 114};

// Gives the index into kPlaylistRowHeights: 1 for the Saved Messages line plus 2 for the partner
// line. A partner playlist that is also archived gives 3, so its row is 114 high.
int playlistRowKind(const Playlist& playlist) {
  return (playlist.archiveToSaved() ? 1 : 0) + (playlist.type() == PlaylistType::partner ? 2 : 0);
}

// Takes a weak token, so holding it across a wait does not keep the view's life going.
bool playlistsViewGone(const std::weak_ptr<bool>& life) { return life.expired(); }

// Serves both the visible counts line and the row's accessible name, so the two agree. A duration
// of zero is left out rather than shown as nothing played.
std::string playlistRowCounts(const l10n::AppLocalizations& t, const Playlist& playlist) {
  std::string line = formatPlaylistItemCount(t, playlist.kind(), playlist.itemCount());
  if (playlist.totalDurationSeconds() > 0)
    line += std::string(localization::factsSeparator(t.localeName())) + formatPlaylistDuration(t, playlist.totalDurationSeconds());
  return line;
}

Gtk::Label* playlistRowSmallLabel(const std::string& text) {
  auto* label = playlistLineLabel(text, theme::TextRole::bodySmall);
  label->get_style_context()->add_class("fg-textSecondary");
  return label;
}

// One playlist: cover (with the unseen badge), name, counts, the Saved Messages and partner lines,
// and the more button.
Gtk::Box* playlistRowContent(state::ProviderContainer& container, const std::string& userId, const Playlist& playlist,
                             const l10n::AppLocalizations& t, Gtk::Button*& more) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_name("playlist-row");
  row->get_style_context()->add_class("rounded-12");
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  row->set_margin_start(8);

  auto* leading = Gtk::make_managed<Gtk::Overlay>();
  auto* cover = Gtk::make_managed<PlaylistCover>(container, userId, playlist.coverMediaIds(), playlist.kind(), 44);
  // The margins at the top and end let the badge, aligned to the overlay's corner, stick out 4
  // past the cover.
  cover->set_margin_top(4);
  cover->set_margin_end(4);
  leading->add(*cover);
  if (playlist.unseenEventCount() > 0) {
    auto* badge = Gtk::make_managed<Gtk::Label>(localization::formatLocalizedNumber(playlist.unseenEventCount(), t.localeName()));
    badge->set_name("playlist-row-unseen");
    badge->get_style_context()->add_class("badge");
    badge->set_halign(Gtk::ALIGN_END);
    badge->set_valign(Gtk::ALIGN_START);
    theme::applyTextStyle(*badge, theme::TextRole::labelSmall);
    // The badge shows a bare number; the name and the tooltip say what it counts.
    widgets::setAccessibleName(*badge, t.playlistUnseenChanges());
    badge->set_tooltip_text(t.playlistUnseenChanges());
    leading->add_overlay(*badge);
  }
  leading->set_valign(Gtk::ALIGN_START);
  row->pack_start(*leading, Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_valign(Gtk::ALIGN_CENTER);
  // The name may run in the other direction than the interface, so it is isolated to keep its
  // order from mixing with the text around it.
  auto* name = playlistLineLabel(localization::bidiIsolate(playlist.name()), theme::TextRole::bodyLarge);
  name->set_name("playlist-row-name");
  column->pack_start(*name, Gtk::PACK_SHRINK);
  auto* counts = playlistRowSmallLabel(playlistRowCounts(t, playlist));
  counts->set_name("playlist-row-counts");
  column->pack_start(*counts, Gtk::PACK_SHRINK);
  // This test and the partner test below must match those in playlistRowKind: a line added here
  // without its kind there would not fit the fixed row height.
  if (playlist.archiveToSaved()) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    line->set_name("playlist-row-archive");
    auto* icon = Gtk::make_managed<Gtk::Image>("user-bookmarks-symbolic", Gtk::ICON_SIZE_MENU);
    icon->set_pixel_size(16);
    icon->get_style_context()->add_class("fg-textSecondary");
    line->pack_start(*icon, Gtk::PACK_SHRINK);
    line->pack_start(*playlistRowSmallLabel(t.playlistArchiveBadge()), Gtk::PACK_EXPAND_WIDGET);
    column->pack_start(*line, Gtk::PACK_SHRINK);
  }
  if (playlist.type() == PlaylistType::partner) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    line->set_name("playlist-row-partner");
    line->pack_start(*Gtk::make_managed<PartnerFace>(container, userId, playlist, 22), Gtk::PACK_SHRINK);
    auto* status = playlistRowSmallLabel(partnerStatusLabel(t, playlist));
    status->set_name("playlist-row-partner-status");
    line->pack_start(*status, Gtk::PACK_EXPAND_WIDGET);
    column->pack_start(*line, Gtk::PACK_SHRINK);
  }
  row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);

  // The button goes back to the caller through `more`; bindRow connects it, as this function knows
  // nothing of the view.
  more = Gtk::make_managed<Gtk::Button>();
  more->set_name("playlist-row-more");
  more->get_style_context()->add_class("icon");
  more->set_relief(Gtk::RELIEF_NONE);
  more->set_valign(Gtk::ALIGN_CENTER);
  more->add(*Gtk::make_managed<Gtk::Image>("view-more-symbolic", Gtk::ICON_SIZE_BUTTON));
  more->set_tooltip_text(t.moreActions());
  widgets::setAccessibleName(*more, t.moreActions());
  row->pack_start(*more, Gtk::PACK_SHRINK);
  // Rows are built while the list is already on screen, so the content has to show itself.
  row->show_all();
  return row;
}

std::string playlistRowActionLabel(const l10n::AppLocalizations& t, PlaylistRowAction action) {
  switch (action) {
    case PlaylistRowAction::addToShelf: return t.addToShelfTitle();
    case PlaylistRowAction::share: return t.sharePlaylist();
    case PlaylistRowAction::copyLink: return t.inviteFriendsCopy();
    case PlaylistRowAction::rename: return t.renamePlaylist();
    case PlaylistRowAction::deletePlaylist: return t.deletePlaylist();
    case PlaylistRowAction::leavePlaylist: return t.leavePartnerPlaylist();
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new action has no label.
  return {};
}

// The result of the shelf sheet: the chosen key.
struct ChosenPlaylistShelf {
  // A type of its own lets the waiting flow tell a choice from a dismissed sheet with any_cast.
  std::string key;
};

}  // namespace

// ---- the friends row ----

FriendsOnCorvantaRow::FriendsOnCorvantaRow(state::ProviderContainer& container, std::string userId,
                                           std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), userId_(std::move(userId)) {
  set_name("friends-on-corvanta");
  button_ = Gtk::make_managed<Gtk::Button>();
  button_->set_relief(Gtk::RELIEF_NONE);
  button_->set_margin_bottom(8);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  line->pack_start(*Gtk::make_managed<PartnerRing>(28, false), Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  // Both labels start empty; the language handler below fills the body, and apply() fills the
  // title.
  title_ = playlistLineLabel("", theme::TextRole::bodyLarge);
  body_ = playlistRowSmallLabel("");
  texts->pack_start(*title_, Gtk::PACK_SHRINK);
  texts->pack_start(*body_, Gtk::PACK_SHRINK);
  line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto* chevron = Gtk::make_managed<Gtk::Image>("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  line->pack_start(*chevron, Gtk::PACK_SHRINK);
  button_->add(*line);
  button_->signal_clicked().connect([onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  pack_start(*button_, Gtk::PACK_SHRINK);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& t) {
    // The chevron points forward in either direction: the toolkit shows "go-next"'s "-rtl" picture in
    // right to left.
    auto children = static_cast<Gtk::Box*>(button_->get_child())->get_children();
    // Relies on the button holding the line directly and on the chevron being packed last. A
    // widget added after it would be cast to an image wrongly.
    static_cast<Gtk::Image*>(children.back())->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
    body_->set_text(t.friendsOnCorvantaBody());
    apply();
  });
  // The inner widgets are shown once here, so apply() only has to switch the row itself.
  button_->show_all();
  // Keeps the view's show_all() from revealing the row before the friends are counted.
  set_no_show_all(true);
  hide();
  // The count runs once, when the row is made; a later change in the chat list does not start it
  // again.
  async::spawn(tasks_, countFriends(this), [](async::Outcome<void>) {});
}

FriendsOnCorvantaRow::~FriendsOnCorvantaRow() = default;

// Counts the private chats whose other side has the app, then lets apply() write the number and
// decide whether the row shows. It catches a failed load itself, so the caller can ignore the
// outcome.
async::Task<void> FriendsOnCorvantaRow::countFriends(FriendsOnCorvantaRow* self) {
  std::int64_t count = 0;
  try {
    const auto chats = co_await self->container_.controller(library::libraryControllerProvider(self->userId_)).listChats();
    for (const auto& chat : chats) {
      if (chat.kind() == telegram_sources::TelegramChatKind::private_ && chat.hasApp()) ++count;
    }
  } catch (...) {
    count = 0;  // An unreadable chat list hides the row.
  }
  self->count_ = count;
  self->apply();
}

// Runs both when the language changes and when the count arrives, in either order. Until then
// count_ is empty and reads as 0, which keeps the row hidden.
void FriendsOnCorvantaRow::apply() {
  const auto& t = widgets::localizationsFor(*this);
  const std::int64_t count = count_.value_or(0);
  title_->set_text(t.friendsOnCorvanta(localization::formatLocalizedNumber(count, t.localeName())));
  set_visible(count > 0);
}

// ---- the rows ----

class PlaylistsView::Rows final : public widgets::RowFactory {
 public:
  explicit Rows(PlaylistsView& view) : view_(view) {}

  // Makes only an empty slot. bindRow puts a playlist's content in it and unbindRow takes it out,
  // so one slot can serve many playlists.
  Gtk::Widget* createRow() override {
    auto* slot = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0);
    slot->show();
    return slot;
  }

  void bindRow(Gtk::Widget& widget, std::size_t index) override {
    // A slot may still hold the row of an earlier bind; without this the new content would be
    // packed beside it.
    unbindRow(widget);
    // An index past the end leaves the slot empty instead of reading outside the model.
    if (index >= view_.model_->count()) return;
    auto& slot = static_cast<Gtk::Box&>(widget);
    // A copy, which the click handler below keeps: the model can be reset while the row is up, and
    // the menu must still act on the playlist the row shows.
    const Playlist playlist = view_.model_->itemAt(index);
    Gtk::Button* more = nullptr;
    auto* content = playlistRowContent(view_.container_, view_.userId_, playlist, widgets::localizationsFor(view_), more);
    PlaylistsView* view = &view_;
    more->signal_clicked().connect([view, more, playlist] { view->openRowMenu(*more, playlist); });
    slot.pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  }

  void unbindRow(Gtk::Widget& widget) override {
    auto& slot = static_cast<Gtk::Box&>(widget);
    // get_children() returns a vector of its own, so removing children does not disturb the loop.
    // The old content is destroyed, not kept for reuse, and each bind builds its row anew.
    for (Gtk::Widget* child : slot.get_children()) {
      slot.remove(*child);
      delete child;
    }
  }

  // Read from the model by index, not from a slot's widgets, so it does not depend on the row
  // being bound.
  std::string accessibleName(std::size_t index) const override {
    if (index >= view_.model_->count()) return {};
    const Playlist& playlist = view_.model_->itemAt(index);
    const auto& t = widgets::localizationsFor(view_);
    return localization::joinFacts({playlist.name(), playlistRowCounts(t, playlist)}, t.localeName());
  }

 private:
  PlaylistsView& view_;
};

// ---- the view ----

PlaylistsView::PlaylistsView(state::ProviderContainer& container, std::string userId, PlaylistShellCallbacks callbacks,
                             std::optional<PlaylistType> filter, std::function<void()> onShowAll)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      userId_(std::move(userId)),
      callbacks_(std::move(callbacks)),
      filter_(filter),
      onShowAll_(std::move(onShowAll)) {
  set_name("playlists-view");
  // Empty until render() finds playlists to put in it.
  model_ = std::make_shared<widgets::VectorListModel<Playlist>>();
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("playlists-list");
  widgets::onLocalizationChanged(*list_, [list = list_](const l10n::AppLocalizations& texts) {
    list->setListName(texts.collectionPlaylists());
  });
  // The index is checked before the model is read; one past the end counts as kind 0, the lowest
  // row.
  list_->setRowKinds([this](std::size_t index) { return index < model_->count() ? playlistRowKind(model_->itemAt(index)) : 0; },
                     kPlaylistRowHeights);
  rows_ = std::make_shared<Rows>(*this);
  list_->setModel(model_);
  list_->setFactory(rows_);
  list_->signalActivated().connect([this](std::size_t index) {
    if (index < model_->count()) openPlaylist(model_->itemAt(index));
  });

  // Line 0: the friends row, or the filter's chip.
  if (!filter_) {
    // The tap starts the flow for a new partner playlist in the view's scope, not the row's, so it
    // belongs to the view.
    friends_ = Gtk::make_managed<FriendsOnCorvantaRow>(container_, userId_, [this] {
      async::spawn(tasks_, createPartnerPlaylistFlow(*this, container_));
    });
    lineZero_ = friends_;
  } else {
    auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    chip->set_name("playlists-filter-chip");
    chip->get_style_context()->add_class("chip");
    chip->set_halign(Gtk::ALIGN_START);
    chip->set_margin_start(8);
    chip->set_margin_bottom(8);
    if (*filter_ == PlaylistType::partner) {
      chip->pack_start(*Gtk::make_managed<PartnerRing>(14, false), Gtk::PACK_SHRINK);
    } else {
      chip->pack_start(*Gtk::make_managed<Gtk::Image>("view-list-symbolic", Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
    }
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_name("playlists-filter-label");
    chip->pack_start(*label, Gtk::PACK_SHRINK);
    chipDelete_ = Gtk::make_managed<Gtk::Button>();
    chipDelete_->set_name("playlists-filter-clear");
    chipDelete_->get_style_context()->add_class("icon");
    chipDelete_->set_relief(Gtk::RELIEF_NONE);
    chipDelete_->add(*Gtk::make_managed<Gtk::Image>("window-close-symbolic", Gtk::ICON_SIZE_MENU));
    // The view does not clear its own filter: it only tells its owner, who decides what to show
    // instead.
    chipDelete_->signal_clicked().connect([this] {
      if (onShowAll_) onShowAll_();
    });
    chip->pack_start(*chipDelete_, Gtk::PACK_SHRINK);
    widgets::onLocalizationChanged(*chip, [this, label](const l10n::AppLocalizations& t) {
      // filter_ can be read without a check because the chip is made only when there is one.
      label->set_text(*filter_ == PlaylistType::partner ? t.partnerFilterChip() : t.homePrivatePlaylistsShelf());
      chipDelete_->set_tooltip_text(t.showAllPlaylists());
      widgets::setAccessibleName(*chipDelete_, t.showAllPlaylists());
    });
    chip->show_all();
    lineZero_ = chip;
  }
  list_->setHeader(lineZero_);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Always scrollable, so that an empty list can still be pulled.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller->add(*list_);
  pull_ = Gtk::make_managed<widgets::PullToRefresh>();
  pull_->setChild(*scroller);
  // Captures the container, not the view, as the refresh needs nothing else. The playlists watch
  // below brings the new state to the screen.
  pull_->setAction([container = &container_] { return container->controller(playlistsControllerProvider).refresh(); });
  body_ = Gtk::make_managed<Gtk::Stack>();
  body_->set_vexpand(true);
  // The one page that stays for the view's whole life. render() adds "loading", "error" and
  // "empty" beside it when they are needed.
  body_->add(*pull_, "list");

  auto* layers = Gtk::make_managed<PlaylistFloatingLayers>();
  // The stack is the overlay's main child and the create button floats over it, which also puts
  // the button after the body in the Tab order.
  layers->add(*body_);
  create_ = Gtk::make_managed<Gtk::Button>();
  create_->set_name("create-playlist");
  create_->get_style_context()->add_class("fab");
  // Without this the toolkit's settings may hide the picture of a button that also has a label.
  create_->set_always_show_image(true);
  create_->set_image(*Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_BUTTON));
  // show_all() below must not reveal the button: render() shows it only together with a filled
  // list.
  create_->set_no_show_all(true);
  create_->signal_clicked().connect([this] { async::spawn(tasks_, newPlaylistFlow(*this, container_)); });
  widgets::bindOnlineOnly(container_, *create_);
  layers->add_overlay(*create_);
  pack_start(*layers, Gtk::PACK_EXPAND_WIDGET);

  // The padding follows the window's width, so it is worked out again at each change; the width
  // passed in is not needed.
  library::followWindowWidth(*list_, [this](int) {
    const library::ListInsets insets = library::pageListPadding(*list_, 12);
    list_->setPadding(insets.top, insets.start, insets.bottom, insets.end);
  });
  // The error and empty pages take their texts when they are built, so a new language needs a full
  // render, not just a new button label.
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& t) {
    create_->set_label(t.newPlaylist());
    render();
  });
  show_all();
  // render() reads the playlists from the container itself, so both watches serve only as signals
  // and ignore the value they are given.
  widgets::bindWatch(*this, container_, playlistsControllerProvider, [this](const auto&) { render(); });
  widgets::bindWatch(*this, container_, network::networkStatusControllerProvider, [this](const auto&) { render(); });
}

PlaylistsView::~PlaylistsView() = default;

// Every status but offline counts as online.
bool PlaylistsView::online() const {
  return container_.read(network::networkStatusControllerProvider) != network::NetworkStatus::offline;
}

std::string PlaylistsView::shownBlock() const { return body_->get_visible_child_name(); }

// Null while the list is shown; otherwise the widget of the page that stands in for it.
Gtk::Widget* PlaylistsView::shownStateBlock() const {
  const std::string shown = shownBlock();
  return shown == "list" ? nullptr : body_->get_child_by_name(shown);
}

// Picks the page from the playlists' state. A value comes first: if the state holds one, the list
// or the empty page is shown even when there is an error too. Without a value, an error gives the
// error page and anything else the skeleton.
void PlaylistsView::render() {
  if (!body_) return;
  const auto& t = widgets::localizationsFor(*this);
  const auto& state = container_.read(playlistsControllerProvider);
  const auto* playlists = state.valueOrNull();
  if (!playlists) {
    create_->hide();
    if (state.hasError()) {
      // Built again at each render, so the message fits the latest error; showPlaylistBlock
      // discards the block before it. Its button starts a refresh in the view's scope.
      auto* block = Gtk::make_managed<library::ChatsErrorState>(
          playlistErrorMessage(t, state.errorOrNull()),
          [this] { async::spawn(tasks_, container_.controller(playlistsControllerProvider).refresh()); }, std::nullopt,
          state.errorOrNull());
      showPlaylistBlock(*body_, *block, "error");
      return;
    }
    showPlaylistSkeleton(*body_, library::SkeletonLeading::artwork);
    return;
  }
  // The filter is applied here, on each render, so a user with playlists of the other type alone
  // still gets the empty page.
  std::vector<Playlist> shown = filterPlaylists(*playlists, filter_);
  if (shown.empty()) {
    create_->hide();
    library::ChatsEmptyState::Content content;
    // Comparing an empty optional with a value gives false, so the unfiltered view and the private
    // filter share the general texts.
    const bool partner = filter_ == PlaylistType::partner;
    content.icon = partner ? "system-users-symbolic" : "view-list-symbolic";
    content.title = partner ? t.partnerPlaylistsEmptyTitle() : t.playlistsEmptyTitle();
    content.text = partner ? t.partnerPlaylistsEmptyBody() : t.playlistsEmptyBody();
    content.actionLabel = partner ? t.newPlaylistPartner() : t.newPlaylist();
    content.actionIcon = "list-add-symbolic";
    // The page's button starts the flow that fits the filter, as the floating button is hidden
    // while the list is empty.
    content.action = [this, partner] {
      if (partner) {
        async::spawn(tasks_, createPartnerPlaylistFlow(*this, container_));
      } else {
        async::spawn(tasks_, newPlaylistFlow(*this, container_));
      }
    };
    auto* block = Gtk::make_managed<library::ChatsEmptyState>(std::move(content));
    block->set_margin_bottom(static_cast<int>(widgets::listBottomInsetFor(*this)));
    showPlaylistBlock(*body_, *block, "empty");
    // Drops the rows left from an earlier list, such as after the last playlist was deleted, so
    // the hidden list holds nothing stale.
    model_->reset({});
    return;
  }
  // The model is filled before the page is switched, so the list does not appear with its old
  // rows.
  model_->reset(std::move(shown));
  body_->set_visible_child("list");
  create_->show();
}

// Asks for the network status at each call, so a menu reflects the connection at the moment it
// opens.
std::vector<PlaylistRowMenuEntry> PlaylistsView::rowMenu(const Playlist& playlist) const {
  return playlistRowMenu(playlist, online());
}

void PlaylistsView::openRowMenu(Gtk::Widget& anchor, const Playlist& playlist) {
  const auto& t = widgets::localizationsFor(*this);
  std::vector<widgets::AnchoredMenuEntry> entries;
  for (const PlaylistRowMenuEntry& entry : rowMenu(playlist)) {
    widgets::AnchoredMenuEntry item;
    item.label = playlistRowActionLabel(t, entry.action);
    item.enabled = entry.enabled;
    const PlaylistRowAction action = entry.action;
    // The handler runs after this function has returned, so it holds copies of the playlist and
    // the action, not references to the parameter and the loop's entry.
    item.action = [this, playlist, action] { runRowAction(playlist, action); };
    entries.push_back(std::move(item));
  }
  widgets::showAnchoredMenu(anchor, entries);
}

// Starts the chosen action in the view's scope and returns at once. Each flow gets what it needs
// here, since the menu that called is closing.
void PlaylistsView::runRowAction(const Playlist& playlist, PlaylistRowAction action) {
  const auto& t = widgets::localizationsFor(*this);
  switch (action) {
    case PlaylistRowAction::addToShelf:
      async::spawn(tasks_, addToShelf(playlist));
      break;
    case PlaylistRowAction::share:
      async::spawn(tasks_, telegram::sharePlaylistLinkToTelegram(library::shareScreenOf(*this), &container_,
                                                                 sharedPlaylistOf(playlist),
                                                                 t.sharePlaylistMessage(playlist.name())));
      break;
    case PlaylistRowAction::copyLink:
      async::spawn(tasks_, telegram::copyPlaylistLink(library::shareScreenOf(*this), sharedPlaylistOf(playlist)));
      break;
    case PlaylistRowAction::rename:
      async::spawn(tasks_, renamePlaylistFlow(*this, container_, playlist));
      break;
    // Deleting and leaving differ in their menu label but share one flow, which gets the playlist
    // and not the action.
    case PlaylistRowAction::deletePlaylist:
    case PlaylistRowAction::leavePlaylist:
      async::spawn(tasks_, deletePlaylistFlow(*this, container_, playlist));
      break;
  }
}

void PlaylistsView::openPlaylist(const Playlist& playlist) {
  auto* navigator = widgets::Navigator::of(*this);
  // Outside a navigator there is nowhere to push the screen, so the tap does nothing.
  if (!navigator) return;
  navigator->push(*makePlaylistDetailScreen(container_, playlist, userId_, callbacks_), "playlist-detail");
}

// The flow is static and takes the playlist by value: a coroutine keeps its parameters in its own
// frame, while a reference could dangle after the first wait.
async::Task<void> PlaylistsView::addToShelf(Playlist playlist) { return addToShelfFlow(this, std::move(playlist)); }

// Loads the home layout, offers its shelves in a sheet, waits for a choice and saves it, then
// reports the result. It ends without a message when the sheet is dismissed or the chosen shelf
// already holds the playlist.
async::Task<void> PlaylistsView::addToShelfFlow(PlaylistsView* self, Playlist playlist) {
  // The life token, the container and the messenger are taken before the first wait, while `self`
  // is certain to exist; afterwards the token tells whether the view may still be used.
  const auto life = widgets::lifeOf(*self);
  state::ProviderContainer& container = self->container_;
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
  std::optional<home::HomeLayout> layout;
  try {
    layout = co_await state::controllerFutureOf(&container, &home::homeLayoutControllerProvider);
  } catch (...) {
    // A layout that cannot be loaded: say why, as a failed add would.
    if (!playlistsViewGone(life)) messenger.show(library::libraryErrorMessage(*self, container, std::current_exception()));
    co_return;
  }
  // Loading may outlast the view; from here on the flow needs it for texts and as the sheet's
  // context.
  if (playlistsViewGone(life)) co_return;
  const auto& t = widgets::localizationsFor(*self);
  std::vector<telegram_sources::TelegramSourceGroup> groups;
  // When the library has no value yet, the groups stay empty and the choices are built from the
  // layout alone.
  if (const auto* library = container.read(library::libraryControllerProvider(self->userId_)).valueOrNull()) {
    groups = library->sourceGroups();
  }
  std::vector<PlaylistShelfChoice> choices = playlistShelfChoices(*layout, groups, playlist.id());
  for (auto& choice : choices) {
    // This shelf takes its title from the localized texts; the others keep the one they came with.
    if (choice.key == "playlist_merge") choice.title = t.playlistShelfTitle();
  }
  auto route = widgets::showAppSheet(
      *self,
      [choices, &t](widgets::ModalRoute& route) -> Gtk::Widget* {
        auto* sheet = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        sheet->set_name("playlist-shelf-sheet");
        sheet->set_margin_bottom(16);
        // The handlers run after the builder has returned, so they keep a pointer to the route
        // that shows their sheet.
        widgets::ModalRoute* routePtr = &route;
        for (const PlaylistShelfChoice& choice : choices) {
          auto* line = Gtk::make_managed<Gtk::Button>();
          line->set_name("playlist-shelf-choice");
          line->set_relief(Gtk::RELIEF_NONE);
          auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
          box->set_margin_start(8);
          box->set_margin_end(8);
          box->pack_start(*Gtk::make_managed<Gtk::Image>("view-grid-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR),
                          Gtk::PACK_SHRINK);
          auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
          texts->pack_start(*playlistLineLabel(choice.title, theme::TextRole::bodyLarge), Gtk::PACK_SHRINK);
          texts->pack_start(*playlistRowSmallLabel(t.shelfPlaylistCount(choice.playlistCount)), Gtk::PACK_SHRINK);
          box->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
          // A shelf that already holds the playlist gets a check mark but can still be clicked;
          // the flow then ends without saving.
          if (choice.holdsPlaylist) {
            auto* check = Gtk::make_managed<Gtk::Image>("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
            check->set_name("playlist-shelf-check");
            box->pack_start(*check, Gtk::PACK_SHRINK);
          }
          line->add(*box);
          const std::string key = choice.key;
          // Closing the route with this value is what wakes the flow waiting in modalResult below.
          line->signal_clicked().connect([routePtr, key] { routePtr->close(ChosenPlaylistShelf{key}); });
          sheet->pack_start(*line, Gtk::PACK_SHRINK);
        }
        sheet->show_all();
        return sheet;
      },
      playlistSheetOptions(*self, 640));
  if (!route) co_return;
  const std::any result = co_await modalResult(route);
  // any_cast on a pointer gives null instead of throwing, so an empty result from a dismissed
  // sheet ends the flow here.
  const auto* chosen = std::any_cast<ChosenPlaylistShelf>(&result);
  if (!chosen) co_return;
  // The sheet hands back only a key, so the full choice is looked up in the flow's own list; the
  // sheet worked on a copy.
  const auto choice = std::find_if(choices.begin(), choices.end(),
                                   [&](const PlaylistShelfChoice& candidate) { return candidate.key == chosen->key; });
  if (choice == choices.end() || choice->holdsPlaylist) co_return;
  // The message is put together before the save, so after that wait only the messenger is needed.
  const std::string added = t.chatAddedToFolder(localization::bidiIsolate(choice->title));
  try {
    co_await runPlaylistChange(container, container.controller(home::homeLayoutControllerProvider)
                                              .addPlaylistToShelf(playlist.id(), choice->key));
    // The change is saved whether or not the view is still there; only the message depends on it.
    if (!playlistsViewGone(life)) messenger.show(added);
  } catch (...) {
    if (!playlistsViewGone(life)) messenger.show(library::libraryErrorMessage(*self, container, std::current_exception()));
  }
}

}  // namespace corvanta::playlists
