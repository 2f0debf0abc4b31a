/*
 * Shows a paged list of media that can be filtered, sorted and switched between kinds, either as a
 * page with its own app bar or embedded with a row of inline buttons. Filter, kind and sort
 * changes lead to loadFirstPage, which empties the model and raises generation_; scrolling near
 * the end goes through loadMore. The fetch coroutines compare their generation with the current
 * one before they write, so an overtaken load changes nothing. Results enter the model through
 * append, and render then derives buttons, search controls, body and end-of-list status from the
 * fields. Tasks run in tasks_, which is cancelled when the widget is destroyed.
 */
#include "features/home/presentation/home_media_list_screen.h"

#include <gtkmm.h>

#include <algorithm>
#include <unordered_set>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/anchored_menu.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/insets.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/localization/text_direction.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/home/presentation/home_media_rows.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/library/presentation/media_selection_host.h"
#include "features/playback/application/playback_controller.h"
#include "features/playlists/presentation/add_to_playlist_sheet.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {
namespace {

using library::MediaItem;
using library::MediaKind;
using library::MediaSort;

// The button gets no tooltip or accessible name here. renderActions and renderSearchControls set
// both through nameIconButton, so they follow a change of language.
Gtk::Button* homeListIconButton(const std::string& name, const std::string& icon) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->get_style_context()->add_class("icon");
  button->set_valign(Gtk::ALIGN_CENTER);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->add(*image);
  return button;
}

// An icon button has no text of its own, so the same words serve as tooltip and as its name for
// assistive technology.
void nameIconButton(Gtk::Widget& button, const std::string& text) {
  button.set_tooltip_text(text);
  widgets::setAccessibleName(button, text);
}

// Under these three sorts an empty result gets its own message in renderBody, with a button that
// goes back to the newest-first order.
bool isHistorySort(MediaSort sort) {
  return sort == MediaSort::played || sort == MediaSort::unplayed || sort == MediaSort::forgotten;
}

std::string trimmedText(const std::string& text) { return std::string(library::trimWhiteSpace(text)); }

// Runs `action` on a later main-loop turn while `widget` lives: the controls that start a reload
// are rebuilt by it, so they must not be destroyed inside their own click.
std::function<void()> afterThisTurn(Gtk::Widget& widget, std::function<void()> action) {
  // Only a weak reference to the life flag is captured. The flag is looked up again when the idle
  // callback runs, because the widget can go between the click and that later turn.
  std::weak_ptr<bool> life = widgets::lifeOf(widget);
  return [life, action = std::move(action)] {
    Glib::signal_idle().connect_once([life, action] {
      const auto alive = life.lock();
      if (alive && *alive) action();
    });
  };
}

// The pull gesture wants a task to wait for. This one finishes at once, since loadFirstPage has
// already put the loading block on screen and that block shows the progress.
async::Task<void> homeListRefreshStarted() { co_return; }

// Item and list are taken by value because a coroutine keeps its own copies of such parameters
// across suspension. The container is only pointed to and must outlive the task.
async::Task<void> playOnController(state::ProviderContainer* container, MediaItem item, std::vector<MediaItem> list) {
  co_await container->controller(playback::playbackControllerProvider).play(std::move(item), std::move(list));
}

// What the body can show. renderBody picks one shape from the state fields and keeps it in
// shownShape_ as an int, where -1 means that the next render has to build the body anew.
enum class BodyShape { none, loading, stillScanning, error, noResults, historyEmpty, list, empty };

}  // namespace

// Plays straight through the playback controller and ignores the query and sort that the callback
// receives. The returned function holds a pointer to the container, so it must not outlive it.
MediaListPlay playMediaListDirectly(state::ProviderContainer& container) {
  state::ProviderContainer* registry = &container;
  return [registry](MediaItem item, std::vector<MediaItem> list, std::optional<std::string>, MediaSort) {
    return playOnController(registry, std::move(item), std::move(list));
  };
}

// The list's rows through the row seam: each row is bound to the item at its index.
class HomeMediaListScreen::Rows final : public widgets::RowFactory {
 public:
  // The binder is held by its own shared pointer rather than reached through the screen. That lets
  // unbindRow work while the screen is being torn down.
  explicit Rows(HomeMediaListScreen& screen) : screen_(screen), binder_(screen.rowBinder_) {}

  Gtk::Widget* createRow() override { return binder_->createRow(); }

  // The callbacks capture the index, not the item, and check it against the model again when they
  // run. The list may have been emptied by a reload since the row was bound.
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    const auto& items = screen_.model_->items();
    if (index >= items.size()) return;
    HomeMediaListScreen* screen = &screen_;
    HomeMediaRowBinding binding;
    binding.userId = screen_.options_.userId;
    binding.getAccessToken = screen_.options_.getAccessToken;
    binding.onTap = [screen, index] {
      const auto& now = screen->model_->items();
      if (index < now.size()) screen->play(now[index]);
    };
    // Without both the permission and a callback the binding's favorite handler stays empty.
    if (screen_.options_.allowFavorite && screen_.options_.onToggleFavorite) {
      binding.onToggleFavorite = [screen, index] {
        const auto& now = screen->model_->items();
        if (index < now.size()) screen->toggleFavorite(now[index]);
      };
    }
    // mixed_ is read at bind time only. When it turns true later, append has to rebind the rows
    // that are already shown.
    binding.showKindBadge = screen_.mixed_;
    binding.showSource = screen_.options_.showSource;
    binder_->bindRow(row, items[index], binding);
  }

  // Also called while the list goes with the screen: it touches nothing of the screen.
  void unbindRow(Gtk::Widget& row) override { binder_->unbindRow(row); }

  std::string accessibleName(std::size_t index) const override {
    const auto& items = screen_.model_->items();
    if (index >= items.size()) return {};
    const auto& texts = widgets::localizationsFor(screen_);
    const MediaItem& item = items[index];
    return item.displayTitle(item.kind() == MediaKind::video ? texts.video() : texts.audio());
  }

 private:
  HomeMediaListScreen& screen_;
  std::shared_ptr<HomeMediaRowBinder> binder_;
};

