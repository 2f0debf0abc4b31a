/*
 * Keeps one list of favourites in step across the item vector, the set of known ids, the list
 * model and the selection host. A change of kind or query, a pull or a finished removal starts a
 * full load, which takes a new generation number and shows the loading page; nearing the list's
 * end fetches a further page under the current number. An answer whose number is no longer current
 * is dropped, so a slow load can't overwrite a newer one. All page switching goes through one
 * method that reads the loading and error state.
 */
#include "features/library/presentation/favorites_view.h"

#include <gtkmm.h>

#include "app/domain/theme/favorite_icons.h"
#include "app/widgets/localizations.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/widget_life.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/library/presentation/media_selection_host.h"
#include "features/library/presentation/media_tile.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

FavoritesView::FavoritesView(state::ProviderContainer& container, std::string userId, FavoritesViewCallbacks callbacks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      userId_(std::move(userId)),
      callbacks_(std::move(callbacks)),
      kind_(callbacks_.initialKind) {
  set_name("favorites-view");
  if (!callbacks_.loadPage) callbacks_.loadPage = favoritesLoaderOf(container_, userId_);
  if (!callbacks_.play) callbacks_.play = playerOf(container_);
  if (!callbacks_.toggleFavorite) callbacks_.toggleFavorite = favoriteToggleOf(container_, userId_);
  if (!callbacks_.getAccessToken) callbacks_.getAccessToken = accessTokenOf(container_);

  search_ = Gtk::make_managed<LibrarySearchField>(true, [this](std::string query) { onQuery(std::move(query)); });
  pack_start(*search_, false, false);
  body_ = Gtk::make_managed<Gtk::Stack>();
  body_->set_vexpand(true);
  pack_start(*body_, true, true);
  body_->add(*Gtk::make_managed<ChatsLoadingState>(true, SkeletonLeading::artwork), "loading");

  model_ = std::make_shared<widgets::VectorListModel<MediaItem>>();
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("favorites-list");
  widgets::onLocalizationChanged(*list_, [list = list_](const l10n::AppLocalizations& texts) {
    list->setListName(texts.collectionFavorites());
  });
  list_->setModel(model_);
  useMediaTiles(*list_, container_, [this](std::size_t index) {
    const MediaItem& item = items_.at(index);
    MediaTileInputs inputs{.item = item, .userId = userId_, .getAccessToken = callbacks_.getAccessToken};
    inputs.showSource = true;
    // The item is captured by value because a reload replaces items_ while the row's action may
    // still be running; the list handed to play is the one loaded at the time of the tap.
    inputs.onTap = [this, item] { async::spawn(scope_, callbacks_.play(item, items_)); };
    inputs.onToggleFavorite = [this, item] { async::spawn(scope_, toggleThenReload(this, item)); };
    return inputs;
  });
  followListPadding(*list_, 0);
  list_->signalNearEnd().connect([this] { loadMore(); });
  header_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  header_->set_margin_top(12);
  kindSelector_ = Gtk::make_managed<MediaKindSelector>(kind_, [this](MediaKind kind) { setKind(kind); });
  header_->pack_start(*kindSelector_, false, false);
  header_->show_all();
  list_->setHeader(header_);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller->add(*list_);
  refresher_ = Gtk::make_managed<widgets::PullToRefresh>();
  refresher_->setChild(*scroller);
  refresher_->setAction([this] { return refreshAction(this); });
  MediaSelectionHostOptions hostOptions;
  hostOptions.items = [this] { return items_; };
  hostOptions.getAccessToken = callbacks_.getAccessToken;
  hostOptions.removal = MediaRemoval::fromFavorites;
  hostOptions.onRemove = [this](std::vector<MediaItem> items) { return unfavorite(this, std::move(items)); };
  host_ = Gtk::make_managed<MediaSelectionHost>(container_, userId_, std::move(hostOptions));
  host_->setChild(*refresher_);
  host_->attachList(*list_, [this](std::size_t index) -> std::optional<MediaItem> {
    // An index past the end answers with no item, as a reload can leave the list shorter than it
    // was.
    if (index >= items_.size()) return std::nullopt;
    return items_[index];
  });
  body_->add(*host_, "list");
  // The pages must be visible before the first load, since Gtk::Stack doesn't switch to a hidden
  // child.
  show_all();
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // Builds the empty block or the error page again in the new language. During a load this can
    // wait, because the load's end calls showState itself.
    if (!loading_) showState();
  });
  reload();
}

