/*
 * Wraps a list with multiple selection and a floating bar of batch actions. Each selection change
 * prunes the selection to the items still listed, refreshes the rows and updates the bar. A bar
 * button starts one guarded batch at a time on a copy of the chosen items, with busy_ locking the
 * bar meanwhile. Most batches do their work on a scope owned by the container and the host only
 * awaits the result, so after a wait the code checks mounted() before it touches widgets or the
 * selection. Going back with a selection clears it instead of leaving the page.
 */
#include "features/library/presentation/media_selection_host.h"

#include <gtkmm.h>

#include <set>
#include <unordered_set>

#include "app/domain/theme/favorite_icons.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/banners.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/localizations.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"
#include "core/async/shared_result.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/widgets/virtual_item_view.h"
#include "core/widgets/watch_binding.h"
#include "features/downloads/application/download_worker.h"
#include "features/library/presentation/media_selection_scope.h"
#include "features/library/presentation/playlist_seams.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/domain/playback_state.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

// The floating panel: surface2, corner radius 16, with a soft shadow for its elevation.
class BarPanel : public Gtk::Box {
 public:
  BarPanel() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
    // Lets on_draw paint the background itself.
    set_app_paintable(true);
    set_border_width(8);  // inside the drawn panel
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& tokens = theme::tokensFor(*this);
    const double w = get_allocated_width(), h = get_allocated_height();
    // Elevation 6 drawn as a few widening rings of faint shadow outside the panel.
    for (int i = 3; i >= 1; --i) {
      // For i = 3 the shape starts at (-3, -1), measures w + 6 by h + 6 and has radius 19, so it
      // reaches 3 past each side and 5 below the panel. The shapes overlap, which makes the shadow
      // darker close to the panel; the shift of 2 makes it fall downwards.
      widgets::roundedRectangle(cr, -i, -i + 2, w + 2 * i, h + 2 * i, 16 + i);
      cr->set_source_rgba(0, 0, 0, 0.06);
      cr->fill();
    }
    widgets::roundedRectangle(cr, 0, 0, w, h, 16);
    widgets::setSourceArgb(cr, tokens.surface2);
    cr->fill();
    // The children are drawn last, over the panel just painted.
    return Gtk::Box::on_draw(cr);
  }
};

// Both pointers stay null for an action the options leave out; applyTexts and updateBar test for
// that.
struct BatchActionParts {
  Gtk::Button* button = nullptr;
  Gtk::Label* label = nullptr;
};

// The label starts empty; applyTexts fills it, so a language change needs no new button.
BatchActionParts batchAction(const std::string& name, const std::string& icon) {
  BatchActionParts parts;
  parts.button = Gtk::make_managed<Gtk::Button>();
  parts.button->set_name(name);
  parts.button->set_relief(Gtk::RELIEF_NONE);
  parts.button->set_size_request(-1, 48);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(20);
  box->pack_start(*image, Gtk::PACK_SHRINK);
  parts.label = Gtk::make_managed<Gtk::Label>();
  parts.label->set_single_line_mode(true);
  theme::applyTextStyle(*parts.label, theme::TextRole::labelMedium);
  box->pack_start(*parts.label, Gtk::PACK_SHRINK);
  parts.button->add(*box);
  return parts;
}

std::vector<std::string> idsOf(const std::vector<MediaItem>& items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.id());
  return ids;
}

}  // namespace

// Plain pointers to widgets owned by their GTK parents. All are null until buildBar runs, and
// favorite, download and removal may stay null after it.
struct MediaSelectionHost::Bar {
  BarPanel* panel = nullptr;
  Gtk::Button* close = nullptr;
  Gtk::Label* count = nullptr;
  Gtk::Button* selectAll = nullptr;
  Gtk::Spinner* spinner = nullptr;
  BatchActionParts playlist, queue, favorite, download, removal;
};

MediaSelectionHost::MediaSelectionHost(state::ProviderContainer& container, std::string userId,
                                       MediaSelectionHostOptions options)
    : container_(container), userId_(std::move(userId)), options_(std::move(options)), bar_(std::make_unique<Bar>()) {
  set_name("media-selection-host");
  MediaSelectionScope::attach(*this, selection_);
  listener_ = selection_->addListener([this] { rebuild(); });
  // The bar is built at the first selection: most lists are never selected in.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { attachGuard(); });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) { applyTexts(texts); });
  widgets::bindWatch(*this, container_, network::networkStatusControllerProvider,
                     [this](const network::NetworkStatus&) { updateBar(); });
}

