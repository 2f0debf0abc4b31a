#pragma once

// The shell's navigation: the selected tab and the tabs visited, the content navigator above the
// tabs with the page maps of its restorable routes, each tab's remembered route, the depth and scrim
// of the content, the visible screen's name, and the restoration of all of it.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/shell/domain/content_route.h"
#include "app/shell/domain/shell_metrics.h"
#include "app/shell/shell_slots.h"
#include "core/async/task.h"

namespace Gtk {
class Box;
class Stack;
class Widget;
}  // namespace Gtk
namespace corvanta::widgets {
class Navigator;
class Tween;
}  // namespace corvanta::widgets

namespace corvanta::shell {

class AppShell;
class ShellContext;

// The tab names of analytics and screen reports, by index.
const char* shellTabName(int index);

class ShellNavigation {
 public:
  ShellNavigation(AppShell& shell, ShellContext& context, ShellPages& pages);
  ~ShellNavigation();
  ShellNavigation(const ShellNavigation&) = delete;
  ShellNavigation& operator=(const ShellNavigation&) = delete;

  // Restores the saved tab, routes and content stack; once the shell's parts exist.
  void start();

  // The content navigator; its first page ("/") shows the tab stack.
  widgets::Navigator& contentNavigator() { return *navigator_; }
  Gtk::Stack& tabStack() { return *tabStack_; }

  int tab() const { return tab_; }
  const std::set<int>& visitedTabs() const { return visited_; }
  int contentDepth() const { return depth_; }
  bool contentScrimmed() const { return scrimmed_; }
  std::optional<int> routeTab() const { return routeTab_; }
  const std::optional<std::string>& tabRoute(int index) const { return tabRoutes_.at(index); }
  const std::string& libraryCollection() const { return libraryCollection_; }
  void setLibraryCollection(std::string name);
  const std::string& searchQuery() const { return searchQuery_; }
  void setSearchQuery(std::string text);
  // The body of a visited tab (null before its first visit).
  Gtk::Widget* tabBody(int index) const { return bodies_.at(index); }
  // A tab runs its animations and takes keyboard focus only while active: the application in
  // front, no content page or scrim above the tabs, and the tab selected.
  bool tabActive(int index) const;

  // Selects a tab (the bar, the rail, back, shortcuts, links); an index of 4 or more does nothing.
  void selectDestination(int index);
  // Selects a tab without reporting it or bringing its remembered route back (a library
  // collection shown from elsewhere).
  void showTabDirectly(int index);
  // Remembers the map for the selected tab and pushes its page; returns at once.
  void pushRestorableInside(const ContentRoute& route);
  void pushRestorableInside(const std::string& mapText);
  // Pushes a page that is not restored; `closed` runs when it is popped. Nothing without a navigator.
  void pushInside(Gtk::Widget& page, const std::string& name, std::function<void()> closed = {});
  // The page of a map as the content navigator shows it: the page, or an error page in its place.
  Gtk::Widget* restorableContentRoute(const std::string& mapText);

  // Reports the visible screen ("screen_view" when the name changes).
  void showScreen(const std::string& name);
  // Reports `name` while the action runs, then the name before it (also when it fails).
  async::Task<void> whileOn(std::string name, async::Task<void> action);
  void focusSearch();
  async::Task<void> refreshCurrentTab();
  // Back: pops a content page, else selects Home from another tab; false at the Home root.
  bool back();

  // The Search tab's query field (the search focus node); its focus is mirrored once the search
  // keyboard is watched (the start-up's playback watchers do it).
  void setSearchField(Gtk::Widget* field);
  void watchSearchKeyboard();
  Gtk::Widget* searchField() const { return searchField_; }
  bool searchFieldFocused() const { return searchFocused_; }

  // Tab, depth, scrim or search focus changed.
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  void onNavigatorChanged();
  void onModalsChanged();
  void contentPageChanged(int depth, const std::string& name);
  void setActiveRouteAside();
  void popAll();
  void followSearchFocus();
  void restoreRouteForTab(int index);
  void ensureTabBuilt(int index);
  void showTab(int index);
  void scrollTabToTop(int index);
  void save();
  void restore();
  static std::string routeNameFor(const std::string& mapText);

  AppShell& shell_;
  ShellContext& context_;
  ShellPages& pages_;
  widgets::Navigator* navigator_;
  Gtk::Stack* tabStack_;
  std::array<Gtk::Box*, 4> slots_{};
  std::array<Gtk::Widget*, 4> bodies_{};
  int tab_ = 0;
  std::set<int> visited_{0};
  std::array<std::optional<std::string>, 4> tabRoutes_;
  std::optional<int> routeTab_;
  std::string libraryCollection_;
  std::string searchQuery_;
  int depth_ = 0;
  bool scrimmed_ = false;
  bool restoring_ = false;
  // The maps of the restorable pages on the content navigator.
  std::map<Gtk::Widget*, std::string> routeMaps_;
  std::map<Gtk::Widget*, std::function<void()>> closedCallbacks_;
  Gtk::Widget* searchField_ = nullptr;
  bool searchFocused_ = false;
  bool searchWatched_ = false;
  std::unique_ptr<widgets::Tween> scroll_;
  sigc::connection navigatorChanged_, modalsChanged_, searchFocus_;
  sigc::signal<void()> changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::shell
