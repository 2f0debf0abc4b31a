/*
 * Takes one playlist through its whole life with the real HTTP repository: created, filled,
 * reordered, reacted to, read back as events and deleted. All steps share one host and one token,
 * and each relies on what the steps before it left there, so they cannot be reordered freely. The
 * seeded playlists supply the media ids. Refusals come back as an exception inside the outcome and
 * are rethrown to check their kind.
 */
#include <gtest/gtest.h>

#include "features/playlists/data/http_playlists_repository.h"
#include "features/playlists/domain/playlist_exception.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::playlists {
namespace {

using corvanta::test::runTask;

// Gives the media ids in list order. They are not the entry ids: an entry's own id() is what
// moving and reacting take.
std::vector<std::string> mediaIdsOf(const std::vector<PlaylistItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.media().id());
  return ids;
}

TEST(PlaylistRoutes, ThePlaylistClientRunsAgainstTheStandInService) {
  corvanta::test::DevServiceHost host;
  const std::string token = host.signIn();
  HttpPlaylistsRepository repository(host.service.baseUrl());

  auto seeded = runTask(repository.listPlaylists(token));
  ASSERT_TRUE(seeded.ok());
  ASSERT_EQ(seeded.value->size(), 3u);
  EXPECT_EQ(seeded.value->at(0).kind(), PlaylistKind::audio);
  EXPECT_EQ(seeded.value->at(1).kind(), PlaylistKind::video);
  EXPECT_EQ(seeded.value->at(2).type(), PlaylistType::partner);
  EXPECT_GT(seeded.value->at(0).itemCount(), 0);

  auto created = runTask(repository.createPlaylist(token, "Road trip", PlaylistKind::audio, false));
  ASSERT_TRUE(created.ok());
  const std::string id = created.value->id();
  // A name of 121 characters is over the limit, and the refusal must reach the caller as a
  // PlaylistException, not as some other error.
  auto tooLong = runTask(repository.createPlaylist(token, std::string(121, 'x'), PlaylistKind::audio, false));
  ASSERT_TRUE(tooLong.error);
  EXPECT_THROW(std::rethrow_exception(tooLong.error), PlaylistException);

  const auto audio = mediaIdsOf(runTask(repository.listItems(token, seeded.value->at(0).id())).get());
  // Two different items are needed, since the order checks below could not tell a move from no
  // move with one.
  ASSERT_GE(audio.size(), 2u);
  ASSERT_TRUE(runTask(repository.addItem(token, audio[0], id)).ok());
  ASSERT_TRUE(runTask(repository.addItem(token, audio[1], id)).ok());
  auto again = runTask(repository.addItem(token, audio[0], id));
  ASSERT_TRUE(again.error);
  try {
    std::rethrow_exception(again.error);
  } catch (const PlaylistException& e) {
    EXPECT_EQ(e.failure(), PlaylistFailure::duplicateItem);
  }

  auto entries = runTask(repository.listItems(token, id)).get();
  EXPECT_EQ(mediaIdsOf(entries), (std::vector<std::string>{audio[0], audio[1]}));
  // Moves the second entry to position 0, turning [a, b] into [b, a].
  ASSERT_TRUE(runTask(repository.moveItem(token, entries[1].id(), id, 0)).ok());
  ASSERT_TRUE(runTask(repository.reactToItem(token, "🔥", entries[0].id(), id)).ok());
  auto moved = runTask(repository.listItems(token, id)).get();
  EXPECT_EQ(mediaIdsOf(moved), (std::vector<std::string>{audio[1], audio[0]}));
  // The reaction was given to the entry that has since moved to index 1, so it must follow the
  // entry and not the position.
  EXPECT_EQ(moved[1].myReaction(), "🔥");

  // The seeded mix, the new playlist and the demo partner's playlist.
  auto memberships = runTask(repository.listMemberships(token, audio[0])).get();
  EXPECT_EQ(memberships.size(), 3u);

  auto page = runTask(repository.listEvents(token, 50, id, {.markSeen = true})).get();
  ASSERT_FALSE(page.events.empty());
  // The feed runs newest first: the reaction was the last change, and the creation is the oldest
  // event.
  EXPECT_EQ(page.events.front().type, PlaylistEventType::itemReacted);
  EXPECT_EQ(page.events.back().type, PlaylistEventType::playlistCreated);

  ASSERT_TRUE(runTask(repository.deletePlaylist(token, id)).ok());
  auto gone = runTask(repository.listItems(token, id));
  ASSERT_TRUE(gone.error);
  try {
    std::rethrow_exception(gone.error);
  } catch (const PlaylistException& e) {
    EXPECT_EQ(e.failure(), PlaylistFailure::notFound);
  }
  // Back to the three seeded playlists, which also shows that the refused name left nothing
  // behind.
  EXPECT_EQ(runTask(repository.listPlaylists(token)).get().size(), 3u);
}

}  // namespace
}  // namespace corvanta::playlists