// The callbacks given to the list hold the selection too, so it can outlive the host; the listener
// captures the host and must not.
MediaSelectionHost::~MediaSelectionHost() { selection_->removeListener(listener_); }

void MediaSelectionHost::setChild(Gtk::Widget& child) {
  // An overlay holds a single main child, so the former one has to leave before the new one is
  // added.
  if (child_) widgets::discardChild(*this);
  child_ = &child;
  add(child);
  child.show();
}

void MediaSelectionHost::attachList(widgets::VirtualItemView& view,
                                    std::function<std::optional<MediaItem>(std::size_t)> itemAt) {
  list_ = &view;
  // The callbacks below capture the selection and not the host, so they stay valid whichever of
  // the view and the host goes first. An index for which itemAt has no item counts as unselected,
  // and presses on it do nothing.
  auto selection = selection_;
  view.setSelectionPredicate([selection, itemAt](std::size_t index) {
    if (!selection->isActive()) return false;
    const auto item = itemAt(index);
    return item && selection->contains(item->id());
  });
  view.signalLongPressed().connect([selection, itemAt](std::size_t index) {
    if (auto item = itemAt(index)) selection->select(*item);
  });
  view.signalToggleRequested().connect([selection, itemAt](std::size_t index) {
    if (auto item = itemAt(index)) selection->toggle(*item);
  });
}

void MediaSelectionHost::rebuild() {
  // Pruning comes before the rows and the bar are refreshed so that both show the reduced set.
  // With a, b and c selected and b gone from the list, the bar counts two. Without options_.items
  // there is no list to compare with, and the selection stays as it is.
  if (selection_->isActive() && options_.items) {
    // Silent: this is already the rebuild.
    selection_->retainAll(idsOf(options_.items()));
  }
  if (list_) list_->refreshSelection();
  updateBar();
}

Gtk::Widget& MediaSelectionHost::batchBar() {
  // Works without a selection too: the bar is then built but stays hidden.
  ensureBar();
  return *bar_->panel;
}

// ---- back ----

void MediaSelectionHost::attachGuard() {
  // Runs at each change of hierarchy, since the host has no navigator or page until it has been
  // placed inside one.
  widgets::Navigator* nav = widgets::Navigator::of(*this);
  if (!nav) return;
  if (Gtk::Widget* page = nav->pageOf(*this)) nav->addGuard(*page, *this);
}

widgets::PopDisposition MediaSelectionHost::backAttempt() {
  // A blocked attempt leads to onBlocked, which clears the selection; with nothing selected, the
  // next attempt goes through.
  return selection_->isActive() ? widgets::PopDisposition::block : widgets::PopDisposition::allow;
}

void MediaSelectionHost::onBlocked() { selection_->clear(); }

// ---- the bar ----

void MediaSelectionHost::ensureBar() {
  // buildBar sets the panel first thing, so when applyTexts calls updateBar, and that calls back
  // here, the bar is not built a second time.
  if (bar_->panel) return;
  buildBar();
  applyTexts(widgets::localizationsFor(*this));
}

