/*
 * Shows the roadmap as a board of status columns under a row of sort chips and a row of area
 * chips. Those choices and the remote configuration make a RoadmapKey; watchList() subscribes to
 * the list for that key, and render() draws its error, loading, empty or filled state. Vote and
 * follow buttons send their change to the controller of the same list and are replaced when the
 * list publishes the result. Since a render destroys the widgets on the board, actions that cause
 * one directly are put off to an idle call. The file also holds the category labels and the two
 * configuration switches, which the request detail screen uses in part.
 */
#include "features/engagement/presentation/roadmap_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/labels.h"
#include "app/widgets/layout_builder.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/widget_life.h"
#include "core/config/remote_config_controller.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/request_detail_screen.h"
#include "features/library/presentation/library_states.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

// Derived from the remote configuration, so a change there reaches the open screen through its
// listener, which picks the list again.
const state::Provider<bool> roadmapTrendingShownProvider(
    [](state::Ref& ref) { return ref.watch(config::remoteConfigControllerProvider).trending; });
const state::Provider<bool> roadmapCommentsShownProvider(
    [](state::Ref& ref) { return ref.watch(config::remoteConfigControllerProvider).comments; });

namespace {

// Ties a status to its column on the board and to the icon in that column's header.
struct BoardColumn {
  FeedbackStatus status;
  const char* icon;
};

// The order here is the order of the columns, left to right or top to bottom. An item whose status
// has no entry would appear in no column.
constexpr BoardColumn kBoardColumns[] = {{FeedbackStatus::reviewing, "view-reveal-symbolic"},
                                         {FeedbackStatus::planned, "starred-symbolic"},
                                         {FeedbackStatus::inDevelopment, "applications-engineering-symbolic"},
                                         {FeedbackStatus::beta, "applications-science-symbolic"},
                                         {FeedbackStatus::released, "emblem-ok-symbolic"}};

// The order of the area chips. A category added here also needs a case in feedbackCategoryLabel(),
// or its chip has an empty label.
constexpr FeedbackCategory kCategories[] = {
    FeedbackCategory::playback,   FeedbackCategory::playlists, FeedbackCategory::offline,
    FeedbackCategory::search,     FeedbackCategory::telegram,  FeedbackCategory::desktop,
    FeedbackCategory::mobile,     FeedbackCategory::appearance, FeedbackCategory::sharing,
    FeedbackCategory::performance, FeedbackCategory::other};

std::string sortLabel(const l10n::AppLocalizations& t, RoadmapSort sort) {
  switch (sort) {
    case RoadmapSort::updated: return t.roadmapSortUpdated();
    case RoadmapSort::top: return t.roadmapSortTop();
    case RoadmapSort::newest: return t.roadmapSortNewest();
    case RoadmapSort::trending: return t.roadmapSortTrending();
  }
  // Reached only by a value without a case above. Without a default branch, the compiler can warn
  // when a new sort is left out.
  return {};
}

// Makes a toggle button behave like one option of a radio group. Nothing is switched off on the
// other chips: the choice rebuilds the rows, and each new chip gets its state from the selected
// argument.
Gtk::ToggleButton* choiceChip(const std::string& label, bool selected, std::function<void()> choose) {
  auto* chip = Gtk::make_managed<Gtk::ToggleButton>(label);
  chip->get_style_context()->add_class("chip");
  // Set before the handler is connected, so the initial state does not count as a choice.
  chip->set_active(selected);
  chip->signal_toggled().connect([chip, selected, choose = std::move(choose)] {
    // Choosing the chosen chip leaves the choice as it is.
    if (selected) {
      // Clicking the selected chip turns it off, and this turns it on again. That emits the signal
      // a second time, but the chip is then active, so the nested call does nothing and the loop
      // ends there.
      if (!chip->get_active()) chip->set_active(true);
      return;
    }
    // The choice rebuilds the board under the chip: it waits for the toggle to end.
    if (chip->get_active()) Glib::signal_idle().connect_once(choose);
  });
  return chip;
}

Gtk::FlowBox* chipRow() {
  auto* row = Gtk::make_managed<Gtk::FlowBox>();
  row->set_selection_mode(Gtk::SELECTION_NONE);
  row->set_column_spacing(8);
  row->set_row_spacing(8);
  row->set_homogeneous(false);
  // GTK's default of 7 would break the area row early: it has 12 chips, "all" plus 11 categories.
  // With 20 the available width decides where lines break.
  row->set_max_children_per_line(20);
  return row;
}

// Runs a toggle of the list's controller; a refusal shows its text while the screen still exists.
async::Task<void> runToggle(state::ProviderContainer* container, RoadmapKey list, RoadmapItem item, bool vote,
                            std::weak_ptr<bool> life, widgets::MessengerRef messenger, Gtk::Widget* screen) {
  // The button that started the toggle may already be replaced when the controller answers, so
  // nothing here refers to it. The messenger was taken beforehand, and the screen is reached only
  // through its life flag.
  std::exception_ptr error;
  try {
    auto& controller = container->controller(roadmapControllerProvider(list));
    if (vote) {
      co_await controller.toggleVote(std::move(item));
    } else {
      co_await controller.toggleFollow(std::move(item));
    }
  } catch (...) {
    error = std::current_exception();
  }
  auto alive = life.lock();
  // Success shows nothing, as the list itself publishes the new state. The screen pointer is used
  // below only after this check.
  if (!error || !alive || !*alive) co_return;
  messenger.show(engagementErrorMessage(widgets::localizationsFor(*screen), error));
}

}  // namespace

