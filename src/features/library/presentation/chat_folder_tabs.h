#pragma once

// The Telegram folders of the chats overview: the tabs that narrow the list to one folder (a
// column in the wide layout, a sideways strip in the list's header) and the switch that keeps a
// folder's music fresh.

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/library/presentation/selectable_tab.h"
#include "features/telegram_sources/domain/source_group.h"

namespace Gtk {
class Label;
class Switch;
}  // namespace Gtk

namespace corvanta::library {

class ChatFolderTab : public SelectableTab {
 public:
  ChatFolderTab(const std::string& label, bool selected, std::function<void()> tap, bool vertical);
  std::string labelText() const;

 private:
  Gtk::Label* label_ = nullptr;
};

class ChatFolderTabs : public Gtk::Box {
 public:
  // `labels` are the folders' names as shown (one per folder, in order); `allLabel` names the
  // all-chats tab.
  ChatFolderTabs(const std::vector<const telegram_sources::TelegramSourceGroup*>& folders,
                 const std::vector<std::string>& labels, const std::string& allLabel, std::optional<std::string> selectedId,
                 std::function<void(std::optional<std::string>)> select, bool vertical);

  // The all-chats tab first, then one per folder.
  const std::vector<ChatFolderTab*>& tabs() const { return tabs_; }

 private:
  std::vector<ChatFolderTab*> tabs_;
};

// The keep-fresh switch of the selected folder; it shows what it is given, not what was tapped.
class FolderSyncTile : public Gtk::Box {
 public:
  FolderSyncTile(bool syncs, std::function<void(bool)> changed);
  Gtk::Switch& toggle() { return *switch_; }
  Gtk::Label& subtitle() { return *subtitle_; }

 private:
  bool syncs_;
  Gtk::Switch* switch_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
};

}  // namespace corvanta::library