void MediaSelectionHost::buildBar() {
  Bar& bar = *bar_;
  bar.panel = Gtk::make_managed<BarPanel>();
  bar.panel->set_name("batch-bar");
  bar.panel->set_valign(Gtk::ALIGN_END);
  bar.panel->set_halign(Gtk::ALIGN_FILL);
  bar.panel->set_margin_start(12);
  bar.panel->set_margin_end(12);
  bar.panel->set_margin_bottom(12);
  // A show_all on the window must not reveal the bar; updateBar alone decides when it shows.
  bar.panel->set_no_show_all(true);

  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar.close = Gtk::make_managed<Gtk::Button>();
  bar.close->set_name("batch-clear");
  bar.close->set_relief(Gtk::RELIEF_NONE);
  bar.close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  bar.close->signal_clicked().connect([this] {
    if (!busy_) selection_->clear();
  });
  first->pack_start(*bar.close, Gtk::PACK_SHRINK);
  bar.count = Gtk::make_managed<Gtk::Label>();
  bar.count->set_name("batch-count");
  bar.count->set_xalign(0);
  bar.count->set_single_line_mode(true);
  bar.count->set_ellipsize(Pango::ELLIPSIZE_END);
  theme::applyTextStyle(*bar.count, theme::TextRole::titleSmall);
  // Lets assistive technology announce the new count when the selection changes.
  widgets::setLiveRegion(*bar.count);
  first->pack_start(*bar.count, Gtk::PACK_EXPAND_WIDGET);
  bar.selectAll = Gtk::make_managed<Gtk::Button>();
  bar.selectAll->set_name("batch-select-all");
  bar.selectAll->set_relief(Gtk::RELIEF_NONE);
  bar.selectAll->signal_clicked().connect([this] {
    if (!busy_ && options_.items) selection_->selectAll(options_.items());
  });
  first->pack_start(*bar.selectAll, Gtk::PACK_SHRINK);
  bar.spinner = Gtk::make_managed<Gtk::Spinner>();
  bar.spinner->set_name("batch-progress");
  bar.spinner->set_size_request(20, 20);
  bar.spinner->set_no_show_all(true);
  first->pack_start(*bar.spinner, Gtk::PACK_SHRINK);
  bar.panel->pack_start(*first, Gtk::PACK_SHRINK);

  auto* rail = Gtk::make_managed<Gtk::ScrolledWindow>();
  // The actions scroll sideways when the window is too narrow for them; the height always follows
  // the buttons.
  rail->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  rail->set_propagate_natural_height(true);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bar.playlist = batchAction("batch-add-to-playlist", "list-add-symbolic");
  bar.playlist.button->signal_clicked().connect([this] { run(&MediaSelectionHost::addToPlaylist); });
  actions->pack_start(*bar.playlist.button, Gtk::PACK_SHRINK);
  bar.queue = batchAction("batch-add-to-queue", "view-list-symbolic");
  bar.queue.button->signal_clicked().connect([this] { run(&MediaSelectionHost::addToQueue); });
  actions->pack_start(*bar.queue.button, Gtk::PACK_SHRINK);
  // The button's presence is the check for this callback: favorite uses it without testing it
  // again. The same holds for onRemove and removeItems below.
  if (options_.onToggleFavorite) {
    bar.favorite = batchAction("batch-favorite", theme::favoriteIcon(false));
    bar.favorite.button->signal_clicked().connect([this] { run(&MediaSelectionHost::favorite); });
    actions->pack_start(*bar.favorite.button, Gtk::PACK_SHRINK);
  }
  // A download is stored, pinned and queued under the user's id, so without one the action is not
  // offered.
  if (options_.getAccessToken && !userId_.empty()) {
    bar.download = batchAction("batch-download", "folder-download-symbolic");
    bar.download.button->signal_clicked().connect([this] { run(&MediaSelectionHost::download); });
    actions->pack_start(*bar.download.button, Gtk::PACK_SHRINK);
  }
  if (options_.onRemove) {
    // An unset kind gets the playlist icon here and the playlist text in applyTexts; both defaults
    // must stay the same.
    const MediaRemoval kind = options_.removal.value_or(MediaRemoval::fromPlaylist);
    bar.removal = batchAction("batch-remove", kind == MediaRemoval::fromFavorites ? theme::kUnfavoriteIcon
                                              : kind == MediaRemoval::download    ? "user-trash-symbolic"
                                                                                  : "list-remove-symbolic");
    widgets::applyDangerStyle(*bar.removal.button, widgets::DangerStyle::text);
    bar.removal.button->signal_clicked().connect([this] { confirmThenRemove(); });
    actions->pack_start(*bar.removal.button, Gtk::PACK_SHRINK);
  }
  rail->add(*actions);
  bar.panel->pack_start(*rail, Gtk::PACK_SHRINK);
  // show_all on the panel itself would do nothing because of set_no_show_all, so its children are
  // shown one by one.
  bar.panel->foreach([](Gtk::Widget& child) { child.show_all(); });
  bar.spinner->hide();

  add_overlay(*bar.panel);
}