// Used for the area chips, the rows on the board and the facts on the request detail screen, so an
// area has the same name in all three.
std::string feedbackCategoryLabel(const l10n::AppLocalizations& t, FeedbackCategory category) {
  switch (category) {
    case FeedbackCategory::playback: return t.roadmapCategoryPlayback();
    case FeedbackCategory::playlists: return t.roadmapCategoryPlaylists();
    case FeedbackCategory::offline: return t.roadmapCategoryOffline();
    case FeedbackCategory::search: return t.roadmapCategorySearch();
    case FeedbackCategory::telegram: return t.roadmapCategoryTelegram();
    case FeedbackCategory::desktop: return t.roadmapCategoryDesktop();
    case FeedbackCategory::mobile: return t.roadmapCategoryMobile();
    case FeedbackCategory::appearance: return t.roadmapCategoryAppearance();
    case FeedbackCategory::sharing: return t.roadmapCategorySharing();
    case FeedbackCategory::performance: return t.roadmapCategoryPerformance();
    case FeedbackCategory::other: return t.roadmapCategoryOther();
  }
  return {};
}

// Trending falls back to updated while the configuration hides it; other sorts pass unchanged, so
// (trending, false) gives updated and (top, false) gives top. The user's own choice is not
// overwritten, and trending applies again if it is switched on later.
RoadmapSort effectiveRoadmapSort(RoadmapSort chosen, bool trendingShown) {
  return chosen == RoadmapSort::trending && !trendingShown ? RoadmapSort::updated : chosen;
}

// ---- vote and follow ----

RoadmapVoteButton::RoadmapVoteButton(FeedbackSheetHost host, Gtk::Widget& screen, RoadmapItem item, RoadmapKey list)
    : host_(host), screen_(screen), item_(std::move(item)), list_(list) {
  set_name("roadmap-vote");
  get_style_context()->add_class("text");
  get_style_context()->add_class("roadmap-vote");
  if (item_.hasVoted) get_style_context()->add_class("fg-accent");
  set_valign(Gtk::ALIGN_CENTER);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-up-symbolic", Gtk::ICON_SIZE_BUTTON);
  auto* count = Gtk::make_managed<Gtk::Label>();
  row->pack_start(*arrow, Gtk::PACK_SHRINK);
  row->pack_start(*count, Gtk::PACK_SHRINK);
  add(*row);
  // set_active() runs on_toggled(), which would otherwise send a vote each time a button is built
  // for an item already voted for.
  showing_ = true;
  set_active(item_.hasVoted);
  showing_ = false;
  // The texts sit in this callback so that the count is written with the digits and grouping of
  // the new language too.
  widgets::onLocalizationChanged(*this, [this, count](const l10n::AppLocalizations& t) {
    count->set_text(localization::formatLocalizedNumber(item_.voteCount, t.localeName()));
    set_tooltip_text(item_.hasVoted ? t.roadmapVoteRemove() : t.roadmapVote());
    widgets::setAccessibleName(*this, t.roadmapVoteCount(item_.voteCount));
  });
  show_all();
}