FavoritesView::~FavoritesView() = default;

std::string FavoritesView::shownPage() const { return body_->get_visible_child_name(); }

// The new number makes every load still running stale: if load 1 runs and a change of kind starts
// load 2, the answer to 1 finds 1 != 2 and leaves the state alone, including loading_.
std::uint64_t FavoritesView::beginFullLoad() {
  loading_ = true;
  error_ = nullptr;
  showState();
  return ++generation_;
}

void FavoritesView::reload() { async::spawn(scope_, fullLoad(this, beginFullLoad())); }

// Awaits the load instead of spawning it, so the task given to pull-to-refresh lasts as long as
// the load does.
async::Task<void> FavoritesView::refreshAction(FavoritesView* self) { co_await fullLoad(self, self->beginFullLoad()); }

async::Task<void> FavoritesView::fullLoad(FavoritesView* self, std::uint64_t generation) {
  std::optional<std::string> query;
  if (!self->query_.empty()) query = self->query_;
  std::vector<MediaItem> answer;
  std::exception_ptr failure;
  try {
    answer = co_await self->callbacks_.loadPage(self->kind_, 0, std::move(query));
  } catch (...) {
    failure = std::current_exception();
  }
  // Checked before the failure is looked at, so a superseded load can't put up an error page
  // either.
  if (generation != self->generation_) co_return;
  self->loading_ = false;
  if (failure) {
    self->error_ = failure;
    self->showState();
    co_return;
  }
  // Measured on the raw answer, before repeats are dropped: 100 items with 2 repeats show 98 and
  // paging goes on, while an answer of 60 ends it.
  self->reachedEnd_ = answer.size() < kPageSize;
  self->items_.clear();
  self->ids_.clear();
  for (auto& item : answer) {
    // A repeated id is shown once.
    if (self->ids_.insert(item.id()).second) self->items_.push_back(std::move(item));
  }
  // The model must match items_ in order and length, because rows look up their item in items_ by
  // the model's index.
  self->model_->reset(self->items_);
  self->host_->rebuild();
  self->showState();
}

void FavoritesView::loadMore() {
  if (loading_ || loadingMore_ || reachedEnd_ || error_) return;
  loadingMore_ = true;
  // The offset counts the distinct items held. After 100 answers with 2 repeats it is 98, and
  // whatever the next page brings again is filtered out by ids_.
  async::spawn(scope_, nextPage(this, generation_, static_cast<std::int64_t>(items_.size())));
}

async::Task<void> FavoritesView::nextPage(FavoritesView* self, std::uint64_t generation, std::int64_t offset) {
  std::optional<std::string> query;
  if (!self->query_.empty()) query = self->query_;
  std::vector<MediaItem> answer;
  bool failed = false;
  try {
    answer = co_await self->callbacks_.loadPage(self->kind_, offset, std::move(query));
  } catch (...) {
    // Silent: a later scroll tries again.
    failed = true;
  }
  // Cleared even for a stale or failed page, otherwise loadMore would refuse from then on. The
  // flag can only belong to this page, as no second one starts while it is set.
  self->loadingMore_ = false;
  if (failed || generation != self->generation_) co_return;
  std::vector<MediaItem> fresh;
  for (auto& item : answer) {
    if (self->ids_.insert(item.id()).second) fresh.push_back(std::move(item));
  }
  // A page of known ids only would be asked for again at every scroll: it ends paging instead.
  self->reachedEnd_ = answer.size() < kPageSize || fresh.empty();
  if (fresh.empty()) co_return;
  // items_ grows before the model, so a row built for a new index finds its item.
  self->items_.insert(self->items_.end(), fresh.begin(), fresh.end());
  self->model_->append(std::move(fresh));
  self->host_->rebuild();
}

