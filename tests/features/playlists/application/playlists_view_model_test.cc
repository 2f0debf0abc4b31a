// The playlists view's rules: the filter, the row menu over ownership and the connection, and the
// Home shelves a playlist can go to.

#include "features/playlists/application/playlists_view_model.h"

#include <gtest/gtest.h>

#include "features/home/domain/home_layout.h"

namespace corvanta::playlists::test {
namespace {

// The owner flag is given separately from the type, so a partner playlist can be built from either
// person's side.
Playlist viewModelPlaylist(const std::string& id, PlaylistType type, bool owner) {
  return Playlist({.id = id, .name = "Name " + id, .type = type, .viewerIsOwner = owner});
}

TEST(PlaylistsViewModelTest, TheFilterKeepsOneTypeInTheControllersOrder) {
  const std::vector<Playlist> all{viewModelPlaylist("a", PlaylistType::partner, true),
                                  viewModelPlaylist("b", PlaylistType::private_, true),
                                  viewModelPlaylist("c", PlaylistType::partner, false)};
  // Comparing ids checks both which playlists are kept and their order.
  auto ids = [](const std::vector<Playlist>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.id());
    return out;
  };
  // No type means no filter. With `partner`, "c" stays although the viewer does not own it: the
  // filter looks at the type alone.
  EXPECT_EQ(ids(filterPlaylists(all, std::nullopt)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ids(filterPlaylists(all, PlaylistType::partner)), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(ids(filterPlaylists(all, PlaylistType::private_)), (std::vector<std::string>{"b"}));
}

TEST(PlaylistsViewModelTest, TheRowMenuFollowsOwnershipAndTheConnection) {
  using A = PlaylistRowAction;
  // In `expected` the flag beside an action tells whether it can be chosen. Entries are compared
  // in order, so the order of the menu is part of the rule.
  struct Case {
    const char* name;
    PlaylistType type;
    bool owner;
    bool online;
    std::vector<PlaylistRowMenuEntry> expected;
  };
  // Going offline disables entries without removing them: the private playlist keeps its five
  // rows, with `addToShelf` alone still enabled. Ownership changes the rows themselves: the other
  // person in a partner playlist gets four, with `leavePlaylist` in place of `deletePlaylist` and
  // no `rename`.
  const std::vector<Case> cases{
      {"private online", PlaylistType::private_, true, true,
       {{A::addToShelf, true}, {A::share, true}, {A::copyLink, true}, {A::rename, true}, {A::deletePlaylist, true}}},
      {"private offline: only the shelf stays", PlaylistType::private_, true, false,
       {{A::addToShelf, true}, {A::share, false}, {A::copyLink, false}, {A::rename, false}, {A::deletePlaylist, false}}},
      {"partner owner", PlaylistType::partner, true, true,
       {{A::addToShelf, true}, {A::share, true}, {A::copyLink, true}, {A::rename, true}, {A::deletePlaylist, true}}},
      {"partner of the other person: no rename, leave", PlaylistType::partner, false, true,
       {{A::addToShelf, true}, {A::share, true}, {A::copyLink, true}, {A::leavePlaylist, true}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(playlistRowMenu(viewModelPlaylist("p", c.type, c.owner), c.online), c.expected) << c.name;
  }
}

TEST(PlaylistsViewModelTest, ShelfChoicesCountTheLayoutsPlaylistsAndMarkTheOnesHoldingIt) {
  // The layout lists g2 before g1 while the groups below come as g1, g3, g2, so the result shows
  // which of the two orders is followed.
  home::HomeLayout layout;
  layout.shelves = {{.key = "playlist_merge", .enabled = true, .playlistIds = {"p1", "p2"}},
                    {.key = "custom:g2", .enabled = true, .playlistIds = {}},
                    {.key = "custom:g1", .enabled = true, .playlistIds = {"p2"}}};
  auto group = [](const std::string& id, const std::string& name, telegram_sources::ShelfContent content) {
    return telegram_sources::TelegramSourceGroup({.id = id, .name = name, .content = content});
  };
  const std::vector<telegram_sources::TelegramSourceGroup> groups{
      group("g1", "Evenings", telegram_sources::ShelfContent::playlists),
      group("g3", "Friends", telegram_sources::ShelfContent::chats),
      group("g2", "Road", telegram_sources::ShelfContent::playlists)};
  // The merge shelf comes first with an empty name, then the groups in their own order. For "p1"
  // the merge shelf counts two playlists and holds it; g1 counts one, "p2", so it is not marked;
  // g2 is empty but still offered. g3 is left out because its content is chats.
  const std::vector<PlaylistShelfChoice> expected{{"playlist_merge", "", 2, true},
                                                  {"custom:g1", "Evenings", 1, false},
                                                  {"custom:g2", "Road", 0, false}};
  EXPECT_EQ(playlistShelfChoices(layout, groups, "p1"), expected);
  // Without groups the custom shelves are not offered, even though "custom:g1" is in the layout
  // and holds "p2"; only the merge shelf is left.
  EXPECT_TRUE(playlistShelfChoices(layout, {}, "p2")[0].holdsPlaylist);
  EXPECT_EQ(playlistShelfChoices(layout, {}, "p2").size(), 1u);
}

}  // namespace
}  // namespace corvanta::playlists::test