RoadmapVoteButton::~RoadmapVoteButton() = default;

// A click is treated as a request, not as a new state. With hasVoted false, the click presses the
// button, the lines below release it again, and the vote is sent; the pressed look comes with the
// button built from the updated item.
void RoadmapVoteButton::on_toggled() {
  Gtk::ToggleButton::on_toggled();
  // True while the code itself sets the state, both in the constructor and in the reset below, so
  // neither sends a vote.
  if (showing_) return;
  // The pressed state follows the item, which the list publishes at once.
  showing_ = true;
  set_active(item_.hasVoted);
  showing_ = false;
  // Runs in the host's task scope, because the list change caused by the vote replaces this button
  // while the toggle may still be running.
  async::spawn(host_.tasks, runToggle(&host_.container, list_, item_, true, widgets::lifeOf(screen_),
                                      widgets::MessengerRef::of(*this), &screen_));
}

// A plain button, unlike the vote one: it has no pressed state to undo, so the icon and the flag
// are simply set from the item, and a change arrives as a new button.
RoadmapFollowButton::RoadmapFollowButton(FeedbackSheetHost host, Gtk::Widget& screen, RoadmapItem item, RoadmapKey list)
    : host_(host), screen_(screen), item_(std::move(item)), list_(list) {
  set_name("roadmap-follow");
  get_style_context()->add_class("icon");
  set_valign(Gtk::ALIGN_CENTER);
  set_image_from_icon_name(item_.isFollowing ? "preferences-system-notifications-symbolic" : "notifications-disabled-symbolic",
                           Gtk::ICON_SIZE_BUTTON);
  // Passing false adds the flag and leaves the other state flags of the button as they are.
  if (item_.isFollowing) set_state_flags(Gtk::STATE_FLAG_SELECTED, false);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& t) {
    const std::string text = item_.isFollowing ? t.roadmapUnfollow() : t.roadmapFollow();
    set_tooltip_text(text);
    widgets::setAccessibleName(*this, text);
  });
  signal_clicked().connect([this] {
    async::spawn(host_.tasks, runToggle(&host_.container, list_, item_, false, widgets::lifeOf(screen_),
                                        widgets::MessengerRef::of(*this), &screen_));
  });
}

RoadmapFollowButton::~RoadmapFollowButton() = default;

// ---- the screen ----

RoadmapScreen::RoadmapScreen(FeedbackSheetHost host, std::optional<std::string> focusItemId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), host_(host), focusItemId_(std::move(focusItemId)) {
  set_name("roadmap-screen");
  countEvent(host_.container, "roadmap_opened");
  Gtk::Label* title = nullptr;
  pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body_->set_name("roadmap-body");
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  // A popped page is destroyed by GTK before its object goes: a list that loads later draws nothing.
  g_signal_connect(gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     // Clearing body_ makes a late render() return at once, and dropping both
                     // subscriptions stops the list and configuration listeners. The C++ object
                     // can still exist at this point, so the members must be left in a state that
                     // later calls can handle.
                     auto* screen = static_cast<RoadmapScreen*>(data);
                     *screen->alive_ = false;
                     screen->body_ = nullptr;
                     screen->listWatch_ = {};
                     screen->configWatch_ = {};
                   }),
                   this);
  widgets::onLocalizationChanged(*this, [this, title](const l10n::AppLocalizations& t) {
    title->set_text(t.productRoadmap());
    render();
  });
  show_all();
  // Hiding or showing trending can change the effective sort and with it the list, so the listener
  // calls watchList() rather than only render().
  configWatch_ = host_.container.listen(roadmapTrendingShownProvider, [this](bool) { watchList(); });
  // Sets watched_ for the first time; a render requested before this returns without drawing.
  watchList();
}

RoadmapScreen::~RoadmapScreen() { *alive_ = false; }

// Names the list to show now. With trending chosen but hidden and no area picked, the key is no
// category and updated.
RoadmapKey RoadmapScreen::currentKey() const {
  return RoadmapKey{category_, effectiveRoadmapSort(sort_, host_.container.read(roadmapTrendingShownProvider))};
}

void RoadmapScreen::chooseSort(RoadmapSort sort) {
  sort_ = sort;
  watchList();
}