// The two build steps must come before the first load, since loadFirstPage touches the model, the
// selection host and the body. buildTop goes first because the pack order puts its controls above
// the list.
HomeMediaListScreen::HomeMediaListScreen(state::ProviderContainer& container, HomeMediaListOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      options_(std::move(options)),
      rowBinder_(options_.rows ? options_.rows : makeHomeMediaRows(container)),
      kind_(options_.initialKind.value_or(MediaKind::audio)),
      model_(std::make_shared<widgets::VectorListModel<MediaItem>>()) {
  set_name("home-media-list-screen");
  // Filling in a default here lets playFrom and playVisibleList call onPlay without testing for
  // it.
  if (!options_.onPlay) options_.onPlay = playMediaListDirectly(container_);
  buildTop();
  buildList();
  // The inset scopes are ancestors of this widget, so the watched set has to be collected again
  // whenever the screen is placed under another parent or window.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { watchInsets(); });
  // A popped page is destroyed by GTK before its object goes; its loads end with it.
  g_signal_connect(gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     // The flag is set before the tasks are cancelled. A load that is resumed by
                     // the cancellation and reaches render() then returns there instead of
                     // touching child widgets.
                     auto* screen = static_cast<HomeMediaListScreen*>(data);
                     screen->destroyed_ = true;
                     screen->tasks_.cancelAll();
                   }),
                   this);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // Blocks and rows carry texts and digits of the language.
    shownShape_ = -1;
    render();
    if (model_->count() > 0) list_->rebind(0, model_->count());
  });
  // Widgets marked no-show-all are skipped by this call, so buttons that depend on the content,
  // the status box and the footer keep the visibility that the render methods give them.
  show_all();
  loadFirstPage();
}

// The filter timer's callback holds this screen, and the inset signals belong to ancestors that
// can live longer than it. Both must be cut before the members go.
HomeMediaListScreen::~HomeMediaListScreen() {
  queryTimer_.reset();
  for (auto& connection : insetWatches_) connection.disconnect();
}

const std::vector<MediaItem>& HomeMediaListScreen::items() const { return model_->items(); }

// ---- building ----

