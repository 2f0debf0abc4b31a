#pragma once

// The signed-in frame: four tabs, the content navigator above them with its restorable routes, the
// wide or compact layout with the navigation rail or bar, the app bar, the banners and the slots of
// the mini player and the queue pane. One per signed-in user (the root builds it inside the terms
// gate, keyed by the user id). Its parts are collaborators sharing one ShellContext; they are made in
// the order below and disposed in the reverse one.

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "app/shell/shell_context.h"
#include "app/shell/shell_slots.h"
#include "app/widgets/page_storage.h"
#include "core/state/provider.h"

namespace corvanta::library {
class MediaSourceScope;
}

namespace corvanta::shell {

class ShellLayout;
class ShellNavigation;
class ShellPlaybackWiring;
class ShellLibrary;
class ShellMediaLists;
class ShellStartupWiring;

class AppShell : public Gtk::Box {
 public:
  AppShell(state::ProviderContainer& container, ShellInputs inputs, ShellSlots slots = {});
  ~AppShell() override;

  // The shell at or above `widget`, or null.
  static AppShell* of(Gtk::Widget& widget);

  // "shell-" followed by the user id.
  std::string restorationId() const { return "shell-" + context_->userId(); }

  ShellContext& context() { return *context_; }
  const ShellSlots& slots() const { return slots_; }
  ShellNavigation& navigation() { return *navigation_; }
  ShellLayout& layout() { return *layout_; }
  library::MediaSourceScope& mediaSources() { return *mediaSources_; }
  // The play callbacks, the player route, queue paging and play recording.
  ShellPlaybackWiring& playback() { return *playback_; }
  // The library callbacks and the Library tab's state.
  ShellLibrary& library() { return *library_; }
  // The media lists and the callbacks that open them.
  ShellMediaLists& mediaLists() { return *mediaLists_; }
  // The start-up sequence, the refresh on return and reconnection, the keys and the tray binding.
  ShellStartupWiring& startup() { return *startup_; }
  // Opens the full player (the mini player's tap); the player with its queue for `withQueue`.
  void openPlayer(bool withQueue = false);

  // Whether the application is in front of the user (the lifecycle source resumed).
  bool homeForeground() const { return homeForeground_; }
  // Home is visible exactly when the application is in front, no content page or scrim covers the
  // tabs and Home is the selected tab. Home's activity provider follows it.
  void syncHomeActivity();

  // The full-screen pages of the root navigator. Settings open once at a time, reported as
  // "profile_opened" and shown as the screen "profile" while open.
  void openSettings();
  bool settingsOpen() const { return settingsOpen_; }
  void openNotifications();
  void openShelfManager();

 private:
  void setHomeForeground(bool value);
  async::Task<void> waitForSettings();
  // Gives the focus to the app bar's control of that name, when it can take it.
  void focusAppBarControl(const std::string& name);
  bool onKey(GdkEventKey* event);

  ShellSlots slots_;
  std::unique_ptr<ShellContext> context_;
  std::unique_ptr<library::MediaSourceScope> mediaSources_;
  std::unique_ptr<ShellLibrary> library_;
  std::unique_ptr<ShellMediaLists> mediaLists_;
  std::unique_ptr<ShellPlaybackWiring> playback_;
  std::unique_ptr<ShellNavigation> navigation_;
  std::unique_ptr<ShellLayout> layout_;
  std::unique_ptr<ShellStartupWiring> startup_;
  // The scroll positions of the user's pages, kept while the user is signed in.
  widgets::PageStorage pageStorage_;
  bool homeForeground_ = true;
  bool settingsOpen_ = false;
  bool firstFrameDone_ = false;
  state::Subscription lifecycle_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  sigc::connection windowKeys_;
};

}  // namespace corvanta::shell
