#pragma once

// What later pieces plug into the shell, each behind a small interface with a placeholder until it
// exists: the tab roots and content pages, the full-screen pages of the root navigator, the mini
// player, the desktop queue pane, the hand-off inbox around the frame, the unread counts of the
// notifications badge and Home's visibility notifier.

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <string>

#include "app/shell/domain/content_route.h"
#include "core/async/task.h"

namespace Gtk {
class Widget;
}

namespace corvanta::shell {

class AppShell;

enum class ShellTab { home = 0, chats = 1, search = 2, library = 3 };

// The pages the shell shows: one root per tab, the page of each content-route map, the full-screen
// pages of the root navigator and the tab operations that depend on the pages.
class ShellPages {
 public:
  virtual ~ShellPages() = default;
  // A managed widget; called once, on the tab's first visit.
  virtual Gtk::Widget* buildTab(AppShell& shell, ShellTab tab) = 0;
  // The page of a content route (a managed widget).
  virtual Gtk::Widget* buildContent(AppShell& shell, const ContentRoute& route) = 0;
  virtual void openSettings(AppShell& shell) = 0;
  virtual void openNotifications(AppShell& shell) = 0;
  virtual void openShelfManager(AppShell& shell) = 0;
  // The refresh of a tab (F5 and the refresh button); Search has none.
  virtual async::Task<void> refreshTab(AppShell& shell, ShellTab tab) = 0;
  // Focuses the Chats overview's own search field; false when it has none.
  virtual bool focusChatsSearch(AppShell& shell) = 0;
};

// The mini player along the bottom of the frame.
struct MiniPlayerArgs {
  std::function<void()> openPlayer;
  std::function<void()> openQueue;
  bool desktop = false;  // the wide arrangement
  bool compact = false;  // the keyboard is open
};
class MiniPlayerSlot {
 public:
  virtual ~MiniPlayerSlot() = default;
  virtual Gtk::Widget* build(AppShell& shell, const MiniPlayerArgs& args) = 0;
  // The height the mini player takes in the compact arrangement.
  virtual double pillHeight() const = 0;
};

// The queue pane inside the desktop queue column.
struct QueuePaneArgs {
  std::string userId;
  std::function<void()> close;
  // Set while the playing queue is paged; completes with the number of entries it appended.
  std::function<async::Task<int>()> loadMore;
};
class QueuePaneSlot {
 public:
  virtual ~QueuePaneSlot() = default;
  virtual Gtk::Widget* build(AppShell& shell, const QueuePaneArgs& args) = 0;
};

// Wraps the whole signed-in frame (the hand-off inbox of the user); the placeholder returns it as is.
class FrameWrapperSlot {
 public:
  virtual ~FrameWrapperSlot() = default;
  virtual Gtk::Widget& wrap(AppShell& shell, Gtk::Widget& frame) = 0;
};

// An unread count for the notifications badge; 0 while unknown.
class UnreadCountSource {
 public:
  virtual ~UnreadCountSource() = default;
  virtual int count() const = 0;
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  sigc::signal<void()> changed_;
};

// Whether the Home tab is visible to the user; Home's radar follows it.
class HomeActivity {
 public:
  virtual ~HomeActivity() = default;
  virtual void setVisible(bool visible) = 0;
  virtual bool visible() const = 0;
};

// A plain boolean notifier, until Home brings its own.
class HomeVisibilityNotifier final : public HomeActivity {
 public:
  void setVisible(bool visible) override {
    if (visible == visible_) return;
    visible_ = visible;
    changed_.emit();
  }
  bool visible() const override { return visible_; }
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  bool visible_ = false;
  sigc::signal<void()> changed_;
};

struct ShellSlots {
  std::shared_ptr<ShellPages> pages;
  std::shared_ptr<MiniPlayerSlot> miniPlayer;
  std::shared_ptr<QueuePaneSlot> queuePane;
  std::shared_ptr<FrameWrapperSlot> handoffInbox;
  std::shared_ptr<UnreadCountSource> unreadNotifications;
  std::shared_ptr<UnreadCountSource> unreadSupport;
  std::shared_ptr<HomeActivity> homeActivity;
};

// Fills every empty slot with its placeholder.
ShellSlots withPlaceholders(ShellSlots slots);

}  // namespace corvanta::shell