void HomeMediaListScreen::buildTop() {
  // An embedded list gets no app bar. Its commands are in the inline row built further down, which
  // is why later code tests both sets of button pointers for null.
  if (!options_.embedded) {
    Gtk::Box* bar = widgets::makeAppBar(title_);
    title_->set_text(options_.title);
    title_->set_lines(1);
    title_->set_use_markup(false);
    buildAppBar(*bar);
    pack_start(*bar, false, false);
  }
  top_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  top_->set_name("home-media-list-top");
  pack_start(*top_, false, false);
  // The header widget moves into this screen's tree, and the option is cleared so that the pointer
  // is not used a second time.
  if (options_.header) {
    top_->pack_start(*options_.header, false, false);
    options_.header = nullptr;
  }
  if (options_.searchable) {
    fieldLabel_ = widgets::noteLabel();
    fieldLabel_->set_name("home-media-list-filter-label");
    fieldLabel_->set_margin_top(8);
    fieldLabel_->set_xalign(0);
    top_->pack_start(*fieldLabel_, false, false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    field_ = Gtk::make_managed<widgets::AutoDirectionTextField>();
    field_->set_name("home-media-list-filter");
    field_->set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
    field_->set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
    // Typing updates the clear button and the search-everywhere button at once, while the reload
    // waits for the debounce in setQuery. settingText_ marks a change made by clearQuery, which
    // must not start that timer.
    field_->signal_changed().connect([this] {
      if (settingText_) return;
      setQuery(field_->get_text());
      renderSearchControls();
    });
    row->pack_start(*field_, true, true);
    clear_ = homeListIconButton("home-media-list-clear", "edit-clear-symbolic");
    // no-show-all makes show_all skip the button together with its child. The image is therefore
    // shown by hand, or the button would appear empty once renderSearchControls reveals it.
    clear_->set_no_show_all(true);
    clear_->get_child()->show();
    clear_->signal_clicked().connect([this] { clearQuery(); });
    row->pack_start(*clear_, false, false);
    top_->pack_start(*row, false, false);
  }
  if (options_.onSearchEverywhere) {
    auto parts = widgets::makeIconTextButton("system-search-symbolic");
    everywhere_ = parts.button;
    everywhereLabel_ = parts.label;
    everywhere_->set_name("home-media-list-search-everywhere");
    everywhere_->get_style_context()->add_class("text");
    everywhere_->set_halign(Gtk::ALIGN_START);
    everywhere_->set_no_show_all(true);
    parts.box->show_all();
    everywhere_->signal_clicked().connect([this] {
      // The text is read from the field and not from query_, which lags behind by the debounce
      // time. A click right after typing thus searches for what is visible.
      const std::string text = field_ ? trimmedText(field_->get_text()) : std::string();
      if (!text.empty() && options_.onSearchEverywhere) options_.onSearchEverywhere(text, kind_);
    });
    top_->pack_start(*everywhere_, false, false);
  }
  if (options_.embedded) buildInlineRow();
  if (options_.showKindSelector) {
    Gtk::Widget* selector = makeHomeMediaKindSelector(kind_, [this](MediaKind kind) { setKind(kind); });
    selector->set_margin_top(4);
    top_->pack_start(*selector, false, false);
  }
}

// Adds the commands of the standalone page. Play and the list menu start hidden and appear through
// renderActions once the model has items; sorting is offered only where the list is searchable.
void HomeMediaListScreen::buildAppBar(Gtk::Box& bar) {
  if (options_.onShuffle) {
    shuffleButton_ = homeListIconButton("home-media-list-shuffle", "media-playlist-shuffle-symbolic");
    shuffleButton_->signal_clicked().connect([this] {
      if (options_.onShuffle) options_.onShuffle(kind_);
    });
    bar.pack_start(*shuffleButton_, false, false);
  }
  playButton_ = homeListIconButton("home-media-list-play", "media-playback-start-symbolic");
  playButton_->set_no_show_all(true);
  playButton_->get_child()->show();
  playButton_->signal_clicked().connect([this] { playVisibleList(); });
  bar.pack_start(*playButton_, false, false);
  listMenuButton_ = homeListIconButton("home-media-list-menu", "view-more-symbolic");
  listMenuButton_->set_no_show_all(true);
  listMenuButton_->get_child()->show();
  listMenuButton_->signal_clicked().connect([this] { openListMenu(*listMenuButton_); });
  bar.pack_start(*listMenuButton_, false, false);
  if (options_.searchable) {
    sortButton_ = homeListIconButton("home-media-list-sort", "view-sort-descending-symbolic");
    sortButton_->signal_clicked().connect([this] { openSortMenu(*sortButton_); });
    bar.pack_start(*sortButton_, false, false);
  }
  refreshButton_ = homeListIconButton("home-media-list-refresh", "view-refresh-symbolic");
  refreshButton_->set_margin_end(8);
  refreshButton_->signal_clicked().connect([this] { loadFirstPage(); });
  bar.pack_start(*refreshButton_, false, false);
}

// Builds the embedded counterpart of the app bar buttons. The row sits in a horizontal scroller,
// so a narrow width makes it scroll instead of forcing the whole view wider.
void HomeMediaListScreen::buildInlineRow() {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_name("home-media-list-inline");
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller->set_propagate_natural_height(true);
  // Visibility of the row belongs to updateInlineRowVisibility. A show_all from the constructor
  // must not bring it back while an on-screen keyboard covers the view.
  scroller->set_no_show_all(true);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_margin_top(4);
  row->set_margin_bottom(4);
  auto play = widgets::makeIconTextButton("media-playback-start-symbolic");
  inlinePlay_ = play.button;
  inlinePlayLabel_ = play.label;
  inlinePlay_->set_name("home-media-list-inline-play");
  inlinePlay_->get_style_context()->add_class("filled");
  inlinePlay_->set_no_show_all(true);
  play.box->show_all();
  inlinePlay_->signal_clicked().connect([this] { playVisibleList(); });
  row->pack_start(*inlinePlay_, false, false);
  if (options_.searchable) {
    auto sort = widgets::makeIconTextButton("view-sort-descending-symbolic");
    inlineSort_ = sort.button;
    inlineSortLabel_ = sort.label;
    inlineSort_->set_name("home-media-list-inline-sort");
    inlineSort_->get_style_context()->add_class("outlined");
    inlineSort_->signal_clicked().connect([this] { openSortMenu(*inlineSort_); });
    row->pack_start(*inlineSort_, false, false);
  }
  inlineMenu_ = homeListIconButton("home-media-list-inline-menu", "view-more-symbolic");
  inlineMenu_->signal_clicked().connect([this] { openInlineMenu(*inlineMenu_); });
  row->pack_start(*inlineMenu_, false, false);
  scroller->add(*row);
  // The constructor's show_all stops at the scroller because of its no-show-all mark, so the
  // contents have to be shown here.
  row->show_all();
  inlinePlay_->hide();
  inlineRow_ = scroller;
  top_->pack_start(*scroller, false, false);
}

// Nests the list as follows: virtual list, scroller, pull-to-refresh, selection host, and finally
// a stack that switches between the list and a block for the other states.
void HomeMediaListScreen::buildList() {
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("home-media-list-rows");
  widgets::onLocalizationChanged(*list_, [this](const l10n::AppLocalizations&) { nameList(); });
  list_->setRowHeight(rowBinder_->rowHeight(*list_));
  // The binder's row height is asked for again at every change of window width, since the list is
  // given one height for its rows.
  library::followWindowWidth(*list_, [this](int) { list_->setRowHeight(rowBinder_->rowHeight(*list_)); });
  list_->setModel(model_);
  list_->setFactory(std::make_shared<Rows>(*this));
  // The row's own activation comes first. Only if no row widget exists for the index, or the
  // binder does not take the activation, does the item start playing.
  list_->signalActivated().connect([this](std::size_t index) {
    if (Gtk::Widget* row = list_->rowForIndex(index); row && rowBinder_->activateRow(*row)) return;
    const auto& items = model_->items();
    if (index < items.size()) play(items[index]);
  });
  // This signal may come while a load is running or after the end was reached; canLoadMore inside
  // loadMore turns those calls into no-ops.
  list_->signalNearEnd().connect([this] { loadMore(); });

  // The list takes one footer widget, so the status entry and the caller's footer share this box,
  // with the status above.
  listEnd_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  listEnd_->set_name("home-media-list-end");
  status_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  status_->set_name("home-media-list-status");
  status_->set_no_show_all(true);
  listEnd_->pack_start(*status_, false, false);
  if (options_.footer) {
    footer_ = options_.footer;
    options_.footer = nullptr;
    // The footer's children are shown first, and only then is the footer itself excluded from
    // show_all and hidden. renderStatus can later reveal it complete with a single visibility
    // change.
    footer_->show_all();
    footer_->set_no_show_all(true);
    footer_->hide();
    listEnd_->pack_start(*footer_, false, false);
  }
  list_->setFooter(listEnd_);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list_);
  pull_ = Gtk::make_managed<widgets::PullToRefresh>();
  pull_->set_name("home-media-list-pull");
  pull_->setChild(*scroller);
  HomeMediaListScreen* self = this;
  pull_->setAction([self] {
    self->loadFirstPage();
    return homeListRefreshStarted();
  });

  library::MediaSelectionHostOptions hostOptions;
  // The lambda returns by value, so the selection host gets a copy of the items as they are at the
  // time of the call and not a reference into the model.
  hostOptions.items = [self] { return self->model_->items(); };
  if (options_.allowFavorite) hostOptions.onToggleFavorite = options_.onToggleFavorite;
  hostOptions.getAccessToken = options_.getAccessToken;
  host_ = Gtk::make_managed<library::MediaSelectionHost>(container_, options_.userId, std::move(hostOptions));
  host_->setChild(*pull_);
  host_->attachList(*list_, [self](std::size_t index) -> std::optional<MediaItem> {
    const auto& items = self->model_->items();
    if (index >= items.size()) return std::nullopt;
    return items[index];
  });

  // The list stays in the stack while a block covers it, so its model, factory and selection host
  // survive a switch from loading to list and back.
  body_ = Gtk::make_managed<Gtk::Stack>();
  body_->set_name("home-media-list-body");
  body_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  body_->add(*host_, "list");
  blockHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  blockHolder_->set_name("home-media-list-block");
  body_->add(*blockHolder_, "block");
  pack_start(*body_, true, true);

  // Padding depends on the window width too, so it is computed again on every width change and not
  // just when insets change.
  library::followWindowWidth(*list_, [this](int) { applyPadding(); });
}

