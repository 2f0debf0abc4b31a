/*
 * Exercises the partner side of playlists through the real HTTP repositories: answering an invite,
 * blocking its sender, and reading the shared playlist's feed and listening state. Every test
 * starts its own host and signs in, so each begins from the same demo data and none sees another's
 * answers. Invites and playlists are separate repositories that meet in the service: accepting
 * through one changes what the other lists. Failures arrive as an exception stored in the outcome,
 * which a test rethrows to read its kind.
 */
#include <gtest/gtest.h>

#include "features/playlists/data/http_playlists_repository.h"
#include "features/playlists/data/partner_invites_repository.h"
#include "features/playlists/data/partner_listening_repository.h"
#include "features/playlists/domain/playlist_exception.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::playlists {
namespace {

using corvanta::test::runTask;

// Returns a pointer into the caller's vector, or null when no id matches. The vector must outlive
// the pointer, so a caller that reads the playlist keeps the list in a named variable.
const Playlist* findPlaylistById(const std::vector<Playlist>& playlists, const std::string& id) {
  for (const auto& p : playlists) {
    if (p.id() == id) return &p;
  }
  return nullptr;
}

TEST(PartnerRoutes, TheDemoInviteIsAcceptedAndItsPlaylistJoinsTheList) {
  corvanta::test::DevServiceHost host;
  const std::string token = host.signIn();
  auto client = std::make_shared<network::SoupHttpClient>();
  HttpPartnerInvitesRepository invites(host.service.baseUrl(), client);
  HttpPlaylistsRepository playlists(host.service.baseUrl(), client);

  auto listed = runTask(invites.list(token)).get();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].ownerDisplayName, "Sara");
  EXPECT_GT(listed[0].ownerTelegramId, 0);
  const std::string playlistId = listed[0].playlistId;
  // The playlist must be absent before the answer, or finding it afterwards would prove nothing.
  // The temporary list is fine here because the pointer is only compared with null.
  EXPECT_EQ(findPlaylistById(runTask(playlists.listPlaylists(token)).get(), playlistId), nullptr);

  ASSERT_TRUE(runTask(invites.accept(token, listed[0].id)).ok());
  EXPECT_TRUE(runTask(invites.list(token)).get().empty());
  const auto after = runTask(playlists.listPlaylists(token)).get();
  const Playlist* joined = findPlaylistById(after, playlistId);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->partnerStatus(), PartnerStatus::active);
  EXPECT_FALSE(joined->viewerIsOwner());

  // Answered: a second answer finds no invite.
  auto again = runTask(invites.decline(token, listed[0].id));
  ASSERT_TRUE(again.error);
  try {
    std::rethrow_exception(again.error);
  } catch (const PlaylistException& e) {
    EXPECT_EQ(e.failure(), PlaylistFailure::inviteNotFound);
  }
  // The owner asks again; the invited account cannot.
  EXPECT_FALSE(runTask(invites.create(token, playlistId)).ok());
}

TEST(PartnerRoutes, BlockingTheSenderRemovesHerInvite) {
  corvanta::test::DevServiceHost host;
  const std::string token = host.signIn();
  HttpPartnerInvitesRepository invites(host.service.baseUrl(), std::make_shared<network::SoupHttpClient>());
  const auto listed = runTask(invites.list(token)).get();
  ASSERT_EQ(listed.size(), 1u);
  // An id of 0 names no sender and must be refused; the real id below is then accepted.
  EXPECT_FALSE(runTask(invites.block(token, 0, false)).ok());
  ASSERT_TRUE(runTask(invites.block(token, listed[0].ownerTelegramId, true)).ok());
  EXPECT_TRUE(runTask(invites.list(token)).get().empty());
}

TEST(PartnerRoutes, TheSharedPlaylistHasAnUnseenFeedAndListeningThatShowsACountOnceOptedIn) {
  corvanta::test::DevServiceHost host;
  const std::string token = host.signIn();
  auto client = std::make_shared<network::SoupHttpClient>();
  HttpPlaylistsRepository playlists(host.service.baseUrl(), client);
  HttpPartnerListeningRepository listening(host.service.baseUrl(), client);
  const auto all = runTask(playlists.listPlaylists(token)).get();
  // Points into the list above, which therefore has to stay alive to the end of the test.
  const Playlist* shared = nullptr;
  for (const auto& p : all) {
    if (p.type() == PlaylistType::partner && p.partnerStatus() == PartnerStatus::active) shared = &p;
  }
  ASSERT_NE(shared, nullptr);
  EXPECT_GT(shared->unseenEventCount(), 0);

  // The first page marks the feed seen; the feed pages back.
  auto first = runTask(playlists.listEvents(token, 50, shared->id(), {.markSeen = true})).get();
  ASSERT_EQ(first.events.size(), 50u);
  EXPECT_GT(first.total, 50);
  // The answer that marks the feed seen still reports what was unseen before it; the plain listing
  // further down is the one that reports 0.
  EXPECT_GT(first.unseenCount, 0);
  EXPECT_TRUE(first.events.front().unseen);
  EXPECT_FALSE(first.events.front().actorIsViewer);
  // Continues strictly before the last event received. With 60 events the pages hold 50 and 10,
  // and a sum equal to the total rules out both a gap and an overlap at the boundary.
  auto older = runTask(playlists.listEvents(token, 50, shared->id(), {.beforeSeq = first.events.back().seq})).get();
  EXPECT_EQ(static_cast<std::int64_t>(first.events.size() + older.events.size()), first.total);
  EXPECT_EQ(runTask(playlists.listEvents(token, 50, shared->id())).get().unseenCount, 0);

  // Switched off, both flags are false and the third value is empty, not zero. Switching on fills
  // it, and switching off again must clear it.
  EXPECT_EQ(runTask(listening.fetch(token, shared->id())).get(), (PartnerListening{false, false, {}}));
  EXPECT_EQ(runTask(listening.setEnabled(token, shared->id(), true)).get(), (PartnerListening{true, true, 1234}));
  EXPECT_EQ(runTask(listening.setEnabled(token, shared->id(), false)).get(), (PartnerListening{false, false, {}}));
}

}  // namespace
}  // namespace corvanta::playlists
