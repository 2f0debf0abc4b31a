#pragma once

// The sheet in which the user picks the playlists behind a playlist shelf: at most 10, all of one
// kind. Saving replaces the shelf's playlists in the Home layout; the save runs on the layout
// controller and finishes even when the sheet is closed meanwhile.

#include <gtkmm/box.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/home/application/playlist_shelf_selection.h"

namespace Gtk {
class Button;
class Label;
class ScrolledWindow;
}  // namespace Gtk
namespace corvanta::widgets {
class ModalRoute;
class VirtualList;
template <typename T>
class VectorListModel;
}  // namespace corvanta::widgets

namespace corvanta::home {

// One row of the picker: a listed playlist, or a selected id that no listed playlist has (no kind).
struct PlaylistShelfPickerEntry {
  std::string id;
  std::string name;
  std::optional<playlists::PlaylistKind> kind;
};

class PlaylistShelfPicker : public Gtk::Box {
 public:
  PlaylistShelfPicker(state::ProviderContainer& container, std::string accountId, std::string shelfKey,
                      std::function<void()> close);
  ~PlaylistShelfPicker() override;

  const std::optional<PlaylistShelfSelection>& selection() const { return selection_; }
  bool saving() const { return saving_; }
  Gtk::Label& help() { return *help_; }
  Gtk::Button& saveButton() { return *save_; }
  Gtk::Button& closeButton() { return *close_; }
  widgets::VirtualList& list() { return *list_; }
  // The rows as listed now (playlists in the controller's order, then ids of deleted ones).
  const std::vector<PlaylistShelfPickerEntry>& entries() const;
  bool canChange(const PlaylistShelfPickerEntry& entry) const;
  // What a row's check box does.
  void toggle(const std::string& id);
  // What the save button does.
  void save();
  // Set to false when the sheet closes; a save that ends afterwards shows nothing.
  const std::shared_ptr<bool>& openFlag() const { return open_; }

 private:
  static async::Task<void> loadSelection(PlaylistShelfPicker* self, std::weak_ptr<bool> life);
  void onPlaylists();
  void refresh();
  void showBody(Gtk::Widget* body);

  state::ProviderContainer& container_;
  std::string accountId_;
  std::string shelfKey_;
  std::function<void()> onClose_;
  std::optional<PlaylistShelfSelection> selection_;
  std::exception_ptr layoutError_;
  bool saving_ = false;
  std::vector<playlists::Playlist> playlists_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* help_ = nullptr;
  Gtk::Box* body_ = nullptr;
  Gtk::Widget* shown_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  std::shared_ptr<widgets::VectorListModel<PlaylistShelfPickerEntry>> model_;
  Gtk::Button* close_ = nullptr;
  Gtk::Button* save_ = nullptr;
  std::weak_ptr<bool> life_;
  std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;
};

// Opens the picker in the shared bottom sheet (drag handle, at most 560 wide and 85 % of the
// window's height) for one shelf key.
std::shared_ptr<widgets::ModalRoute> showPlaylistShelfPicker(Gtk::Widget& context, state::ProviderContainer& container,
                                                             const std::string& accountId,
                                                             const std::string& shelfKey = "playlist_merge");

}  // namespace corvanta::home
