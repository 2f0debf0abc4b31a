/*
 * Keeps the selected tab, the content pages above the tabs and the tabs' remembered routes in
 * step, and writes them to the restoration store as they change. The tab stack is the navigator's
 * bottom page, so a navigator depth of 1 means that the tabs are showing. Pushes and pops do not
 * update the state themselves: the navigator's change signal leads to onNavigatorChanged, which
 * adjusts the depth, drops the entries of departed pages and saves. start() has to follow
 * construction, because it reads the saved state and connects those signals.
 */
#include "app/shell/shell_navigation.h"

#include <gtkmm.h>

#include "app/shell/app_shell.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_restoration.h"
#include "core/navigation/current_screen.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/navigator.h"
#include "app/widgets/tween.h"

namespace corvanta::shell {
namespace {

// A tab's index is its position here, so 2 is search, the number focusSearch passes. The same
// strings name the stack's children and the tabs' screens.
constexpr const char* kTabNames[] = {"home", "chats", "search", "library"};
constexpr char kNoShell[] = "A restored content route has no AppShell.";

// The page shown in place of one that cannot be built; popping it removes it.
Gtk::Widget* contentErrorPage(const std::string& message) {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  page->set_name("content-route-error");
  Gtk::Label* title = nullptr;
  page->pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Label>(message);
  text->set_name("content-route-error-text");
  text->set_line_wrap(true);
  text->set_selectable(true);
  text->set_margin_start(24);
  text->set_margin_end(24);
  text->get_style_context()->add_class("fg-error");
  page->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  page->show_all();
  return page;
}

// Searches depth first, the root included, so an outer scroller wins over one nested in it.
Gtk::ScrolledWindow* firstScroller(Gtk::Widget& root) {
  if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(&root)) return scroller;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = firstScroller(*child)) return found;
    }
  }
  return nullptr;
}

}  // namespace

const char* shellTabName(int index) { return index >= 0 && index < kTabCount ? kTabNames[index] : ""; }

ShellNavigation::ShellNavigation(AppShell& shell, ShellContext& context, ShellPages& pages)
    : shell_(shell),
      context_(context),
      pages_(pages),
      navigator_(Gtk::make_managed<widgets::Navigator>()),
      tabStack_(Gtk::make_managed<Gtk::Stack>()) {
  navigator_->set_name("content-navigator");
  // Sheets and dialogs of the pages darken the whole window, app bar and rail included.
  navigator_->setModalsCoverWindow(true);
  tabStack_->set_name("shell-tabs");
  tabStack_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  tabStack_->set_hhomogeneous(true);
  tabStack_->set_vhomogeneous(true);
  for (int i = 0; i < kTabCount; ++i) {
    // Each tab gets an empty slot now and its body later, in ensureTabBuilt. The slot is shown at
    // once because a Gtk::Stack does not switch to a hidden child.
    slots_[i] = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    slots_[i]->set_name(std::string("tab-") + kTabNames[i]);
    tabStack_->add(*slots_[i], kTabNames[i]);
    slots_[i]->show();
  }
  tabStack_->show();
  auto* host = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  host->set_name("shell-tabs-host");
  host->pack_start(*tabStack_, true, true);
  host->show();
  // Pushed before start() connects the change signal, so this page causes no save that would
  // overwrite the stored state before it is read.
  navigator_->push(*host, "/");
  context_.setContentNavigator(navigator_);
}

ShellNavigation::~ShellNavigation() {
  // Expires the weak pointers of queued idle callbacks, which are not disconnected here and check
  // them before touching this object.
  alive_.reset();
  navigatorChanged_.disconnect();
  modalsChanged_.disconnect();
  searchFocus_.disconnect();
  scroll_.reset();
  context_.setContentNavigator(nullptr);
}