// ---- insets and padding ----

void HomeMediaListScreen::watchInsets() {
  for (auto& connection : insetWatches_) connection.disconnect();
  insetWatches_.clear();
  for (Gtk::Widget* w = get_parent(); w; w = w->get_parent()) {
    if (auto* scope = dynamic_cast<widgets::InsetScope*>(w)) {
      insetWatches_.push_back(scope->signalChanged().connect([this] {
        updateInlineRowVisibility();
        applyPadding();
      }));
    }
  }
  // The new parents may already have insets of their own, and no change signal would report those,
  // so the current values are applied right away.
  updateInlineRowVisibility();
  applyPadding();
}

void HomeMediaListScreen::updateInlineRowVisibility() {
  // The row exists only for an embedded list.
  if (!inlineRow_) return;
  // An on-screen keyboard over the view leaves no room for the row.
  const bool covered = widgets::InsetScope::bottomViewInsetFor(*this) > 0;
  inlineRow_->set_visible(!covered);
}

// The start and end padding of the rows is also used as margin of the top area, which keeps the
// search field and buttons in line with the list.
void HomeMediaListScreen::applyPadding() {
  const library::ListInsets side = library::chatListPadding(*list_);
  const library::ListInsets pad = library::pageListPadding(*list_, side.top + 12);
  list_->setPadding(pad.top, pad.start, pad.bottom, pad.end);
  top_->set_margin_start(pad.start);
  top_->set_margin_end(pad.end);
}

// ---- derived values ----

bool HomeMediaListScreen::atWindowEnd() const {
  return options_.maxItems && static_cast<int>(model_->count()) >= *options_.maxItems;
}

// loadMoreFailed_ blocks automatic loading, so scrolling at the end does not repeat a failing
// request. The retry button clears it.
bool HomeMediaListScreen::canLoadMore() const {
  return !reachedEnd_ && !loading_ && !loadingMore_ && !loadMoreFailed_ && !atWindowEnd();
}

// Tells how many new items may still be added. With maxItems 100 and 90 items held the difference
// is 10, which is the result if a page is at least that long; a negative difference becomes 0.
int HomeMediaListScreen::nextPageSize() const {
  if (!options_.maxItems) return kPageSize;
  return std::clamp(*options_.maxItems - static_cast<int>(model_->count()), 0, kPageSize);
}

// The page loader and the play callback receive no value rather than an empty string when no
// filter is set.
std::optional<std::string> HomeMediaListScreen::queryOrNone() const {
  if (query_.empty()) return std::nullopt;
  return query_;
}

Gtk::Widget* HomeMediaListScreen::filterField() const { return field_; }

// ---- loading ----

void HomeMediaListScreen::loadFirstPage() {
  const int generation = ++generation_;
  loading_ = true;
  error_ = nullptr;
  loadingMore_ = false;
  loadMoreFailed_ = false;
  reachedEnd_ = false;
  heldIds_.clear();
  mixed_ = false;
  offset_ = 0;
  model_->reset({});
  host_->rebuild();
  render();
  async::spawn(tasks_, fetchFirstPage(this, generation, kind_, queryOrNone(), sort_));
}

// Kind, query and sort come in as values, so the request keeps the settings it was started with
// even if the fields change while it waits.
async::Task<void> HomeMediaListScreen::fetchFirstPage(HomeMediaListScreen* self, int generation, MediaKind kind,
                                                      std::optional<std::string> query, MediaSort sort) {
  // The exception is stored and handled after the generation check, so the failure of an overtaken
  // load is dropped just like its result.
  std::vector<MediaItem> page;
  std::exception_ptr failure;
  try {
    page = co_await self->options_.loadPage(kind, 0, std::move(query), sort);
  } catch (...) {
    failure = std::current_exception();
  }
  // Nothing may be written before this test. If a load of generation 4 returns after a sort change
  // started generation 5, it leaves here and loading_ stays true for the newer load.
  if (self->generation_ != generation) co_return;
  self->loading_ = false;
  if (failure) {
    self->error_ = failure;
    self->render();
    co_return;
  }
  self->offset_ = static_cast<int>(page.size());
  // A page shorter than kPageSize is taken as the last one. A full page leaves the question open
  // until the next request.
  self->reachedEnd_ = page.size() < static_cast<std::size_t>(kPageSize);
  self->append(std::move(page));
  self->render();
}

// Continues the current generation instead of starting a new one, so any loadFirstPage in the
// meantime discards this page. Only the status line is rendered, since the rows on screen do not
// change.
void HomeMediaListScreen::loadMore() {
  if (!canLoadMore()) return;
  const int generation = generation_;
  const int count = nextPageSize();
  loadingMore_ = true;
  loadMoreFailed_ = false;
  renderStatus();
  async::spawn(tasks_, fetchMore(this, generation, count, kind_, offset_, queryOrNone(), sort_));
}