void MediaSelectionHost::applyTexts(const l10n::AppLocalizations& texts) {
  Bar& bar = *bar_;
  // Texts can arrive before the first selection; ensureBar calls this again once the widgets
  // exist.
  if (!bar.panel) return;
  bar.close->set_tooltip_text(texts.clearSelection());
  widgets::setAccessibleName(*bar.close, texts.clearSelection());
  bar.selectAll->set_label(texts.selectAll());
  bar.playlist.label->set_text(texts.addToPlaylist());
  bar.queue.label->set_text(texts.addToQueue());
  if (bar.favorite.label) bar.favorite.label->set_text(texts.addToFavorites());
  if (bar.download.label) bar.download.label->set_text(texts.downloadForOffline());
  if (bar.removal.label) {
    const MediaRemoval kind = options_.removal.value_or(MediaRemoval::fromPlaylist);
    bar.removal.label->set_text(kind == MediaRemoval::fromFavorites ? texts.removeFromFavorites()
                                : kind == MediaRemoval::download    ? texts.deleteDownload()
                                                                    : texts.removeFromPlaylist());
  }
  // Offline hints are localized as well, so the tooltips are set anew along with the labels.
  updateBar();
}

bool MediaSelectionHost::offline() const {
  return container_.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
}

void MediaSelectionHost::updateBar() {
  Bar& bar = *bar_;
  const bool active = selection_->isActive();
  // Returns before ensureBar, so a network change does not build a bar for a list nobody has
  // selected in.
  if (!active) {
    if (bar.panel) bar.panel->hide();
    return;
  }
  ensureBar();
  bar.panel->show();
  const auto& texts = widgets::localizationsFor(*this);
  const std::string count = texts.selectedCount(static_cast<std::int64_t>(selection_->length()));
  // Written only when it differs, so a network or busy update leaves the live region alone.
  if (bar.count->get_text() != count) bar.count->set_text(count);
  bar.close->set_sensitive(!busy_);
  bar.selectAll->set_sensitive(!busy_);
  bar.spinner->set_visible(busy_);
  if (busy_) {
    bar.spinner->start();
  } else {
    bar.spinner->stop();
  }
  const bool isOffline = offline();
  const std::optional<std::string> hint = widgets::offlineActionHint(container_, *this);
  // Sets one button's state. While offline, playlist, favourite and download are greyed out and
  // carry the hint, while the queue action stays usable. During a batch every action is disabled,
  // whatever the network.
  auto apply = [&](const BatchActionParts& parts, bool onlineOnly) {
    if (!parts.button) return;
    const bool blockedOffline = onlineOnly && isOffline;
    parts.button->set_sensitive(!busy_ && !blockedOffline);
    if (blockedOffline && hint) {
      parts.button->set_tooltip_text(*hint);
      if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(parts.button->gobj())))
        atk_object_set_description(acc, hint->c_str());
    } else {
      // Takes back the hint of an earlier offline spell; otherwise the tooltip and the accessible
      // description would stay after the network returns.
      parts.button->set_has_tooltip(false);
      if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(parts.button->gobj())))
        atk_object_set_description(acc, "");
    }
  };
  apply(bar.playlist, true);
  apply(bar.queue, false);
  apply(bar.favorite, true);
  apply(bar.download, true);
  // Deleting downloads stays possible offline. An unset kind compares unequal to download, so it
  // is treated as needing the network.
  apply(bar.removal, options_.removal != MediaRemoval::download);
}

bool MediaSelectionHost::mounted() const {
  // get_toplevel gives the topmost ancestor even when that is no window, for instance in a
  // detached tree, hence the second test.
  const Gtk::Widget* top = const_cast<MediaSelectionHost*>(this)->get_toplevel();
  return top && top->get_is_toplevel();
}

// ---- the actions ----

void MediaSelectionHost::run(Action action) {
  // The active check also guarantees the actions a non-empty list, and addToQueue and queueItems
  // rely on that when they call items.front().
  if (busy_ || !selection_->isActive()) return;
  busy_ = true;
  updateBar();
  // The batch gets its own copy of the items, so clearing or pruning the selection while it runs
  // does not change what it works on.
  async::spawn(scope_, runGuarded(this, std::move(action), selection_->items()));
}

