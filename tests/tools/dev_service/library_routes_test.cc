/*
 * Runs the library controller against a DevServiceHost, from the first load through plays, recaps,
 * artists and chat indexing. The fixture hands the controller the host's address and a signed-in
 * token; a test then calls start() and waits for a first state before it asks for anything. One
 * test goes round the controller and compares the raw artist and media listings with each other.
 * The host keeps what it was told between requests, so a recorded play or an earlier index read
 * changes later answers, and the order of calls within a test matters.
 */
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "features/library/domain/artist_cluster_client.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::library::test {
namespace {

// Points the library fixture at a real host instead of canned answers. The host member is built
// before the constructor body runs, so its address and sign-in are available there, and both are
// in place before a test calls start().
class LibraryRoutesTest : public LibraryTest {
 protected:
  LibraryRoutesTest() {
    baseUrl_ = host_.service.baseUrl();
    resolver_ = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{host_.signIn()});
  }
  corvanta::test::DevServiceHost host_;
};

TEST_F(LibraryRoutesTest, TheLibraryRunsAgainstTheStandInService) {
  start();
  // Loading is asynchronous, so the published state may be read only once this wait has succeeded.
  ASSERT_TRUE(runUntil([&] { return hasState(); }));
  ASSERT_TRUE(runTask(controller().refresh(false)).ok());
  ASSERT_FALSE(published()->items().empty());
  // Copied, so the item stays valid for the whole test even if a later call publishes a new list.
  const MediaItem first = published()->items().front();

  ASSERT_TRUE(runTask(controller().recordPlay(first.id())).ok());
  auto recent = runTask(controller().listRecentPlays());
  ASSERT_TRUE(recent.ok());
  EXPECT_EQ(ids(*recent.value), std::vector<std::string>{first.id()});
  auto recap = runTask(controller().loadMonthRecap());
  ASSERT_TRUE(recap.ok());
  // One play was recorded, so a recap asked for without a month must count exactly that play and
  // list that one track.
  EXPECT_EQ(recap.value->recap.totalPlays, 1);
  EXPECT_EQ(ids(recap.value->tracks), std::vector<std::string>{first.id()});

  auto artists = runTask(controller().listArtists(10));
  ASSERT_TRUE(artists.ok());
  EXPECT_FALSE(artists.value->empty());
  auto index = runTask(controller().readChatIndex(first.chatId()));
  ASSERT_TRUE(index.ok());
  EXPECT_GT(index.value->indexedCount(), 0);

  // These edits are checked for acceptance alone: each must find a route that answers in a form
  // the client takes as success.
  EXPECT_TRUE(runTask(controller().setMediaHidden(first, true)).ok());
  EXPECT_TRUE(runTask(controller().setMediaDetails(first, "Artist", "Title")).ok());
  EXPECT_TRUE(runTask(controller().setChatHiddenFromHome(first.chatId(), true)).ok());
  EXPECT_TRUE(runTask(controller().indexOlderChatMedia(first.chatId(), false)).ok());
  EXPECT_TRUE(runTask(controller().prepareFolderMedia({first.chatId()})).ok());
  EXPECT_TRUE(runTask(controller().toggleFavorite(first)).ok());
}

TEST_F(LibraryRoutesTest, TheRecapOffersDemoMonthsNewestFirstWithChatsAndTheLibrary) {
  start();
  ASSERT_TRUE(runUntil([&] { return hasState(); }));
  auto latest = runTask(controller().loadMonthRecap());
  ASSERT_TRUE(latest.ok());
  const auto& recap = latest.value->recap;
  ASSERT_EQ(recap.months.size(), 3u) << "no plays yet this month";
  // With no month named, the answer is for the newest one offered, which stands first in the list.
  EXPECT_EQ(recap.month, recap.months.front());
  EXPECT_GT(recap.totalPlays, 0);
  // Each track the recap names must resolve to a media item; a track unknown to the library would
  // make the two sizes differ.
  EXPECT_EQ(latest.value->tracks.size(), recap.tracks.size());
  ASSERT_FALSE(recap.chats.empty());
  EXPECT_TRUE(recap.chats.front().title.has_value());
  EXPECT_GT(recap.librarySeconds, 0);
  EXPECT_GT(recap.unplayedTracks, 0);

  // The month is taken from the list just received, so the test does not depend on the current
  // date.
  auto earlier = runTask(controller().loadMonthRecap(recap.months[1]));
  ASSERT_TRUE(earlier.ok());
  EXPECT_EQ(earlier.value->recap.month, recap.months[1]);
  EXPECT_NE(earlier.value->recap.totalPlays, recap.totalPlays);
  // A chat may come without a title, and the client must pass that on as an empty optional rather
  // than fail the whole recap.
  EXPECT_TRUE(std::any_of(earlier.value->recap.chats.begin(), earlier.value->recap.chats.end(),
                          [](const auto& chat) { return !chat.title.has_value(); }));
  auto oldest = runTask(controller().loadMonthRecap(recap.months[2]));
  ASSERT_TRUE(oldest.ok());
  EXPECT_EQ(oldest.value->recap.totalPlays, 0);
  // The library's length belongs to no month, so it is the same even for a month with no plays.
  EXPECT_EQ(oldest.value->recap.librarySeconds, recap.librarySeconds);
}