async::Task<void> HomeMediaListScreen::fetchMore(HomeMediaListScreen* self, int generation, int count,
                                                 MediaKind kind, int offset, std::optional<std::string> query,
                                                 MediaSort sort) {
  std::vector<MediaItem> page;
  std::exception_ptr failure;
  try {
    page = co_await self->options_.loadPage(kind, offset, std::move(query), sort);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self->generation_ != generation) co_return;
  self->loadingMore_ = false;
  if (failure) {
    // With rows on screen the failure becomes a retry button below them. With an empty list it
    // goes to error_, and renderBody shows it in place of the list.
    if (self->model_->count() > 0) {
      self->loadMoreFailed_ = true;
    } else {
      self->error_ = failure;
    }
    self->render();
    co_return;
  }
  // The length is kept before the loop moves items out, since both the offset and the end test
  // need the size of the whole page.
  const std::size_t pageLength = page.size();
  std::unordered_set<std::string> inPage;
  std::vector<MediaItem> fresh;
  for (auto& item : page) {
    // The loader takes no size, so the page is cut here to what the window still allows.
    if (static_cast<int>(fresh.size()) >= count) break;
    // Drops items the list already holds and repeats within the page. With a and b held and room
    // for five, a page of b, c, c, d adds c and d, while the offset still moves by 4.
    if (self->heldIds_.contains(item.id()) || !inPage.insert(item.id()).second) continue;
    fresh.push_back(std::move(item));
  }
  // The source's position moves by the whole page, whatever of it was new.
  self->offset_ += static_cast<int>(pageLength);
  self->reachedEnd_ = pageLength < static_cast<std::size_t>(kPageSize);
  self->append(std::move(fresh));
  self->render();
}

// Every item enters the model here, so heldIds_ and mixed_ stay in step with it. The list counts
// as mixed as soon as one item differs in kind from the first row, or from the first new item if
// the list was empty; only loadFirstPage resets that.
void HomeMediaListScreen::append(std::vector<MediaItem> items) {
  if (items.empty()) return;
  const bool wasMixed = mixed_;
  const std::optional<MediaKind> first =
      model_->count() > 0 ? std::optional<MediaKind>(model_->itemAt(0).kind()) : std::optional<MediaKind>(items.front().kind());
  for (const auto& item : items) {
    heldIds_.insert(item.id());
    if (item.kind() != *first) mixed_ = true;
  }
  // The old count is taken before the append because only those rows can have been bound without
  // the badge. The new ones are added after mixed_ is set.
  const std::size_t before = model_->count();
  model_->append(std::move(items));
  // The kind badge appears on rows already shown once the list mixes kinds.
  if (mixed_ && !wasMixed && before > 0) list_->rebind(0, before);
  host_->rebuild();
}

void HomeMediaListScreen::retryLoadMore() {
  // The flag must be cleared first, since canLoadMore refuses to load while it is set.
  loadMoreFailed_ = false;
  loadMore();
}

// ---- filter, kind and sort ----

void HomeMediaListScreen::setQuery(const std::string& text) {
  queryTimer_.reset();
  const std::string pending = text;
  queryTimer_ = async::currentClock().startTimer(kQueryDebounce, [this, pending] {
    const std::string trimmed = trimmedText(pending);
    if (trimmed == query_) return;
    query_ = trimmed;
    loadFirstPage();
  });
}

void HomeMediaListScreen::clearQuery() {
  // Stopping the timer keeps text typed just before the clear from being applied afterwards.
  queryTimer_.reset();
  if (field_) {
    // set_text emits the changed signal. The flag keeps its handler from starting a debounce, as
    // the reload is decided below without delay.
    settingText_ = true;
    field_->set_text("");
    settingText_ = false;
  }
  renderSearchControls();
  // If the typed text had never become the query, the list is already unfiltered and needs no
  // reload.
  if (query_.empty()) return;
  query_.clear();
  loadFirstPage();
}

// The accessible list name and the field's label mention the kind, so they are refreshed before
// the reload. Query and sort carry over to the new kind.
void HomeMediaListScreen::setKind(MediaKind kind) {
  kind_ = kind;
  nameList();
  renderSearchControls();
  loadFirstPage();
}

void HomeMediaListScreen::setSort(MediaSort sort) {
  if (sort == sort_) return;
  sort_ = sort;
  loadFirstPage();
}

// A page's list is called by its title; the library's own list of a kind by that kind's collection.
void HomeMediaListScreen::nameList() {
  if (!list_) return;
  const auto& texts = widgets::localizationsFor(*list_);
  if (!options_.embedded) {
    list_->setListName(options_.title);
  } else {
    list_->setListName(kind_ == MediaKind::audio ? texts.collectionSongs() : texts.collectionVideos());
  }
}

// ---- playing and queueing ----

void HomeMediaListScreen::play(const MediaItem& item) { async::spawn(tasks_, playFrom(this, item)); }

async::Task<void> HomeMediaListScreen::playFrom(HomeMediaListScreen* self, MediaItem item) {
  const auto& items = self->model_->items();
  std::vector<MediaItem> list;
  // The play list keeps to the kind of the chosen item. Choosing the first video among song,
  // video, song, video hands over the two videos in their order; a list of one kind is passed on
  // whole.
  const bool otherKinds =
      std::any_of(items.begin(), items.end(), [&](const MediaItem& entry) { return entry.kind() != item.kind(); });
  if (otherKinds) {
    for (const auto& entry : items) {
      if (entry.kind() == item.kind()) list.push_back(entry);
    }
  } else {
    list = items;
  }
  try {
    co_await self->options_.onPlay(std::move(item), std::move(list), self->queryOrNone(), self->sort_);
  } catch (...) {
    widgets::MessengerRef::of(*self).show(library::libraryErrorMessage(*self, self->container_, std::current_exception()));
  }
}

// Goes by the selected kind_ and not by the first row's kind. If no item of that kind is loaded,
// nothing happens.
void HomeMediaListScreen::playVisibleList() {
  std::vector<MediaItem> list;
  for (const auto& item : model_->items()) {
    if (item.kind() == kind_) list.push_back(item);
  }
  if (list.empty()) return;
  // The first item is copied out before the list is moved into the call.
  MediaItem first = list.front();
  async::spawn(tasks_, options_.onPlay(std::move(first), std::move(list), queryOrNone(), sort_));
}