void RoadmapScreen::chooseCategory(std::optional<FeedbackCategory> category) {
  category_ = category;
  watchList();
}

// The single way to a new list: the sort, the area and the configuration all lead here. Assigning
// listWatch_ replaces the subscription to the previous key.
void RoadmapScreen::watchList() {
  const RoadmapKey key = currentKey();
  if (watched_ != key) {
    // Set before the subscription is made, because the listener calls render() and
    // openFocusItem(), which both read the list named by watched_.
    watched_ = key;
    listWatch_ = host_.container.listen(roadmapControllerProvider(key), [this](const auto&) {
      render();
      openFocusItem();
    });
  }
  // Needed even when the key is unchanged. If trending is switched on while the sort is top, the
  // list stays the same, but the filters gain a chip.
  render();
  openFocusItem();
}

// Opens the item the screen was asked to focus, once. It is tried after each list change, so a
// list that is still loading, or one without the item, leaves the request pending for the next
// one.
void RoadmapScreen::openFocusItem() {
  if (focusOpened_ || !focusItemId_ || !watched_) return;
  const auto* items = host_.container.read(roadmapControllerProvider(*watched_)).valueOrNull();
  if (!items) return;
  for (const RoadmapItem& item : *items) {
    if (item.id != *focusItemId_) continue;
    // Set before the idle call is queued, so another list change in between does not open the item
    // twice.
    focusOpened_ = true;
    std::weak_ptr<bool> life = alive_;
    // Waits until the list notification has finished before a page is pushed. The item is copied,
    // as the list may have been replaced by then.
    Glib::signal_idle().connect_once([this, life, item] {
      if (auto alive = life.lock(); alive && *alive) openItem(item, false);
    });
    return;
  }
}

// Passes on the key of the list being shown, so votes on the detail screen change that list and
// the board behind it follows. Does nothing without a navigator or before a list is watched.
void RoadmapScreen::openItem(const RoadmapItem& item, bool named) {
  widgets::Navigator* navigator = widgets::Navigator::of(*this);
  if (!navigator || !watched_) return;
  navigator->push(*Gtk::make_managed<RequestDetailScreen>(host_, item, *watched_), named ? "request" : "");
}

