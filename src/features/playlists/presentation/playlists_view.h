#pragma once

// The Library's playlists collection: the signed-in user's playlists (or only the shared or the
// private ones) as rows with a cover, counts, the Saved Messages badge and the partner's state,
// each with a menu to add it to a Home shelf, share it, copy its link, rename it and delete or leave
// it; the creation of playlists; and, above the rows, the user's contacts who use Corvanta.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/widgets/list_model.h"
#include "features/playlists/application/playlists_view_model.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/presentation/playlist_detail_screen.h"

namespace Gtk {
class Button;
class Label;
class Stack;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class PullToRefresh;
class VirtualList;
}  // namespace corvanta::widgets

namespace corvanta::playlists {

// The row above the playlists that counts the user's private chats whose person uses Corvanta,
// once for its life; it takes no space until the count is known and above 0.
class FriendsOnCorvantaRow : public Gtk::Box {
 public:
  FriendsOnCorvantaRow(state::ProviderContainer& container, std::string userId, std::function<void()> onTap);
  ~FriendsOnCorvantaRow() override;

  std::optional<std::int64_t> count() const { return count_; }
  Gtk::Button& button() { return *button_; }

 private:
  static async::Task<void> countFriends(FriendsOnCorvantaRow* self);
  void apply();

  state::ProviderContainer& container_;
  std::string userId_;
  std::optional<std::int64_t> count_;
  Gtk::Button* button_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* body_ = nullptr;
  async::TaskScope tasks_;
};

class PlaylistsView : public Gtk::Box {
 public:
  PlaylistsView(state::ProviderContainer& container, std::string userId, PlaylistShellCallbacks callbacks,
                std::optional<PlaylistType> filter = std::nullopt, std::function<void()> onShowAll = {});
  ~PlaylistsView() override;

  // "loading", "error", "empty" or "list".
  std::string shownBlock() const;
  const std::vector<Playlist>& shownPlaylists() const { return model_->items(); }
  // The floating "New playlist" button (named "create-playlist").
  Gtk::Button& createButton() { return *create_; }
  // Line 0: the friends row without a filter, else the filter chip.
  Gtk::Widget* lineZero() const { return lineZero_; }
  FriendsOnCorvantaRow* friendsRow() const { return friends_; }
  // The filter chip's delete button (null without a filter).
  Gtk::Button* chipDelete() const { return chipDelete_; }
  Gtk::Widget* shownStateBlock() const;
  widgets::VirtualList& list() { return *list_; }

  std::vector<PlaylistRowMenuEntry> rowMenu(const Playlist& playlist) const;
  void runRowAction(const Playlist& playlist, PlaylistRowAction action);
  void openPlaylist(const Playlist& playlist);
  // The add-to-shelf flow of a row.
  async::Task<void> addToShelf(Playlist playlist);

 private:
  class Rows;

  void render();
  bool online() const;
  void openRowMenu(Gtk::Widget& anchor, const Playlist& playlist);

  static async::Task<void> addToShelfFlow(PlaylistsView* self, Playlist playlist);

  state::ProviderContainer& container_;
  std::string userId_;
  PlaylistShellCallbacks callbacks_;
  std::optional<PlaylistType> filter_;
  std::function<void()> onShowAll_;
  Gtk::Stack* body_ = nullptr;
  widgets::PullToRefresh* pull_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  std::shared_ptr<widgets::VectorListModel<Playlist>> model_;
  std::shared_ptr<Rows> rows_;
  Gtk::Widget* lineZero_ = nullptr;
  FriendsOnCorvantaRow* friends_ = nullptr;
  Gtk::Button* chipDelete_ = nullptr;
  Gtk::Button* create_ = nullptr;
  async::TaskScope tasks_;  // last: cancelled first
};

}  // namespace corvanta::playlists