void HomeMediaListScreen::queueList(ListQueueAction action) {
  // Adding to a playlist does not involve the playback queue, so it skips queueFlow and its look
  // at the current item.
  if (action == ListQueueAction::addAllToPlaylist) {
    addAllToPlaylist();
    return;
  }
  async::spawn(tasks_, queueFlow(this, action));
}

// Queues the loaded items behind or after the current one, limited to the current item's kind.
// While a song plays, a list of three songs and two videos queues the three songs; a list of
// videos only ends with the mismatch message.
async::Task<void> HomeMediaListScreen::queueFlow(HomeMediaListScreen* self, ListQueueAction action) {
  std::vector<MediaItem> items = self->model_->items();
  auto& controller = self->container_.controller(playback::playbackControllerProvider);
  const std::optional<MediaItem> current = controller.state().current();
  const widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
  if (!current) {
    // Nothing to queue behind: the list starts playing instead.
    if (!items.empty()) co_await playFrom(self, items.front());
    co_return;
  }
  const MediaKind kind = current->kind();
  std::erase_if(items, [kind](const MediaItem& item) { return item.kind() != kind; });
  if (items.empty()) {
    messenger.show(widgets::localizationsFor(*self).queueMediaTypeMismatch());
    co_return;
  }
  try {
    const int added = co_await controller.queueAll(std::move(items), action == ListQueueAction::playNext);
    // The message gives the count returned by the controller, not the number of items handed to
    // it.
    messenger.show(widgets::localizationsFor(*self).queueAddedCount(added));
  } catch (const playback::MixedPlaybackQueueException&) {
    messenger.show(widgets::localizationsFor(*self).queueMediaTypeMismatch());
  } catch (...) {
    messenger.show(library::libraryErrorMessage(*self, self->container_, std::current_exception()));
  }
}

void HomeMediaListScreen::toggleFavorite(const MediaItem& item) {
  if (!options_.onToggleFavorite) return;
  async::spawn(tasks_, favoriteFlow(this, item));
}

// Waits for the callback before the row changes, so a failed request leaves the star as it was.
async::Task<void> HomeMediaListScreen::favoriteFlow(HomeMediaListScreen* self, MediaItem item) {
  try {
    co_await self->options_.onToggleFavorite(item);
  } catch (...) {
    // The callback has reported the failure; the row keeps its flag.
    co_return;
  }
  // The item is looked up by id after the wait, since its position may have changed or a reload
  // may have removed it. In the latter case there is no row to update.
  const auto& items = self->model_->items();
  const auto it = std::find_if(items.begin(), items.end(), [&](const MediaItem& entry) { return entry.id() == item.id(); });
  if (it == items.end()) co_return;
  const std::size_t index = static_cast<std::size_t>(it - items.begin());
  self->model_->update(index, it->copyWith({.isFavorite = !it->isFavorite()}));
}

// Passes on a query built from the filter and sort instead of the loaded rows. Without a
// playlistQuery option the command does nothing.
void HomeMediaListScreen::addAllToPlaylist() {
  if (!options_.playlistQuery) return;
  playlists::PlaylistMediaQuery query = options_.playlistQuery(queryOrNone(), sort_);
  async::spawn(tasks_, playlists::showAddAllToPlaylist(*this, container_, kind_, std::move(query)));
}

// Maps each embedded command to the method that the page's own buttons use, so both forms of the
// screen behave alike.
void HomeMediaListScreen::handleEmbeddedAction(EmbeddedMediaAction action) {
  switch (action) {
    case EmbeddedMediaAction::shuffle:
      if (options_.onShuffle) options_.onShuffle(kind_);
      return;
    case EmbeddedMediaAction::playNext: queueList(ListQueueAction::playNext); return;
    case EmbeddedMediaAction::addToQueue: queueList(ListQueueAction::addToQueue); return;
    case EmbeddedMediaAction::addAllToPlaylist: addAllToPlaylist(); return;
    case EmbeddedMediaAction::refresh: loadFirstPage(); return;
  }
}

// ---- menus ----

std::string HomeMediaListScreen::sortLabel(MediaSort sort) const {
  const auto& texts = widgets::localizationsFor(*this);
  switch (sort) {
    case MediaSort::newest: return texts.mediaSortNewest();
    case MediaSort::oldest: return texts.mediaSortOldest();
    case MediaSort::title: return texts.chatSortAlphabetical();
    case MediaSort::artist: return texts.mediaSortArtist();
    case MediaSort::played: return texts.homeMostPlayed();
    case MediaSort::unplayed: return texts.mediaSortUnplayed();
    case MediaSort::forgotten: return texts.mediaSortForgotten();
    case MediaSort::relevance: return texts.search();
    case MediaSort::random: return texts.shufflePlay();
  }
  return {};
}

std::string HomeMediaListScreen::refreshLabel() const {
  const auto& texts = widgets::localizationsFor(*this);
  // The conditional applies to the whole "or" expression. A searchable list without sources speaks
  // of this chat; a list that shows sources, or cannot be searched, speaks of chats in general.
  return !options_.searchable || options_.showSource ? texts.refreshChats() : texts.refreshThisChat();
}

std::string HomeMediaListScreen::playLabel() const {
  const auto& texts = widgets::localizationsFor(*this);
  return kind_ == MediaKind::audio ? texts.playMusic() : texts.playVideos();
}