// Rebuilds everything below the app bar. The body is emptied first, then exactly one of the error,
// loading or loaded states is packed into it.
void RoadmapScreen::render() {
  if (!body_ || !watched_) return;
  widgets::discardChildren(*body_);
  // Without a board there is no layout; board() sets this again when it is built.
  sideBySide_ = false;
  const auto& t = widgets::localizationsFor(*this);
  // A copy, because the retry and refresh closures keep it: they must reload the list they were
  // drawn for, even if watched_ has moved on.
  const RoadmapKey key = *watched_;
  const auto& state = host_.container.read(roadmapControllerProvider(key));
  // An error that is being retried is not shown as one: the render goes on to the items if there
  // still are some, or else to the loading state.
  if (state.hasError() && !state.isLoading()) {
    body_->pack_start(*Gtk::make_managed<library::ChatsErrorState>(
                          engagementErrorMessage(t, state.errorOrNull()),
                          [container = &host_.container, key] { container->invalidate(roadmapControllerProvider(key)); },
                          t.couldNotLoad(), state.errorOrNull()),
                      Gtk::PACK_EXPAND_WIDGET);
    body_->show_all();
    return;
  }
  const auto* items = state.valueOrNull();
  if (!items) {
    body_->pack_start(*Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::none,
                                                                      t.loadingContent()),
                      Gtk::PACK_EXPAND_WIDGET);
    body_->show_all();
    return;
  }
  auto* refresh = Gtk::make_managed<widgets::PullToRefresh>();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  content->set_margin_start(16);
  content->set_margin_end(16);
  content->set_margin_top(8);
  content->set_margin_bottom(24);
  auto* subtitle = widgets::wrappedLabel(theme::TextRole::bodyMedium, "roadmap-subtitle");
  subtitle->set_text(t.productRoadmapSubtitle());
  content->pack_start(*subtitle, Gtk::PACK_SHRINK);
  content->pack_start(*widgets::noteLabel(t.roadmapVoteHint()), Gtk::PACK_SHRINK);
  content->pack_start(*filters(), Gtk::PACK_SHRINK);
  if (items->empty()) {
    library::ChatsEmptyState::Content empty;
    empty.icon = "mark-location-symbolic";
    empty.title = t.productRoadmap();
    // With no area picked the roadmap itself is empty, so the action offers feedback. With an area
    // picked only the filter is empty, so the action goes back to all areas.
    if (!category_) {
      empty.text = t.productRoadmapEmpty();
      empty.actionLabel = t.sendFeedback();
      empty.action = [this] {
        // The screen and the host are parameters, not captures, so that the coroutine's frame
        // holds them while the sheet is open and after the lambda is gone.
        async::spawn(host_.tasks, [](Gtk::Widget* context, FeedbackSheetHost host) -> async::Task<void> {
          co_await showFeedbackSheet(*context, host, "roadmap", std::nullopt, FeedbackKind::feature);
        }(this, host_));
      };
    } else {
      empty.text = t.roadmapCategoryEmpty();
      empty.actionLabel = t.roadmapAllCategories();
      empty.action = [this] {
        std::weak_ptr<bool> life = alive_;
        // Not under the button being clicked: the board is rebuilt.
        Glib::signal_idle().connect_once([this, life] {
          if (auto alive = life.lock(); alive && *alive) chooseCategory(std::nullopt);
        });
      };
    }
    auto* block = Gtk::make_managed<library::ChatsEmptyState>(std::move(empty));
    block->set_name("roadmap-empty");
    content->pack_start(*block, Gtk::PACK_SHRINK);
  } else {
    // Copied into the closure because the layout builder calls it with a width after this render,
    // when the provider's list may already be a different one.
    std::vector<RoadmapItem> shown = *items;
    auto* layout = Gtk::make_managed<widgets::LayoutBuilder>(
        [this, shown](int width) -> Gtk::Widget* { return board(shown, width); });
    layout->set_name("roadmap-board");
    content->pack_start(*layout, Gtk::PACK_SHRINK);
  }
  scroller->add(*content);
  refresh->setChild(*scroller);
  // The action ends as soon as the list is invalidated and does not wait for the reload; its
  // progress and result arrive through the list subscription.
  refresh->setAction([container = &host_.container, key]() -> async::Task<void> {
    container->invalidate(roadmapControllerProvider(key));
    co_return;
  });
  body_->pack_start(*refresh, Gtk::PACK_EXPAND_WIDGET);
  body_->show_all();
}

// Builds both chip rows from the current choice. It runs on each render, which is how a chip loses
// its selected look after another one is picked.
Gtk::Widget* RoadmapScreen::filters() {
  const auto& t = widgets::localizationsFor(*this);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_name("roadmap-filters");
  const bool trending = host_.container.read(roadmapTrendingShownProvider);
  // The effective sort is marked, not the chosen one: with trending chosen but hidden, the updated
  // chip is the selected one, matching the list on the board.
  const RoadmapSort effective = effectiveRoadmapSort(sort_, trending);
  auto* sorts = chipRow();
  for (RoadmapSort sort : {RoadmapSort::updated, RoadmapSort::top, RoadmapSort::newest, RoadmapSort::trending}) {
    if (sort == RoadmapSort::trending && !trending) continue;
    // The choice runs from an idle call, by which time the screen may be gone, so the callback
    // looks at the life flag first.
    auto* chip = choiceChip(sortLabel(t, sort), sort == effective, [this, life = std::weak_ptr<bool>(alive_), sort] {
      if (auto alive = life.lock(); alive && *alive) chooseSort(sort);
    });
    chip->set_name(std::string("roadmap-sort-") + std::string(nameOf(sort)));
    sorts->add(*chip);
  }
  box->pack_start(*sorts, Gtk::PACK_SHRINK);
  auto* areas = chipRow();
  auto* all = choiceChip(t.roadmapAllCategories(), !category_, [this, life = std::weak_ptr<bool>(alive_)] {
    if (auto alive = life.lock(); alive && *alive) chooseCategory(std::nullopt);
  });
  all->set_name("roadmap-category-all");
  areas->add(*all);
  for (FeedbackCategory category : kCategories) {
    // An empty category_ equals no category, so when "all" is selected none of these chips is.
    auto* chip = choiceChip(feedbackCategoryLabel(t, category), category_ == category,
                            [this, life = std::weak_ptr<bool>(alive_), category] {
                              if (auto alive = life.lock(); alive && *alive) chooseCategory(category);
                            });
    chip->set_name(std::string("roadmap-category-") + std::string(nameOf(category)));
    areas->add(*chip);
  }
  box->pack_start(*areas, Gtk::PACK_SHRINK);
  return box;
}

