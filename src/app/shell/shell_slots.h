#pragma once

// What the shell's frame is made of, each behind a small interface so that a test can put its own in
// place: the tab roots and content pages, the full-screen pages of the root navigator, the mini
// player, the desktop queue pane, the hand-off inbox around the frame and the two unread counts of
// the notifications badge.

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <string>

#include "app/shell/domain/content_route.h"
#include "core/async/task.h"

namespace Gtk {
class Widget;
}
namespace corvanta::state {
class ProviderContainer;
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
  // The button of the mini player `build` gave that opens the queue, if it shows one now.
  virtual Gtk::Widget* queueButton(Gtk::Widget& /*built*/) const { return nullptr; }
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

// Wraps the whole signed-in frame (the hand-off inbox of the user).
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

struct ShellSlots {
  std::shared_ptr<ShellPages> pages;
  std::shared_ptr<MiniPlayerSlot> miniPlayer;
  std::shared_ptr<QueuePaneSlot> queuePane;
  std::shared_ptr<FrameWrapperSlot> handoffInbox;
  std::shared_ptr<UnreadCountSource> unreadNotifications;
  std::shared_ptr<UnreadCountSource> unreadSupport;
};

// Fills every empty slot with the program's own: the real pages, mini player, queue pane, hand-off
// inbox and the unread counts of the notifications and of the support conversation.
ShellSlots withProgramSlots(state::ProviderContainer& container, ShellSlots slots);

}  // namespace corvanta::shell
