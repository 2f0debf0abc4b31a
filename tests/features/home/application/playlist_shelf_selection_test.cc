// The playlist shelf picker's rules: the limit of 10, one kind, the order of ticking, and ids of
// playlists deleted since.

#include "features/home/application/playlist_shelf_selection.h"

#include <gtest/gtest.h>

namespace corvanta::home {
namespace {

playlists::Playlist pickedPlaylist(const std::string& id, playlists::PlaylistKind kind) {
  playlists::Playlist::Fields fields{.id = id, .name = id};
  fields.kind = kind;
  return playlists::Playlist(std::move(fields));
}

// Twelve audio playlists, two more than the limit, so a11 is still unticked when ten are selected.
// They stand before the two videos, which decides the kind of a mixed selection.
std::vector<playlists::Playlist> pickerPlaylists() {
  std::vector<playlists::Playlist> out;
  for (int i = 0; i < 12; ++i) out.push_back(pickedPlaylist("a" + std::to_string(i), playlists::PlaylistKind::audio));
  out.push_back(pickedPlaylist("v0", playlists::PlaylistKind::video));
  out.push_back(pickedPlaylist("v1", playlists::PlaylistKind::video));
  return out;
}

TEST(PlaylistShelfSelectionTest, HelpLineAndWhichRowsCanChange) {
  const auto listed = pickerPlaylists();
  using K = playlists::PlaylistKind;
  // One selection with the help line it should give, and whether an unticked row of each kind may
  // still be ticked.
  struct Case {
    const char* name;
    std::vector<std::string> selected;
    PlaylistShelfHelp help;
    bool audioFree;  // can an unselected audio playlist be ticked
    bool videoFree;
  };
  std::vector<std::string> tenAudio;
  for (int i = 0; i < 10; ++i) tenAudio.push_back("a" + std::to_string(i));
  std::vector<std::string> nineGone;
  for (int i = 0; i < 9; ++i) nineGone.push_back("gone" + std::to_string(i));
  // Nine deleted ids and one that exists make ten, so the selection is full although the list
  // shows a single tick.
  auto tenWithGone = nineGone;
  tenWithGone.push_back("v0");
  const std::vector<Case> cases{
      {"nothing", {}, PlaylistShelfHelp::description, true, true},
      {"one audio", {"a3"}, PlaylistShelfHelp::lockedAudio, true, false},
      {"one video", {"v1"}, PlaylistShelfHelp::lockedVideo, false, true},
      {"ten", tenAudio, PlaylistShelfHelp::full, false, false},
      // deleted playlists count but give no kind
      {"only deleted", nineGone, PlaylistShelfHelp::description, true, true},
      {"ten with deleted", tenWithGone, PlaylistShelfHelp::full, false, false},
  };
  for (const auto& c : cases) {
    PlaylistShelfSelection selection(c.selected);
    EXPECT_EQ(selection.help(listed), c.help) << c.name;
    EXPECT_EQ(selection.canChange("a11", K::audio, listed), c.audioFree) << c.name;
    // v0 is itself selected in the last case, and a selected row can be changed even when the
    // selection is full; otherwise nobody could untick it to make room.
    EXPECT_EQ(selection.canChange("v0", K::video, listed), c.videoFree || selection.contains("v0")) << c.name;
    // Audio is passed for each id, even for v1 and the deleted ones, because the kind has no say
    // once an id is selected.
    for (const auto& id : c.selected) EXPECT_TRUE(selection.canChange(id, K::audio, listed)) << c.name << " " << id;
  }
}

TEST(PlaylistShelfSelectionTest, UntickingFreesTheOtherKindAndTickingAgainGoesLast) {
  const auto listed = pickerPlaylists();
  // The second a1 is dropped and the first keeps its place.
  PlaylistShelfSelection selection({"a1", "a2", "a1"});
  EXPECT_EQ(selection.ids(), (std::vector<std::string>{"a1", "a2"}));
  // The first call unticks a1, the second ticks it again at the end, which turns a1, a2 into a2,
  // a1.
  selection.toggle("a1");
  selection.toggle("a1");
  EXPECT_EQ(selection.ids(), (std::vector<std::string>{"a2", "a1"}));
  selection.toggle("a1");
  selection.toggle("a2");
  EXPECT_TRUE(selection.ids().empty());
  EXPECT_TRUE(selection.canChange("v0", playlists::PlaylistKind::video, listed));
  EXPECT_EQ(selection.help(listed), PlaylistShelfHelp::description);

  // The kind is that of the first selected playlist in the list's order, not in ticking order.
  PlaylistShelfSelection mixed({"v1", "a5"});
  // v1 was ticked first, but a5 stands before it in the list, so the kind is audio.
  EXPECT_EQ(mixed.kind(listed), playlists::PlaylistKind::audio);
}

TEST(PlaylistShelfSelectionTest, IdsOfDeletedPlaylistsAreListedInSelectionOrder) {
  const auto listed = pickerPlaylists();
  PlaylistShelfSelection selection({"gone2", "a1", "gone1"});
  // a1 is still in the list and is skipped; the other two come out as they were ticked, not
  // sorted.
  EXPECT_EQ(selection.staleIds(listed), (std::vector<std::string>{"gone2", "gone1"}));
  // A deleted id can be unticked like any other, which frees its place among the ten.
  selection.toggle("gone2");
  EXPECT_EQ(selection.staleIds(listed), (std::vector<std::string>{"gone1"}));
  EXPECT_EQ(selection.ids(), (std::vector<std::string>{"a1", "gone1"}));
}

}  // namespace
}  // namespace corvanta::home