// The plain orders come first, then a divider and the three orders based on play history. Choosing
// the checked entry again changes nothing, as setSort returns for an unchanged value.
void HomeMediaListScreen::openSortMenu(Gtk::Widget& anchor) {
  std::vector<widgets::AnchoredMenuEntry> entries;
  auto add = [&](MediaSort sort) {
    entries.push_back({.label = sortLabel(sort), .checked = sort == sort_, .action = [this, sort] { setSort(sort); }});
  };
  for (MediaSort sort : {MediaSort::newest, MediaSort::oldest, MediaSort::title, MediaSort::artist}) add(sort);
  widgets::AnchoredMenuEntry divider;
  divider.divider = true;
  entries.push_back(std::move(divider));
  for (MediaSort sort : {MediaSort::played, MediaSort::unplayed, MediaSort::forgotten}) add(sort);
  widgets::showAnchoredMenu(anchor, entries).set_name("home-media-list-sort-menu");
}

void HomeMediaListScreen::openListMenu(Gtk::Widget& anchor) {
  const auto& texts = widgets::localizationsFor(*this);
  std::vector<widgets::AnchoredMenuEntry> entries;
  entries.push_back({.label = texts.playNextAll(), .action = [this] { queueList(ListQueueAction::playNext); }});
  entries.push_back({.label = texts.addAllToQueue(), .action = [this] { queueList(ListQueueAction::addToQueue); }});
  if (options_.playlistQuery) {
    entries.push_back({.label = texts.addAllToPlaylist(), .action = [this] { addAllToPlaylist(); }});
  }
  widgets::showAnchoredMenu(anchor, entries).set_name("home-media-list-menu-popover");
}

// Shuffle and refresh are available even for an empty list. The queue and playlist entries need at
// least one loaded item.
void HomeMediaListScreen::openInlineMenu(Gtk::Widget& anchor) {
  const auto& texts = widgets::localizationsFor(*this);
  std::vector<widgets::AnchoredMenuEntry> entries;
  auto add = [&](std::string label, EmbeddedMediaAction action) {
    entries.push_back({.label = std::move(label), .action = [this, action] { handleEmbeddedAction(action); }});
  };
  if (options_.onShuffle) add(texts.shufflePlay(), EmbeddedMediaAction::shuffle);
  if (model_->count() > 0) {
    add(texts.playNextAll(), EmbeddedMediaAction::playNext);
    add(texts.addAllToQueue(), EmbeddedMediaAction::addToQueue);
    if (options_.playlistQuery) add(texts.addAllToPlaylist(), EmbeddedMediaAction::addAllToPlaylist);
  }
  add(refreshLabel(), EmbeddedMediaAction::refresh);
  widgets::showAnchoredMenu(anchor, entries).set_name("home-media-list-inline-popover");
}

// ---- rendering ----

void HomeMediaListScreen::render() {
  // Localization changes and resumed tasks can still arrive after the widget was destroyed, when
  // its children must no longer be touched.
  if (destroyed_) return;
  renderActions();
  renderSearchControls();
  renderBody();
  renderStatus();
}

// Only the buttons of one form, app bar or inline, exist in a given screen, hence the null tests.
// Labels are set on each call because they depend on language, kind and sort.
void HomeMediaListScreen::renderActions() {
  const auto& texts = widgets::localizationsFor(*this);
  const bool hasItems = model_->count() > 0;
  const std::string sortTip = texts.chatSort() + ": " + sortLabel(sort_);
  if (shuffleButton_) nameIconButton(*shuffleButton_, texts.shufflePlay());
  if (playButton_) {
    nameIconButton(*playButton_, playLabel());
    playButton_->set_visible(hasItems);
  }
  if (listMenuButton_) {
    nameIconButton(*listMenuButton_, texts.moreActions());
    listMenuButton_->set_visible(hasItems);
  }
  if (sortButton_) nameIconButton(*sortButton_, sortTip);
  if (refreshButton_) nameIconButton(*refreshButton_, refreshLabel());
  if (inlinePlay_) {
    inlinePlayLabel_->set_text(playLabel());
    inlinePlay_->set_visible(hasItems);
  }
  if (inlineSort_) {
    inlineSortLabel_->set_text(sortLabel(sort_));
    inlineSort_->set_tooltip_text(sortTip);
  }
  if (inlineMenu_) nameIconButton(*inlineMenu_, texts.moreActions());
}

// Also runs on each keystroke, so it works from the field's present text and not from the applied
// query.
void HomeMediaListScreen::renderSearchControls() {
  const auto& texts = widgets::localizationsFor(*this);
  const std::string text = field_ ? trimmedText(field_->get_text()) : std::string();
  if (field_) {
    const std::string where = options_.showSource ? texts.searchInList() : texts.searchInChat();
    const std::string label = localization::joinFacts(
        {where, kind_ == MediaKind::audio ? texts.mediaTypeMusic() : texts.mediaTypeVideo()}, texts.localeName());
    // The label stays above the field; the hint shows inside it while it is empty.
    fieldLabel_->set_text(label);
    field_->set_placeholder_text(where);
    widgets::setAccessibleName(*field_, label);
    // The clear button goes by the raw text, the search-everywhere button by the trimmed one. A
    // field holding only spaces can be cleared but offers no search.
    clear_->set_visible(!field_->get_text().empty());
    nameIconButton(*clear_, texts.clearSearch());
  }
  if (everywhere_) {
    everywhereLabel_->set_text(localization::joinFacts({texts.search(), texts.searchFilterAll()}, texts.localeName()));
    everywhere_->set_visible(!text.empty());
  }
}

