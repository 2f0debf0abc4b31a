#pragma once

// The shelves and tiles of playlists on Home, and the tile that leads the new-from-channels shelf.

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/state/async_value.h"
#include "features/home/presentation/shelf_tile.h"
#include "features/playlists/domain/playlist.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::home {

class ShelfHeader;

// A playlist's cover with the play button on it, its unseen-changes badge (when asked to show it)
// and the partner's face for a partner playlist; its name below.
class PlaylistShelfTile : public widgets::FocusRing {
 public:
  PlaylistShelfTile(state::ProviderContainer& container, const std::string& accountId, playlists::Playlist playlist,
                    std::function<void()> onTap, std::function<void()> onPlay, bool showUnseen);

  const playlists::Playlist& playlist() const { return playlist_; }
  ShelfPressArea& pressArea() { return press_; }
  Gtk::Label* unseenBadge() { return badge_; }
  Gtk::Widget* partnerFace() { return face_; }
  Gtk::Button& playButton() { return *play_; }
  Gtk::Label& name() { return *name_; }

 private:
  void applyTexts();

  playlists::Playlist playlist_;
  ShelfPressArea press_;
  Gtk::Label* badge_ = nullptr;
  Gtk::Widget* face_ = nullptr;
  Gtk::Button* play_ = nullptr;
  Gtk::Label* name_ = nullptr;
};

// The playlists shelf: its header and the cards of the playlists known so far (kept through a
// reload or a failure), an error row when it failed with none known, tile placeholders while none
// are known yet, and a note when there are none.
class PlaylistsShelf : public Gtk::Box {
 public:
  struct Callbacks {
    std::function<void()> retry{};
    std::function<void(const playlists::Playlist&)> openPlaylist{};
    std::function<void()> seeAll{};
    std::function<void(const playlists::Playlist&)> playPlaylist{};
  };
  PlaylistsShelf(state::ProviderContainer& container, std::string accountId, std::string title, bool partner,
                 Callbacks callbacks, state::AsyncValue<std::vector<playlists::Playlist>> playlists = {});

  // Shows another value of the account's playlist list.
  void setPlaylists(state::AsyncValue<std::vector<playlists::Playlist>> playlists);
  ShelfHeader& header() { return *header_; }
  Gtk::Widget* body() { return body_; }
  const std::vector<PlaylistShelfTile*>& tiles() const { return tiles_; }

 private:
  void rebuild();

  state::ProviderContainer& container_;
  std::string accountId_;
  std::string title_;
  bool partner_;
  Callbacks callbacks_;
  state::AsyncValue<std::vector<playlists::Playlist>> playlists_;
  ShelfHeader* header_ = nullptr;
  Gtk::Widget* body_ = nullptr;
  std::vector<PlaylistShelfTile*> tiles_;
};

// What the new-from-channels shelf puts first: the chat with new items since the last visit.
struct ChannelDrop {
  std::int64_t chatId = 0;
  std::int64_t newCount = 0;
  std::string title;
};

// A card 168 wide: a loudspeaker, the chat's title and its count of new tracks.
class ChannelDropTile : public widgets::FocusRing {
 public:
  ChannelDropTile(ChannelDrop drop, std::function<void()> onTap);

  ShelfPressArea& pressArea() { return press_; }
  Gtk::Label& countLabel() { return *count_; }

 private:
  ChannelDrop drop_;
  ShelfPressArea press_;
  Gtk::Label* count_ = nullptr;
};

}  // namespace corvanta::home