async::Task<void> FavoritesView::toggleThenReload(FavoritesView* self, MediaItem item) {
  try {
    co_await self->callbacks_.toggleFavorite(std::move(item));
  } catch (...) {
    // The shell has shown the failure.
    co_return;
  }
  // Reached only after a successful toggle; the load runs as a task of its own.
  self->reload();
}

async::Task<void> FavoritesView::unfavorite(FavoritesView* self, std::vector<MediaItem> items) {
  // The run goes on when the view goes (the selection host runs it to its end): it keeps its own
  // toggle and touches the view only while the view is there.
  const std::weak_ptr<bool> life = widgets::lifeOf(*self);
  const FavoriteToggle toggle = self->callbacks_.toggleFavorite;
  for (auto& item : items) {
    // The toggle flips the flag, so running it on an item that is no longer a favourite would add
    // it again.
    if (!item.isFavorite()) continue;
    // The first failure ends the run and reaches the selection host.
    co_await toggle(std::move(item));
  }
  if (const auto alive = life.lock(); alive && *alive) self->reload();
}

void FavoritesView::setKind(MediaKind kind) {
  if (kind == kind_) return;
  // Set before the selector is told, so a report of the same value coming back ends at the check
  // above.
  kind_ = kind;
  kindSelector_->setValue(kind);
  reload();
}

void FavoritesView::onQuery(std::string query) {
  if (query == query_) return;
  query_ = std::move(query);
  reload();
}

void FavoritesView::clearQuery() {
  if (search_->clear() || !query_.empty()) {
    query_.clear();
    reload();
  }
}

// Built anew on each call, as the query and the language decide its contents. It sits in the
// list's header, which keeps the kind selector on the page when there are no items.
void FavoritesView::showEmptyBlock() {
  if (emptyBlock_) {
    header_->remove(*emptyBlock_);
    delete emptyBlock_;
    emptyBlock_ = nullptr;
  }
  if (!items_.empty()) return;
  const auto& texts = widgets::localizationsFor(*this);
  auto* column = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0);
  if (!query_.empty()) {
    column->pack_start(*Gtk::make_managed<ChatsEmptyState>(ChatsEmptyState::Content{
                           .icon = "edit-find-symbolic",
                           .title = texts.searchNoResults(),
                           .text = texts.emptyLibrarySearch(),
                           .actionLabel = texts.clearSearch(),
                           .action = [this] { clearQuery(); },
                           .actionIcon = "window-close-symbolic"}),
                       false, false);
  } else {
    column->pack_start(*Gtk::make_managed<ChatsEmptyState>(ChatsEmptyState::Content{
                           .icon = theme::favoriteIcon(false),
                           .scene = widgets::CorvantaScene::emptyShelf,
                           .title = texts.favoritesEmptyTitle(),
                           .text = texts.favoritesEmptyBody(),
                           .actionLabel = texts.browseChats(),
                           .action = [this] {
                             if (callbacks_.browseChats) callbacks_.browseChats();
                           },
                           .actionIcon = "corvanta-forum-symbolic"}),
                       false, false);
    // Offered only without a query, and the callback may return null to add nothing.
    if (callbacks_.trailing) {
      if (Gtk::Widget* trailing = callbacks_.trailing()) column->pack_start(*trailing, false, false);
    }
  }
  column->set_name("favorites-empty");
  column->show_all();
  emptyBlock_ = column;
  header_->pack_start(*column, false, false);
}

// Loading wins over an error, and an error over the list. The old error page is dropped before
// either of the latter two, so a retry that fails again shows its own failure.
void FavoritesView::showState() {
  if (loading_) {
    body_->set_visible_child("loading");
    return;
  }
  dropStackPage(*body_, errorBlock_);
  if (error_) {
    showErrorPage(*body_, errorBlock_, container_, error_, [this] { reload(); });
    return;
  }
  showEmptyBlock();
  body_->set_visible_child("list");
}

}  // namespace corvanta::library
