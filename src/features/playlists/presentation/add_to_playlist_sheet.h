#pragma once

// The add-to-playlist sheet: one media item ticked into and out of the user's playlists, or a
// selection added to them; partner playlists ask for the playlist-forward consent first. And the
// "add all" flow, which files every result of a library query into one playlist.

#include <gtkmm/box.h>
#include <gtkmm/sizegroup.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/widgets/list_model.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/application/add_to_playlist_model.h"
#include "features/playlists/domain/playlist_results.h"

namespace Gtk {
class Button;
class Label;
class Spinner;
class Stack;
}  // namespace Gtk
namespace corvanta::widgets {
class ModalRoute;
class SheetNotice;
class VirtualList;
}  // namespace corvanta::widgets

namespace corvanta::playlists {

class AddToPlaylistSheet : public Gtk::Box {
 public:
  // `route` is the sheet's own; it closes with std::optional<int> (the number of items after a
  // batch save) or nothing.
  AddToPlaylistSheet(state::ProviderContainer& container, std::vector<library::MediaItem> items, bool batch,
                     std::weak_ptr<widgets::ModalRoute> route);
  ~AddToPlaylistSheet() override;

  AddToPlaylistModel& model() { return model_; }
  Gtk::Button& newPlaylistTile() { return *newTile_; }
  Gtk::Button& saveButton() { return *save_; }
  // The playlists that can take the items; a user may have many, so only the rows in view exist.
  widgets::VirtualList& list() { return *list_; }
  // Starts a save, as the button does.
  void save();

 private:
  class Rows;

  void rebuildList();
  // Ticks or unticks a playlist, as its check box or the list's activation does.
  void toggle(const std::string& playlistId, bool selected);
  void refreshControls();
  void startNewPlaylist();
  bool isOpen() const { return !route_.expired(); }
  static async::Task<void> saveFlow(AddToPlaylistSheet* self, std::weak_ptr<bool> life);
  static async::Task<void> createFlow(AddToPlaylistSheet* self, std::weak_ptr<bool> life);

  state::ProviderContainer& container_;
  AddToPlaylistModel model_;
  std::weak_ptr<widgets::ModalRoute> route_;
  std::vector<Playlist> playlists_;
  // The rows' check boxes and the room the "New playlist" row leaves for them.
  Glib::RefPtr<Gtk::SizeGroup> checkColumn_ = Gtk::SizeGroup::create(Gtk::SIZE_GROUP_HORIZONTAL);
  Gtk::Button* newTile_ = nullptr;
  Gtk::Label* newTileHint_ = nullptr;
  Gtk::Stack* body_ = nullptr;
  Gtk::Label* message_ = nullptr;
  Gtk::Spinner* loading_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  std::shared_ptr<widgets::VectorListModel<Playlist>> rows_;
  widgets::SheetNotice* notice_ = nullptr;
  Gtk::Button* save_ = nullptr;
  Gtk::Label* saveLabel_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;
  async::TaskScope tasks_;
};

// Opens the sheet over `context` (drag handle, at most 560 wide and 80 % of the window's height)
// and gives the number of items a batch save filed, or none.
async::Task<std::optional<int>> showAddToPlaylistSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                       std::vector<library::MediaItem> items, bool batch);

// Files every result of `query` into one playlist of `kind` that does not copy into Saved Messages,
// chosen from a short sheet; the outcome in a snack bar.
async::Task<void> showAddAllToPlaylist(Gtk::Widget& context, state::ProviderContainer& container,
                                       library::MediaKind kind, PlaylistMediaQuery query);

}  // namespace corvanta::playlists