// The order of the tests decides. Loading hides an earlier result, and an empty list with a filter
// counts as no results even under a history sort, because clearing the filter is the more fitting
// way out.
void HomeMediaListScreen::renderBody() {
  BodyShape shape;
  if (loading_) {
    shape = BodyShape::loading;
  } else if (error_) {
    shape = BodyShape::error;
    // Rethrowing is how the type behind an exception pointer is found. A chat still being indexed
    // gets a block of its own; any other exception leaves the shape at error.
    try {
      std::rethrow_exception(error_);
    } catch (const library::ChatStillIndexingException&) {
      shape = BodyShape::stillScanning;
    } catch (...) {
    }
  } else if (model_->count() == 0 && !query_.empty()) {
    shape = BodyShape::noResults;
  } else if (model_->count() == 0 && isHistorySort(sort_)) {
    shape = BodyShape::historyEmpty;
  } else if (model_->count() > 0) {
    shape = BodyShape::list;
  } else {
    shape = BodyShape::empty;
  }
  // An unchanged shape keeps its widgets, so loading further pages does not rebuild the body. A
  // second error or empty result still gets a new block, because loadFirstPage puts the loading
  // shape in between.
  if (static_cast<int>(shape) == shownShape_) return;
  shownShape_ = static_cast<int>(shape);

  const auto& texts = widgets::localizationsFor(*this);
  widgets::discardChildren(*blockHolder_);
  // The old block has just been discarded, so the pointer must not keep referring to it. The list
  // header can hold a block too and is emptied next.
  block_ = nullptr;
  if (list_->header()) list_->setHeader(nullptr);
  // Reloading renders the loading shape, which discards the block that holds the clicked button;
  // the delay lets the click finish first.
  auto reload = afterThisTurn(*this, [this] { loadFirstPage(); });
  Gtk::Widget* block = nullptr;
  switch (shape) {
    case BodyShape::none:
    case BodyShape::list: break;
    case BodyShape::loading:
      block = Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::artwork);
      break;
    case BodyShape::stillScanning:
      block = Gtk::make_managed<library::ChatsEmptyState>(library::ChatsEmptyState::Content{
          .icon = "system-search-symbolic",
          .title = texts.chatStillScanningTitle(),
          .text = texts.chatStillScanningBody(),
          .actionLabel = texts.checkAgain(),
          .action = reload,
          .actionIcon = "view-refresh-symbolic"});
      break;
    case BodyShape::error:
      block = Gtk::make_managed<library::ChatsErrorState>(library::libraryErrorMessage(*this, container_, error_), reload,
                                                           std::nullopt, error_);
      break;
    case BodyShape::noResults:
      block = Gtk::make_managed<library::ChatsEmptyState>(library::ChatsEmptyState::Content{
          .icon = "edit-find-symbolic",
          .title = texts.searchNoResults(),
          .text = texts.emptyLibrarySearch(),
          .actionLabel = texts.clearSearch(),
          .action = afterThisTurn(*this, [this] { clearQuery(); }),
          .actionIcon = "window-close-symbolic"});
      break;
    case BodyShape::historyEmpty:
      block = Gtk::make_managed<library::ChatsEmptyState>(library::ChatsEmptyState::Content{
          .icon = "document-open-recent-symbolic",
          .title = texts.mediaSortHistoryEmpty(),
          .text = texts.mediaSortHistoryEmptyBody(),
          .actionLabel = texts.mediaSortNewest(),
          .action = afterThisTurn(*this, [this] { setSort(MediaSort::newest); }),
          .actionIcon = "view-refresh-symbolic"});
      break;
    case BodyShape::empty:
      block = Gtk::make_managed<library::ChatsEmptyState>(library::ChatsEmptyState::Content{
          .icon = kind_ == MediaKind::audio ? "audio-x-generic-symbolic" : "video-x-generic-symbolic",
          .title = texts.chatMediaEmpty(),
          .text = kind_ == MediaKind::audio ? texts.noPlayableMusic() : texts.noPlayableVideo(),
          .actionLabel = texts.refreshChats(),
          .action = reload,
          .actionIcon = "view-refresh-symbolic"});
      break;
  }
  if (block) block->set_name(shape == BodyShape::loading ? "home-media-list-loading" : "home-media-list-state");
  block_ = block;
  // An empty list has reached its end, so renderStatus shows the footer, and that is visible only
  // while the list is the stack's current child. The other blocks fill the body alone.
  if (shape == BodyShape::empty && footer_) {
    // With a footer the block scrolls in the list, above the footer.
    list_->setHeader(block);
    block->show_all();
    body_->set_visible_child("list");
  } else if (block) {
    blockHolder_->pack_start(*block, true, true);
    block->show_all();
    body_->set_visible_child("block");
  } else {
    body_->set_visible_child("list");
  }
}

// Rebuilds the entry below the rows from the paging flags. The window limit is tested first, as no
// further load starts once it is reached; otherwise a spinner or a retry button appears, or
// nothing.
void HomeMediaListScreen::renderStatus() {
  widgets::discardChildren(*status_);
  const auto& texts = widgets::localizationsFor(*this);
  Gtk::Widget* entry = nullptr;
  if (atWindowEnd()) {
    auto* label = widgets::noteLabel(texts.shelfWindowFooter(static_cast<std::int64_t>(model_->count())));
    label->set_name("home-media-list-window-end");
    label->set_halign(Gtk::ALIGN_CENTER);
    label->set_justify(Gtk::JUSTIFY_CENTER);
    entry = label;
  } else if (loadingMore_ && !loadMoreFailed_) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("home-media-list-loading-more");
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->start();
    entry = spinner;
  } else if (loadMoreFailed_) {
    auto parts = widgets::makeIconTextButton("view-refresh-symbolic", texts.loadMoreFailed());
    parts.button->set_name("home-media-list-retry");
    parts.button->get_style_context()->add_class("text");
    parts.button->set_halign(Gtk::ALIGN_CENTER);
    // The retry leads to loadMore and back into this method, which discards the very button that
    // was clicked, so it has to wait for a later turn.
    parts.button->signal_clicked().connect(afterThisTurn(*this, [this] { retryLoadMore(); }));
    entry = parts.button;
  }
  if (entry) {
    entry->set_margin_top(12);
    entry->set_margin_bottom(12);
    status_->pack_start(*entry, false, false);
    entry->show_all();
    // The box is excluded from show_all and must be shown explicitly. Hiding it when there is no
    // entry keeps it from taking up room below the rows.
    status_->show();
  } else {
    status_->hide();
  }
  // The caller's footer belongs after the last item, so it waits until a short page has marked the
  // end of the source.
  if (footer_) footer_->set_visible(reachedEnd_ && !loading_);
}

}  // namespace corvanta::home