// Sorts the items into one card per entry of kBoardColumns for the given width. A status without
// items still gets its card, so the shape of the board does not depend on the list.
Gtk::Widget* RoadmapScreen::board(const std::vector<RoadmapItem>& items, int width) {
  // The limit itself counts as wide: a width equal to kRoadmapSideBySideWidth gives columns side
  // by side, one pixel less stacks them.
  sideBySide_ = width >= kRoadmapSideBySideWidth;
  auto* columns = Gtk::make_managed<Gtk::Box>(sideBySide_ ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL, 12);
  columns->set_name(sideBySide_ ? "roadmap-columns-side-by-side" : "roadmap-columns-stacked");
  columns->set_homogeneous(sideBySide_);
  for (const BoardColumn& column : kBoardColumns) {
    // Items are added in list order, so the chosen sort holds within each column.
    std::vector<RoadmapItem> group;
    for (const RoadmapItem& item : items)
      if (item.status == column.status) group.push_back(item);
    auto* card = this->column(column.status, group);
    // Keeps each card at its own height; otherwise the short columns would stretch to match the
    // tallest.
    if (sideBySide_) card->set_valign(Gtk::ALIGN_START);
    columns->pack_start(*card, sideBySide_ ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
  }
  columns->show_all();
  return columns;
}

// Builds the card of one status: a header and then a row per item. The caller has already filtered
// the items by status.
Gtk::Widget* RoadmapScreen::column(FeedbackStatus status, const std::vector<RoadmapItem>& items) {
  const auto& t = widgets::localizationsFor(*this);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->set_name("roadmap-column");
  card->get_style_context()->add_class("card");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->set_margin_start(12);
  header->set_margin_end(12);
  header->set_margin_top(12);
  header->set_margin_bottom(12);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  for (const BoardColumn& c : kBoardColumns)
    if (c.status == status) icon->set_from_icon_name(c.icon, Gtk::ICON_SIZE_BUTTON);
  header->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* label = widgets::wrappedLabel(theme::TextRole::titleSmall, "roadmap-column-label");
  label->set_text(feedbackStatusLabel(t, status));
  // Lets assistive technology move between the columns by their headings.
  widgets::setAccessibleRole(*label, ATK_ROLE_HEADING);
  header->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*header, Gtk::PACK_SHRINK);
  // Set by now, because boards are built only for a render that found a watched list. The buttons
  // below receive this key, so they change the list on display.
  const RoadmapKey key = *watched_;
  for (const RoadmapItem& item : items) {
    card->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    row->set_name("roadmap-row");
    row->set_margin_end(4);
    auto* open = Gtk::make_managed<Gtk::Button>();
    open->set_name("roadmap-row-open");
    open->get_style_context()->add_class("list-row");
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* title = widgets::wrappedLabel(theme::TextRole::bodyMedium, "roadmap-row-title");
    // A title may be written in another direction than the interface; isolating it keeps its
    // characters from reordering the text around them.
    title->set_text(localization::bidiIsolate(item.title));
    text->pack_start(*title, Gtk::PACK_SHRINK);
    if (item.category) text->pack_start(*widgets::noteLabel(feedbackCategoryLabel(t, *item.category)), Gtk::PACK_SHRINK);
    open->add(*text);
    // The closure holds its own copy of the item, since the group this loop walks over is local to
    // board().
    open->signal_clicked().connect([this, item] { openItem(item, true); });
    row->pack_start(*open, Gtk::PACK_EXPAND_WIDGET);
    // Released items can no longer be voted for or followed here, the same rule as on the request
    // detail screen.
    if (item.status != FeedbackStatus::released) {
      row->pack_start(*Gtk::make_managed<RoadmapFollowButton>(host_, *this, item, key), Gtk::PACK_SHRINK);
      row->pack_start(*Gtk::make_managed<RoadmapVoteButton>(host_, *this, item, key), Gtk::PACK_SHRINK);
    }
    card->pack_start(*row, Gtk::PACK_SHRINK);
  }
  return card;
}

}  // namespace corvanta::engagement