void ShellNavigation::start() {
  restore();
  navigatorChanged_ = navigator_->signalChanged().connect([this] { onNavigatorChanged(); });
  modalsChanged_ = navigator_->signalModalCountChanged().connect([this] { onModalsChanged(); });
  // With three stored pages, a save during the first push would write a stack of one. Saving is
  // held back until the whole stack is up and then done once.
  restoring_ = true;
  if (auto data = context_.container().read(shellRestorationStoreProvider)->read(shell_.restorationId())) {
    // The content stack comes back as it was; its depth follows through the observer.
    for (const std::string& map : data->contentStack) {
      Gtk::Widget* page = restorableContentRoute(map);
      // An error page gets its map too, so a route that cannot be built now is still saved.
      routeMaps_[page] = map;
      navigator_->push(*page, routeNameFor(map));
    }
  }
  restoring_ = false;
  save();
}

void ShellNavigation::restore() {
  auto data = context_.container().read(shellRestorationStoreProvider)->read(shell_.restorationId());
  if (data) {
    // An index out of range falls back to Home: a stored 7 becomes 0.
    tab_ = data->tab >= 0 && data->tab < kTabCount ? data->tab : 0;
    libraryCollection_ = data->libraryCollection;
    searchQuery_ = data->searchQuery;
    tabRoutes_ = data->tabRoutes;
  }
  // visited_ starts with 0, so a stored tab 3 builds both 0 and 3. The fields above are filled
  // first because building the search tab reads searchQuery().
  visited_.insert(tab_);
  for (int index : visited_) ensureTabBuilt(index);
  tabStack_->set_visible_child(*slots_[tab_]);
}

// A map that cannot be read is still pushed, as an error page, and needs a name for that; hence
// the fallback instead of an exception.
std::string ShellNavigation::routeNameFor(const std::string& mapText) {
  try {
    return contentRouteName(readContentRoute(mapText));
  } catch (const std::exception&) {
    return "media_list";
  }
}

void ShellNavigation::setLibraryCollection(std::string name) {
  libraryCollection_ = std::move(name);
  save();
}

void ShellNavigation::setSearchQuery(std::string text) {
  if (text == searchQuery_) return;
  searchQuery_ = std::move(text);
  save();
}

bool ShellNavigation::tabActive(int index) const {
  return shell_.homeForeground() && depth_ == 0 && !scrimmed_ && index == tab_;
}

void ShellNavigation::ensureTabBuilt(int index) {
  // A body is built once, on the first visit. If buildTab returns null the entry stays empty, and
  // a later visit tries again.
  if (bodies_[index] || !visited_.count(index)) return;
  Gtk::Widget* body = pages_.buildTab(shell_, static_cast<ShellTab>(index));
  if (!body) return;
  bodies_[index] = body;
  slots_[index]->pack_start(*body, true, true);
  body->show();
}

void ShellNavigation::showTab(int index) {
  tab_ = index;
  // Has to precede ensureTabBuilt, which skips a tab that is not in visited_.
  visited_.insert(index);
  ensureTabBuilt(index);
  tabStack_->set_visible_child(*slots_[index]);
}

void ShellNavigation::selectDestination(int index) {
  if (index < 0 || index >= kTabCount) return;
  if (index == tab_) {
    // Back to the tab's top: its pages go (the remembered route with them), or it scrolls up.
    if (navigator_->depth() > 1) {
      // routeTab_ is left set, so contentPageChanged clears the remembered route when the depth
      // reaches 0.
      popAll();
    } else {
      scrollTabToTop(index);
    }
    return;
  }
  context_.track("tab_selected", {{"tab", std::string(kTabNames[index])}});
  // Runs while tab_ is still the tab being left, so saves made during the pops describe that tab.
  setActiveRouteAside();
  showTab(index);
  changed_.emit();
  shell_.syncHomeActivity();
  showScreen(kTabNames[index]);
  restoreRouteForTab(index);
  save();
}

void ShellNavigation::showTabDirectly(int index) {
  if (index < 0 || index >= kTabCount) return;
  setActiveRouteAside();
  if (index == tab_) return;
  showTab(index);
  changed_.emit();
  shell_.syncHomeActivity();
  save();
}

// Suppose tab 1 has its route on screen: routeTab_ is 1 and tabRoutes_[1] holds the map. With
// routeTab_ cleared, contentPageChanged skips its reset at depth 0, and restoreRouteForTab finds
// the map when the user returns to tab 1.
void ShellNavigation::setActiveRouteAside() {
  if (navigator_->depth() <= 1) return;
  // With no route tab the remembered route of the tab being left survives the pops.
  routeTab_.reset();
  popAll();
}