// Static, with its arguments taken by value: they live in the coroutine's frame and stay valid
// after run has returned.
async::Task<void> MediaSelectionHost::runGuarded(MediaSelectionHost* self, Action action, std::vector<MediaItem> items) {
  std::exception_ptr failure;
  try {
    co_await action(self, std::move(items));
  } catch (...) {
    // Held back until busy_ is cleared, so a failed batch does not leave the bar locked; the
    // exception then goes on to the scope.
    failure = std::current_exception();
  }
  // Only a host still in its window shows the outcome; a destroyed one never gets here.
  if (self->mounted()) {
    self->busy_ = false;
    self->updateBar();
  }
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> MediaSelectionHost::addToPlaylist(MediaSelectionHost* self, std::vector<MediaItem> items) {
  const std::optional<int> added = co_await openAddToPlaylistForSelection(*self, self->container_, std::move(items));
  // With no result or nothing added, the selection stays for another try.
  if (added && *added > 0 && self->mounted()) self->selection_->clear();
}

namespace {

// Batch actions run here, not on the host's scope: a batch started runs to its end when its screen
// goes (a download stored and pinned is queued too; every chosen item is favourited, removed or
// queued). The scope goes with the container, and the host only waits.
const state::Provider<std::shared_ptr<async::TaskScope>> selectionBatchesProvider(
    [](state::Ref&) { return std::make_shared<async::TaskScope>(); }, state::Lifetime::keepAlive);

// Starts the work on the container's scope at the call itself, not at the co_await, as this is no
// coroutine. The result is shared between the work and the waiting host: if the host goes, the
// work still settles it and nobody reads it.
template <typename T>
async::Task<T> outlivingTheScreen(state::ProviderContainer& container, async::Task<T> work) {
  auto result = std::make_shared<async::SharedResult<T>>();
  async::spawn(*container.read(selectionBatchesProvider), std::move(work),
               [result](async::Outcome<T> outcome) { result->settle(std::move(outcome)); });
  return async::SharedResult<T>::wait(result);
}

// Plays the items when nothing plays, else appends them; how many the queue gained.
async::Task<int> queueItems(state::ProviderContainer* container, std::vector<MediaItem> items) {
  auto& controller = container->controller(playback::playbackControllerProvider);
  // With nothing playing, the gain is the whole queue's length after play; otherwise it is what
  // appendToQueue reports, with no value counted as 0.
  if (!controller.state().current()) {
    MediaItem first = items.front();
    co_await controller.play(std::move(first), items);
    co_return static_cast<int>(controller.state().queue().size());
  }
  co_return (co_await controller.appendToQueue(items)).value_or(0);
}

// Favourites each item that is not one yet; the ids that failed.
async::Task<std::unordered_set<std::string>> favoriteEach(std::function<async::Task<void>(MediaItem)> toggle,
                                                          std::vector<MediaItem> items) {
  std::unordered_set<std::string> failed;
  for (const auto& item : items) {
    // Toggling an item that is already a favourite would take it out of the favourites.
    if (item.isFavorite()) continue;
    try {
      co_await toggle(item);
    } catch (...) {
      // Caught item by item, so one failure does not stop the rest.
      failed.insert(item.id());
    }
  }
  co_return failed;
}

// Takes the container and copies of the id and items, never the host, which may go while this
// runs. Each step waits for the one before, and an exception stops the chain, so nothing is queued
// that was not stored and pinned.
async::Task<void> storeAndQueue(state::ProviderContainer* container, std::string userId, std::vector<MediaItem> items) {
  std::vector<std::string> ids = idsOf(items);
  auto store = container->read(offline_library::offlineLibraryStoreProvider);
  co_await store->upsertAll(userId, items);
  co_await store->pin(userId, offline_library::MediaIds(ids.begin(), ids.end()));
  co_await container->controller(downloads::downloadWorkerProvider).enqueue(userId, ids);
}

}  // namespace

async::Task<void> MediaSelectionHost::addToQueue(MediaSelectionHost* self, std::vector<MediaItem> items) {
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
  const auto& texts = widgets::localizationsFor(*self);
  // Every item is compared with the first: two of one kind and one of another show the message,
  // and nothing is queued. This runs before any wait, so it needs no mounted() check.
  const MediaKind kind = items.front().kind();
  for (const auto& item : items) {
    if (item.kind() != kind) {
      messenger.show(texts.queueMediaTypeMismatch());
      co_return;
    }
  }
  int count = 0;
  try {
    count = co_await outlivingTheScreen(self->container_, queueItems(&self->container_, std::move(items)));
  } catch (const playback::MixedPlaybackQueueException&) {
    // The loop above compares only the chosen items with each other; playback can still refuse
    // them as a mix.
    if (self->mounted()) messenger.show(widgets::localizationsFor(*self).queueMediaTypeMismatch());
    co_return;
  } catch (...) {
    if (self->mounted()) messenger.show(widgets::localizationsFor(*self).unexpectedError());
    co_return;
  }
  if (!self->mounted()) co_return;
  self->selection_->clear();
  // Looked up again, as the language may have changed during the wait. A count of 0 is no failure:
  // the selection is cleared all the same and the message says the items were already queued.
  const auto& now = widgets::localizationsFor(*self);
  messenger.show(count > 0 ? now.queuePrepared(count) : now.alreadyInQueue());
}

async::Task<void> MediaSelectionHost::favorite(MediaSelectionHost* self, std::vector<MediaItem> items) {
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
  // The items are copied into the work, not moved, because the loop below goes through them again.
  const std::unordered_set<std::string> failed =
      co_await outlivingTheScreen(self->container_, favoriteEach(self->options_.onToggleFavorite, items));
  if (!self->mounted()) co_return;
  // Everything that did not fail leaves the selection, favourites from before included.
  for (const auto& item : items) {
    // The selection may have been cleared or pruned during the wait, and toggling an item no
    // longer in it would select it again. With a, b and c chosen and b failed, only b stays
    // selected.
    if (!failed.contains(item.id()) && self->selection_->contains(item.id())) self->selection_->toggle(item);
  }
  if (!failed.empty()) messenger.show(widgets::localizationsFor(*self).unexpectedError());
}

async::Task<void> MediaSelectionHost::download(MediaSelectionHost* self, std::vector<MediaItem> items) {
  // A failed step is not shown (the rows tell each item's state); the guard passes it on and the
  // selection stays for another try.
  co_await outlivingTheScreen(self->container_, storeAndQueue(&self->container_, self->userId_, std::move(items)));
  // Reached only when storing, pinning and queueing have all succeeded; an exception from any of
  // them skips it.
  if (self->mounted()) self->selection_->clear();
}

void MediaSelectionHost::confirmThenRemove() {
  if (busy_ || !selection_->isActive()) return;
  // Only deleting several downloads asks first. One download, or five playlist entries, go
  // straight to removal, where onRestore, if set, offers an undo.
  if (options_.removal != MediaRemoval::download || selection_->length() <= 1) {
    run(&MediaSelectionHost::removeItems);
    return;
  }
  const auto& texts = widgets::localizationsFor(*this);
  widgets::ConfirmQuestion question{
      .title = texts.removeDownloadsTitle(static_cast<std::int64_t>(selection_->length())),
      .body = texts.removeDownloadsBody(),
      .noLabel = texts.cancel(),
      .yesLabel = texts.deleteDownload(),
      .yesInErrorColours = true,
      .name = "remove-downloads-dialog",
  };
  // The dialog may answer after the host is destroyed. The callback holds a plain pointer to the
  // host, so this token has to be checked before mounted() or anything else of the host is used.
  std::weak_ptr<bool> alive = widgets::lifeOf(*this);
  widgets::askToConfirm(*this, question, [this, alive](bool yes) {
    const auto life = alive.lock();
    if (!yes || !life || !*life || !mounted()) return;
    // run checks busy_ and the selection again and takes the items selected at the time of the
    // answer, not those from when the dialog opened.
    run(&MediaSelectionHost::removeItems);
  });
}

async::Task<void> MediaSelectionHost::removeItems(MediaSelectionHost* self, std::vector<MediaItem> items) {
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
  try {
    // The items are kept here as well, for the count and for the undo below.
    co_await outlivingTheScreen(self->container_, self->options_.onRemove(items));
  } catch (...) {
    if (self->mounted()) {
      // The message is chosen from the exception itself, so current_exception has to be called
      // inside this handler. The selection is left as it was.
      const auto seams = self->container_.read(playlistSeamsProvider);
      messenger.show(seams.playlistErrorMessage(widgets::localizationsFor(*self), std::current_exception()));
    }
    co_return;
  }
  if (!self->mounted()) co_return;
  self->selection_->clear();
  const std::string text = widgets::localizationsFor(*self).removedCount(static_cast<std::int64_t>(items.size()));
  // The undo holds its own copies of the callback and the items, so it does not need the host when
  // it is pressed.
  if (auto restore = self->options_.onRestore) {
    widgets::showUndoSnackBar(*self, text, [restore, items] { restore(items); });
  } else {
    messenger.show(text);
  }
}

}  // namespace corvanta::library
