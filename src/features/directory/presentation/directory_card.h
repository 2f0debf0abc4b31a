#pragma once

// One listing of the directory with everything a user can do with it: the details sheet, joining
// or leaving after the account's join consent (a joined music listing's chats go into a library
// folder), opening, sharing and reporting it.

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <sigc++/connection.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/directory/domain/directory_entry.h"

namespace Gtk {
class Button;
class MenuButton;
class Widget;
}  // namespace Gtk

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::directory {

struct DirectoryCardArgs {
  DirectoryEntry entry;
  std::string userId;
  std::function<void()> onOpenChats;
  // Joins and leaves run here so that "directory_joined" is reported after the card went.
  async::TaskScope* membershipScope = nullptr;
};

// A press on the card's own area opens the details; one that starts on a control of the card (the
// membership button, the "⋮" menu) belongs to that control.
class DirectoryCard : public Gtk::EventBox {
 public:
  DirectoryCard(state::ProviderContainer& container, DirectoryCardArgs args);
  ~DirectoryCard() override;

  const DirectoryEntry& entry() const { return args_.entry; }
  bool joined() const { return joinedOverride_.value_or(args_.entry.joined); }
  bool busy() const { return busy_; }
  bool addable() const { return args_.entry.topic == DirectoryTopic::music; }
  bool canJoin() const;

  // The button at the end (the join/leave button, or null when the card cannot join or is busy).
  Gtk::Button* membershipButton() const { return membershipButton_; }
  // The "⋮" button of the actions menu.
  Gtk::MenuButton* menuButton() const { return menuButton_; }
  // The labels of the menu's entries, in order.
  std::vector<std::string> menuLabels() const;
  // Runs the menu entry at `index`.
  void activateMenuEntry(std::size_t index);
  // The tap on the card: the details sheet unless busy.
  void showDetails();

  // The joins and leaves the buttons start (also for tests).
  void setMembershipWithConsent(bool join, bool addToLibrary, bool archive = true);
  void open();
  void share();
  void report();

 private:
  struct MenuEntry {
    std::string label;
    std::function<void()> run;
  };
  void render();
  std::vector<MenuEntry> menuEntries() const;
  std::string membershipLabel(const l10n::AppLocalizations& texts) const;
  static async::Task<void> membershipFlow(DirectoryCard* self, std::weak_ptr<bool> alive, bool join,
                                          bool addToLibrary, bool archive);
  static async::Task<bool> addToLibrary(state::ProviderContainer* container, DirectoryEntry entry,
                                        std::string userId, std::string folderName,
                                        std::vector<std::int64_t> chatIds);

  state::ProviderContainer& container_;
  DirectoryCardArgs args_;
  bool busy_ = false;
  std::optional<bool> joinedOverride_;
  Gtk::Button* membershipButton_ = nullptr;
  Gtk::MenuButton* menuButton_ = nullptr;
  Gtk::Widget* content_ = nullptr;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  // Whether the primary press that may end in a tap began on the card's own area.
  bool pressOnCard_ = false;
  state::Subscription config_;
  sigc::connection popupMenu_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;  // last: work still running is dropped first
};

}  // namespace corvanta::directory
