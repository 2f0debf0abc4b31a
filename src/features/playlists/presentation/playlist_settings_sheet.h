#pragma once

// The settings sheet of one private playlist: the switch that copies every new entry into the
// user's Saved Messages, and the command that copies the entries added before it was on. It keeps
// nothing of the playlist: the switch, its subtitle and the copy row follow the playlists list and
// the entries as the service reports them.

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "core/async/task_scope.h"

namespace Gtk {
class Button;
class Label;
class Switch;
class Widget;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ModalRoute;
}

namespace corvanta::playlists {

class PlaylistSettingsSheet : public Gtk::Box {
 public:
  PlaylistSettingsSheet(state::ProviderContainer& container, std::string playlistId);
  ~PlaylistSettingsSheet() override;

  // Turns the copy on or off as the switch does (a change the user made).
  void changeArchive(bool enabled);
  // Copies the pending entries as they are now.
  void copyPending();

  bool backfilling() const { return backfilling_; }
  Gtk::Label& headerSubtitle() { return *headerSubtitle_; }
  Gtk::Switch& archiveSwitch() { return *switch_; }
  Gtk::Label& archiveSubtitle() { return *switchSubtitle_; }
  // The copy row (hidden when there is nothing to copy or the switch is off).
  Gtk::Button& copyRow() { return *copyRow_; }
  Gtk::Label& copySubtitle() { return *copySubtitle_; }

 private:
  void render();
  static async::Task<void> changeArchiveFlow(PlaylistSettingsSheet* self, bool enabled);
  static async::Task<void> copyFlow(PlaylistSettingsSheet* self);

  state::ProviderContainer& container_;
  std::string playlistId_;
  bool backfilling_ = false;
  bool rendering_ = false;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* headerSubtitle_ = nullptr;
  Gtk::Label* switchTitle_ = nullptr;
  Gtk::Label* switchSubtitle_ = nullptr;
  Gtk::Switch* switch_ = nullptr;
  Gtk::Box* switchRow_ = nullptr;
  Gtk::Button* copyRow_ = nullptr;
  Gtk::Label* copyTitle_ = nullptr;
  Gtk::Label* copySubtitle_ = nullptr;
  Gtk::Box* copyLeading_ = nullptr;
  async::TaskScope tasks_;  // last: cancelled first
};

// Shows the sheet with a drag handle, at most 520 wide.
std::shared_ptr<widgets::ModalRoute> showPlaylistSettingsSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                              std::string playlistId);

}  // namespace corvanta::playlists
