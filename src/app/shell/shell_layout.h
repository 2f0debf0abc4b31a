#pragma once

// The shell's two arrangements, chosen from the width the shell is given (not the window's): wide
// (600 and more) with the navigation rail, the content column and, from 1000, the desktop queue
// column, the mini player along the bottom; compact with the content filling the frame and the
// mini player and the frosted navigation bar floating over its bottom edge, whose height the
// content's lists keep clear. The content column (banners over the content navigator) is made once
// and moves between arrangements.

#include <sigc++/connection.h>

#include <memory>
#include <string>

#include "app/shell/domain/shell_metrics.h"
#include "app/widgets/keyboard_focus.h"

namespace Gtk {
class Box;
class Widget;
}  // namespace Gtk
namespace corvanta::widgets {
class GlassSurfaces;
class InsetScope;
class LayoutBuilder;
}  // namespace corvanta::widgets
namespace corvanta::engagement {
class InboxServiceNotices;
}

namespace corvanta::shell {

class AppShell;
class CorvantaNavBar;
class LibraryOfflineSnapshot;
class NavigationRail;
class RemoteConfigNotices;
class ShellAppBar;
class MiniPlayerSwitcher;

class ShellLayout {
 public:
  explicit ShellLayout(AppShell& shell);
  ~ShellLayout();
  ShellLayout(const ShellLayout&) = delete;
  ShellLayout& operator=(const ShellLayout&) = delete;

  // The frame (a layout builder over the width it gets).
  Gtk::Widget& frame();
  // Asks for the arrangement again (the view inset seam changed).
  void relayout();

  // The last layout pass chose the wide arrangement.
  bool wideLayout() const { return arrangement_.wide; }
  const ShellArrangement& arrangement() const { return arrangement_; }
  bool desktopQueueVisible() const { return desktopQueueVisible_; }
  void showDesktopQueue();
  void hideDesktopQueue();
  bool miniPlayerHidden() const { return miniPlayerHidden_; }
  // Compact: what the docked chrome covers at the bottom (the lists' bottom inset).
  double bottomInset() const { return bottomInset_; }
  // The queue action of the mini player: the desktop queue when it can show and is closed, else
  // the player with its queue.
  void openQueue();
  // The queue pane again (the playing queue's paging started or ended).
  void refreshQueueColumn();

  ShellAppBar* appBar() const { return appBar_; }
  CorvantaNavBar* navBar() const { return navBar_; }
  NavigationRail* rail() const { return rail_; }
  Gtk::Box* queueColumn() const { return queueColumn_; }
  Gtk::Box* contentColumn() const { return column_; }
  widgets::GlassSurfaces* miniPlayerArea() const { return miniArea_; }

 private:
  Gtk::Widget* build(int width);
  Gtk::Widget* buildWide();
  Gtk::Widget* buildCompact();
  Gtk::Widget* buildMiniPlayerArea(bool withNavBar);
  void placeColumn(Gtk::Box& holder);
  void placeQueueColumn();
  void update();
  void updateInsets();

  AppShell& shell_;
  std::unique_ptr<LibraryOfflineSnapshot> snapshots_;
  std::unique_ptr<RemoteConfigNotices> notices_;
  // The banner's notices: the configuration's known issues with the inbox's banner broadcasts.
  std::unique_ptr<engagement::InboxServiceNotices> inboxNotices_;
  widgets::LayoutBuilder* builder_;
  Gtk::Box* column_;
  Gtk::Widget* current_ = nullptr;
  ShellArrangement arrangement_;
  bool stale_ = false;  // the next pass builds the arrangement again (a new language)
  std::string builtLanguage_;
  bool desktopQueueVisible_ = true;
  // What had the keyboard when the queue column was opened, to get it back when it closes.
  widgets::FocusReturn queueOpener_;
  Gtk::Widget* miniHost_ = nullptr;  // what the mini-player slot built
  bool miniPlayerHidden_ = false;
  double bottomInset_ = 0;
  // The parts of the current arrangement.
  ShellAppBar* appBar_ = nullptr;
  CorvantaNavBar* navBar_ = nullptr;
  NavigationRail* rail_ = nullptr;
  Gtk::Box* queueHolder_ = nullptr;
  Gtk::Box* queueColumn_ = nullptr;
  widgets::GlassSurfaces* miniArea_ = nullptr;
  MiniPlayerSwitcher* miniSwitcher_ = nullptr;
  widgets::InsetScope* frameInsets_ = nullptr;
  widgets::InsetScope* dockedInsets_ = nullptr;
  sigc::connection navigationChanged_, textScale_;
};

}  // namespace corvanta::shell