TEST_F(LibraryRoutesTest, ArtistsPageWithoutOverlapAndASearchFindsEverySpellingItMatches) {
  start();
  ASSERT_TRUE(runUntil([&] { return hasState(); }));
  auto all = runTask(controller().listArtists(500, 0));
  ASSERT_TRUE(all.ok());
  // More than 10 artists guarantees at least three pages of 4 in the loop below.
  ASSERT_GT(all.value->size(), 10u);
  std::vector<std::string> paged;
  // Walks on until a page comes back empty. With 11 artists the offsets 0, 4 and 8 give 4, 4 and 3
  // names, and offset 12 gives none and ends the loop.
  for (int offset = 0;; offset += 4) {
    auto page = runTask(controller().listArtists(4, offset));
    ASSERT_TRUE(page.ok());
    if (page.value->empty()) break;
    EXPECT_LE(page.value->size(), 4u);
    for (const auto& entry : *page.value) paged.push_back(entry.name);
  }
  std::vector<std::string> whole;
  for (const auto& entry : *all.value) whole.push_back(entry.name);
  // Comparing the sequences, not just the sets, catches a repeated name, a skipped one and a
  // change of order between pages.
  EXPECT_EQ(paged, whole);
  auto searched = runTask(controller().listArtists(100, 0, std::string("goo")));
  ASSERT_TRUE(searched.ok());
  std::set<std::string> found;
  for (const auto& entry : *searched.value) found.insert(entry.name);
  // The search ignores case yet returns each spelling as its own entry; the controller does not
  // fold them into one artist here.
  EXPECT_EQ(found, (std::set<std::string>{"Googoosh", "googoosh", "GOOGOOSH"}));
}

// An artist's page asks for the media under the name the program shows for all of an artist's
// spellings: under it the stand-in has as many items, and as many plays, as the entries of those
// spellings say together; under a spelling, the same. One performer's spellings are artists of
// real items.
TEST(StandInArtists, EveryListedArtistHasTheItemsAndPlaysItsEntriesCount) {
  corvanta::test::DevServiceHost host;
  const std::string token = host.signIn();
  auto get = [&](const std::string& path) {
    const auto reply = host.send("GET", path, token);
    EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
    return nlohmann::json::parse(reply.body, nullptr, false);
  };
  const nlohmann::json artists = get("/telegram/artists?limit=500")["items"];
  ASSERT_TRUE(artists.is_array());
  ASSERT_FALSE(artists.empty());
  std::set<std::string> names;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> byShownName;  // items, plays
  for (const auto& artist : artists) {
    const std::string name = artist["name"].get<std::string>();
    names.insert(name);
    // Entries are summed under the shown name. If two spellings with 3 and 2 items share one, a
    // request under either spelling or under the shown name must return 5 items.
    auto& counted = byShownName[library::ArtistClusterClient::canonicalName(name)];
    counted.first += artist["media_count"].get<std::int64_t>();
    counted.second += artist["play_count"].get<std::int64_t>();
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string shown = library::ArtistClusterClient::canonicalName(name);
    for (const std::string& asked : {name, shown}) {
      // Names can hold spaces and non-Latin letters, so they are percent-encoded for the query.
      // The FALSE has UTF-8 bytes escaped as well, and g_autofree releases the string on every
      // round.
      g_autofree char* escaped = g_uri_escape_string(asked.c_str(), nullptr, FALSE);
      const nlohmann::json media = get(std::string("/telegram/media?limit=500&artist=") + escaped)["items"];
      ASSERT_TRUE(media.is_array());
      std::int64_t plays = 0;
      for (const auto& item : media) {
        EXPECT_EQ(library::ArtistClusterClient::canonicalName(item.value("artist", "")), shown);
        plays += item["play_count"].get<std::int64_t>();
      }
      // The listing stops at 500 items, so this equality can hold only while an artist's total
      // stays within that limit.
      EXPECT_EQ(static_cast<std::int64_t>(media.size()), byShownName[shown].first) << asked;
      EXPECT_EQ(plays, byShownName[shown].second) << asked;
    }
  }
  for (const char* spelling : {"Googoosh", "googoosh", "GOOGOOSH", "Gugush", "گوگوش", "Ebi", "ebrahim hamedi"})
    EXPECT_TRUE(names.contains(spelling)) << spelling;
}

TEST_F(LibraryRoutesTest, AChatIndexRunsForAFewReadsThenGrowsThenCompletes) {
  start();
  ASSERT_TRUE(runUntil([&] { return hasState(); }));
  auto read = [&] {
    auto index = runTask(controller().readChatIndex(42));
    EXPECT_TRUE(index.ok());
    return *index.value;
  };
  // Three reads still report a run in progress; the fourth finds it finished, with a window of 100
  // and older history left.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(read().indexing());
  const auto grown = read();
  EXPECT_FALSE(grown.indexing());
  EXPECT_FALSE(grown.historyComplete());
  EXPECT_EQ(grown.window(), 100);
  // The whole chat: the next finished run completes the history.
  EXPECT_TRUE(runTask(controller().indexOlderChatMedia(42, true)).ok());
  // Asking for older media starts a new run, which again takes three reads before the fourth shows
  // the result.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(read().indexing());
  EXPECT_TRUE(read().historyComplete());
}

}  // namespace
}  // namespace corvanta::library::test