void ShellNavigation::popAll() {
  while (navigator_->depth() > 1) {
    // A pop that is turned down ends the loop, which would otherwise spin at the same depth.
    if (!navigator_->pop()) break;
  }
}

void ShellNavigation::restoreRouteForTab(int index) {
  const std::optional<std::string> text = tabRoutes_[index];
  if (!text || !isJsonObjectText(*text)) return;
  std::weak_ptr<bool> alive = alive_;
  // After this frame, unless the user moved on meanwhile.
  Glib::signal_idle().connect_once([this, alive, index, map = *text] {
    if (alive.expired() || tab_ != index || navigator_->depth() > 1) return;
    // Marks the page as the tab's remembered route again, so going back from it forgets the route.
    routeTab_ = index;
    Gtk::Widget* page = restorableContentRoute(map);
    routeMaps_[page] = map;
    navigator_->push(*page, routeNameFor(map));
  });
}

void ShellNavigation::pushRestorableInside(const ContentRoute& route) { pushRestorableInside(contentRouteMap(route)); }

void ShellNavigation::pushRestorableInside(const std::string& mapText) {
  // A tab remembers one map, the latest: pushing A and then B on tab 1 leaves B, and a later
  // return to the tab brings back B alone.
  routeTab_ = tab_;
  tabRoutes_[tab_] = mapText;
  Gtk::Widget* page = restorableContentRoute(mapText);
  // Entered before the push because onNavigatorChanged saves, and save() looks the page up here.
  routeMaps_[page] = mapText;
  navigator_->push(*page, routeNameFor(mapText));
}

// Does not return null: text that is not a JSON object, a null page and a thrown std::exception
// each become an error page that can be pushed.
Gtk::Widget* ShellNavigation::restorableContentRoute(const std::string& mapText) {
  if (!isJsonObjectText(mapText)) return contentErrorPage(kNoShell);
  try {
    Gtk::Widget* page = pages_.buildContent(shell_, readContentRoute(mapText));
    return page ? page : contentErrorPage(kUnknownContentRoute);
  } catch (const std::exception& error) {
    return contentErrorPage(error.what());
  }
}

void ShellNavigation::pushInside(Gtk::Widget& page, const std::string& name, std::function<void()> closed) {
  // Keyed by the page's address and taken out once the page has left the stack. The page gets no
  // entry in routeMaps_, so save() leaves it out.
  if (closed) closedCallbacks_[&page] = std::move(closed);
  navigator_->push(page, name);
}

// Compares the stack with the two page maps, so several pages leaving at once are handled in one
// pass. Dropping their entries also keeps a later widget at the same address from inheriting them.
void ShellNavigation::onNavigatorChanged() {
  std::set<Gtk::Widget*> onStack;
  for (int i = 0; i < navigator_->depth(); ++i) onStack.insert(navigator_->pageAt(i));
  std::erase_if(routeMaps_, [&](const auto& entry) { return !onStack.count(entry.first); });
  std::vector<std::function<void()>> closed;
  std::erase_if(closedCallbacks_, [&](auto& entry) {
    if (onStack.count(entry.first)) return false;
    closed.push_back(std::move(entry.second));
    return true;
  });
  // The tabs' page is not counted: three pages give 2, which is also the index of the top page.
  const int depth = std::max(0, navigator_->depth() - 1);
  if (depth != depth_) contentPageChanged(depth, navigator_->nameAt(depth));
  save();
  // Run last and from a local list, since a callback may push or pop and re-enter this method. By
  // then its own entry is gone, so it does not run twice.
  for (auto& callback : closed) callback();
}

void ShellNavigation::contentPageChanged(int depth, const std::string& name) {
  // Back at the tabs with the remembered route on screen: the user left it, so it is forgotten.
  if (depth == 0 && routeTab_) {
    tabRoutes_[*routeTab_].reset();
    routeTab_.reset();
  }
  depth_ = depth;
  changed_.emit();
  shell_.syncHomeActivity();
  showScreen(name.empty() ? kTabNames[tab_] : name);
}

void ShellNavigation::onModalsChanged() {
  const bool scrimmed = navigator_->modalCount() > 0;
  // A second sheet over the first takes the count from 1 to 2 but leaves the scrim as it was, so
  // nothing is emitted.
  if (scrimmed == scrimmed_) return;
  scrimmed_ = scrimmed;
  changed_.emit();
  shell_.syncHomeActivity();
}

void ShellNavigation::showScreen(const std::string& name) {
  auto& container = context_.container();
  if (container.read(navigation::currentScreenProvider) == name) return;
  container.controller(navigation::currentScreenProvider).show(name);
  context_.track("screen_view", {{"screen", name}});
}

async::Task<void> ShellNavigation::whileOn(std::string name, async::Task<void> action) {
  const std::string before = context_.container().read(navigation::currentScreenProvider);
  showScreen(name);
  std::exception_ptr failure;
  try {
    co_await std::move(action);
  } catch (...) {
    // Kept rather than rethrown at once, so that the earlier screen name is reported after a
    // failure too.
    failure = std::current_exception();
  }
  showScreen(before);
  if (failure) std::rethrow_exception(failure);
}

void ShellNavigation::focusSearch() {
  // On a first visit this builds the search tab, which registers searchField_; the idle callback
  // therefore looks the field up when it runs.
  selectDestination(2);
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive] {
    if (!alive.expired() && searchField_) searchField_->grab_focus();
  });
}

async::Task<void> ShellNavigation::refreshCurrentTab() {
  return pages_.refreshTab(shell_, static_cast<ShellTab>(tab_));
}

bool ShellNavigation::back() {
  if (navigator_->depth() > 1) {
    // The result is not used: back counts as handled even if the page stays.
    navigator_->maybePop();
    return true;
  }
  if (tab_ != 0) {
    selectDestination(0);
    return true;
  }
  return false;
}

void ShellNavigation::setSearchField(Gtk::Widget* field) {
  searchField_ = field;
  // The watch may have begun before this field existed, or on an earlier field; it moves to the
  // new one here.
  if (searchWatched_) followSearchFocus();
}

void ShellNavigation::watchSearchKeyboard() {
  if (searchWatched_) return;
  searchWatched_ = true;
  followSearchFocus();
}

void ShellNavigation::followSearchFocus() {
  searchFocus_.disconnect();
  if (!searchField_) return;
  // The field is its window's focus widget (whether or not the window has the keyboard now).
  searchFocus_ = searchField_->property_is_focus().signal_changed().connect([this] {
    const bool focused = searchField_ && searchField_->is_focus();
    if (focused == searchFocused_) return;
    searchFocused_ = focused;
    changed_.emit();
  });
}

void ShellNavigation::scrollTabToTop(int index) {
  Gtk::Widget* body = bodies_[index];
  Gtk::ScrolledWindow* scroller = body ? firstScroller(*body) : nullptr;
  if (!scroller) return;
  auto adjustment = scroller->get_vadjustment();
  const double from = adjustment->get_value();
  if (from <= adjustment->get_lower()) return;
  // Assigning scroll_ replaces an earlier animation. From 400, t = 0.25 gives 300 and t = 1 gives
  // 0.
  scroll_ = std::make_unique<widgets::Tween>(*scroller, std::chrono::milliseconds(240), widgets::Curve::easeOut,
                                             [adjustment, from](double t) { adjustment->set_value(from * (1 - t)); });
}

void ShellNavigation::save() {
  if (restoring_) return;
  ShellRestorationData data;
  data.tab = tab_;
  data.libraryCollection = libraryCollection_;
  data.searchQuery = searchQuery_;
  data.tabRoutes = tabRoutes_;
  // Starts at 1 to skip the tabs' page. Tabs, a pushInside page and a route page are stored as the
  // one route.
  for (int i = 1; i < navigator_->depth(); ++i) {
    auto it = routeMaps_.find(navigator_->pageAt(i));
    if (it != routeMaps_.end()) data.contentStack.push_back(it->second);
  }
  context_.container().read(shellRestorationStoreProvider)->write(shell_.restorationId(), std::move(data));
}

}  // namespace corvanta::shell
