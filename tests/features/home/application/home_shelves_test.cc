/*
 * Runs the Home shelf providers against a loopback service with scripted answers, and checks the
 * media a shelf shows, the requests it sends and the snapshot it leaves. A test scripts the media
 * path, calls startShelves, then listens to a provider through shelf, which returns once loading
 * has ended. Snapshots live in snapshots_ and in a file for the user, so a restart is played by
 * replacing the container and the store while the file stays. The HomeShelfLists tests need no
 * service and call the merge, filter and key functions directly with fixed times.
 */
#include "features/home/application/home_shelves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/home/application/home_store.h"
#include "features/home/data/home_snapshot_store.h"
#include "tests/features/home/application/home_shelves_fixture.h"

namespace corvanta::home {
namespace {

using corvanta::test::ScriptedResponse;
using library::MediaItem;
using library::MediaKind;
using test::HomeShelvesTest;
using test::shelfIds;
using test::shelfMediaJson;
using test::shelfPage;
using test::shelfVideoJson;

TEST_F(HomeShelvesTest, AShelfIsCompleteWhenFewerItemsCameThanItsLimit) {
  startShelves();
  struct Case {
    int count;
    bool complete;
  };
  // A full page of 12 may have more behind it, so its snapshot is not complete, while 11 items are
  // below the limit. The order matters: the answer with 11 items stays scripted after the loop,
  // and the channels shelf below gets it too.
  for (const auto& c : {Case{12, false}, Case{11, true}}) {
    server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, shelfPage(c.count)));
    // startShelves hands the current snapshots_ pointer to its override, so the new store has to
    // be in place before that call. The subscriptions are dropped before the container they came
    // from.
    snapshots_ = std::make_shared<HomeSnapshotStore>();
    listening_.clear();
    container_.reset();
    std::filesystem::remove_all(dir_.file("data/home-snapshots"));
    startShelves();
    const auto& value = shelf(mostPlayedMediaProvider({kUser, MediaKind::audio}));
    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(value.requireValue().size(), static_cast<std::size_t>(c.count));
    // The snapshot is stored after the shelf shows its items.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return snapshots_->peek(kUser, "most_played:audio").has_value(); }));
    EXPECT_EQ(snapshots_->peek(kUser, "most_played:audio")->complete(), c.complete) << c.count;
    // The snapshot reaches its file from the thread pool: let it land before the file is removed
    // for the next case, or the next case starts from this one's snapshot.
    ASSERT_TRUE(corvanta::test::runUntil([] { return std::filesystem::exists(HomeSnapshotStore::file(kUser)); }));
  }
  // Runs in the container of the last case, so it shows the same 11 items under a different
  // snapshot key.
  const auto& channels = shelf(channelMediaProvider({kUser, MediaKind::audio}));
  ASSERT_TRUE(channels.hasValue());
  EXPECT_EQ(channels.requireValue().size(), 11u);
  // Keyed by the shortest length shown, 60 s unless the user chose another.
  const std::string channelsKey = ShelfQueryKeys::channels(MediaKind::audio, 60);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return snapshots_->peek(kUser, channelsKey).has_value(); }));
  // The channels shelf asks for 50 items, so 11 of them are again fewer than the limit.
  EXPECT_TRUE(snapshots_->peek(kUser, channelsKey)->complete());
  // The library's own loads and the most played shelf use the same path, so the whole log is
  // searched for one request that carries both the category and the limit.
  bool asked = false;
  for (const auto& r : requestsTo("GET", "/telegram/media")) {
    auto sent = library::test::queryOf(r);
    asked = asked || (sent["category"] == "channels" && sent["limit"] == "50");
  }
  EXPECT_TRUE(asked);
}

TEST_F(HomeShelvesTest, AnAnswerWithTheSameFingerprintWritesNothingAndDoesNotRunAgain) {
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, shelfPage(2, R"("play_count":1)")));
  startShelves();
  const auto& provider = mostPlayedMediaProvider({kUser, MediaKind::audio});
  ASSERT_TRUE(shelf(provider).hasValue());
  // Counts just the searches sorted by plays, because the library's page loads hit the same path
  // with another sort.
  EXPECT_EQ(searchesSorted("played"), 1u);

  // Other play counts and durations: the snapshot stays and the shelf does not run again.
  server_.on("GET", api("/telegram/media"),
             ScriptedResponse::json(200, shelfPage(2, R"("play_count":9,"duration_seconds":300)")));
  // Invalidating makes the provider ask again. Once the second request is seen, the drain lets
  // queued work run, so a third run set off by the answer would show up in the count of 2.
  container_->invalidate(provider);
  corvanta::test::runUntil([&] { return searchesSorted("played") == 2; });
  corvanta::test::drainMainLoop();
  EXPECT_EQ(searchesSorted("played"), 2u);
  // The answer said 9 plays but the stored item still says 1: play counts and durations are not
  // part of the fingerprint, so the snapshot may lag behind the service in those fields.
  EXPECT_EQ(snapshots_->peek(kUser, "most_played:audio")->items().at(0).playCount(), 1);

  // A changed title is a change: stored, and the shelf runs again to show it.
  server_.on("GET", api("/telegram/media"),
             ScriptedResponse::json(200, library::test::itemsJson({shelfMediaJson("m0"), shelfMediaJson("new")})));
  // m1 gives way to an item with the id new. The wait looks at the shown items and not at the
  // number of requests, since the request alone does not show them yet, and valueOrNull may be
  // null in the meantime.
  container_->invalidate(provider);
  corvanta::test::runUntil([&] {
    const auto* items = container_->read(provider).valueOrNull();
    return items && items->size() == 2 && items->at(1).id() == "new";
  });
  EXPECT_EQ(shelfIds(*container_->read(provider).valueOrNull()), (std::vector<std::string>{"m0", "new"}));
  EXPECT_EQ(shelfIds(snapshots_->peek(kUser, "most_played:audio")->items()), (std::vector<std::string>{"m0", "new"}));
}

TEST_F(HomeShelvesTest, HomeShowsMusicAndVideoAndUnknownAudioOnlyWhenAllowed) {
  // One item for each outcome: speech is dropped in both rounds, music and video stay in both, and
  // the item without an audio_content_kind depends on the preference. The items that stay keep the
  // order of the answer.
  server_.on("GET", api("/telegram/media"),
             ScriptedResponse::json(
                 200, library::test::itemsJson({shelfMediaJson("speech", R"("audio_content_kind":"speech")"),
                                                shelfMediaJson("music", R"("audio_content_kind":"music")"),
                                                shelfMediaJson("unknown"),
                                                shelfVideoJson("video")})));
  for (bool allowed : {true, false}) {
    // The preference is written before the container is built, so the new container's first read
    // already sees it. Subscriptions to the old container are cleared before startShelves replaces
    // it.
    prefs_->setBool(std::string(HomeStore::kUnknownAudioPrefix) + kUser, allowed);
    listening_.clear();
    startShelves();
    const auto& value = shelf(favoriteMediaProvider({kUser, MediaKind::audio}));
    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(shelfIds(value.requireValue()),
              allowed ? (std::vector<std::string>{"music", "unknown", "video"})
                      : (std::vector<std::string>{"music", "video"}));
  }
}

TEST_F(HomeShelvesTest, WithoutANetworkLinkTheSnapshotIsServedAndNothingFetched) {
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, shelfPage(3)));
  startShelves();
  ASSERT_TRUE(shelf(longPlaysProvider({kUser, MediaKind::audio})).hasValue());
  // The shelf is listened to after the library has loaded, so its search is the last one in the
  // log. It asks for items of 1200 seconds, that is 20 minutes, or longer.
  EXPECT_EQ(library::test::queryOf(requestsTo("GET", "/telegram/media").back())["min_duration_seconds"], "1200");
  // Ends the first run and lets its queued work finish before the log is cleared, so that its
  // requests do not count towards the zero expected below.
  listening_.clear();
  container_.reset();
  corvanta::test::drainMainLoop();
  server_.clearRequests();

  // After a restart, offline.
  connectivity_->report({network::LinkTransport::none});
  // The new store starts with nothing in memory, so the three items have to come from the file the
  // first run left. The lost link is reported before the start, so the new container is offline
  // from its first moment.
  snapshots_ = std::make_shared<HomeSnapshotStore>();
  startShelves();
  const auto& value = shelf(longPlaysProvider({kUser, MediaKind::audio}));
  ASSERT_TRUE(value.hasValue());
  EXPECT_EQ(value.requireValue().size(), 3u);
  corvanta::test::drainMainLoop();
  // The drain gives a late fetch the chance to show up. The zero covers the library as well, since
  // it loads from the same path.
  EXPECT_EQ(mediaRequests(), 0u);
}

TEST_F(HomeShelvesTest, ARediscoverMixSearchesFavouritesAndThePlayedChatsAndKeepsItsOrderAllDay) {
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, shelfPage(8)));
  startShelves();
  using Summary = telegram_sources::TelegramChatSummary;
  std::vector<Summary> summaries{Summary({.id = 1, .playCount = 0}), Summary({.id = 2, .playCount = 5}),
                                 Summary({.id = 3, .playCount = 9}), Summary({.id = 4, .playCount = 1}),
                                 Summary({.id = 6, .playCount = 2})};
  // Most plays first: 9, 5 and 2 give chats 3, 2 and 6. Chat 1 without plays and chat 4 with a
  // single one are left out.
  EXPECT_EQ(mostPlayedChatIds(summaries), (std::vector<std::int64_t>{3, 2, 6}));

  // rediscoverMedia is called directly with the library controller, not through a shelf provider.
  // Clearing the log first leaves just the searches of this mix to count.
  auto& library = controller();
  server_.clearRequests();
  auto mix = library::test::runTask(rediscoverMedia(summaries, MediaKind::audio, &library, 12));
  ASSERT_TRUE(mix.ok());
  auto requests = requestsTo("GET", "/telegram/media");
  ASSERT_EQ(requests.size(), 2u);
  // Keyed by sort, so the checks do not depend on which of the two searches arrived first.
  std::map<std::string, std::map<std::string, std::string>> bySort;
  for (const auto& r : requests) {
    auto sent = library::test::queryOf(r);
    bySort[sent["sort"]] = sent;
  }
  EXPECT_EQ(bySort["forgotten"]["favorites_only"], "true");
  EXPECT_EQ(bySort["unplayed"]["chat_ids"], "3,2,6");
  EXPECT_EQ(mix.value->size(), 8u);  // both answered the same media: no repeats

  // With no played chat to search in, one request goes out instead of two.
  server_.clearRequests();
  auto alone = library::test::runTask(rediscoverMedia({Summary({.id = 1})}, MediaKind::audio, &library, 12));
  ASSERT_TRUE(alone.ok());
  EXPECT_EQ(mediaRequests(), 1u);

  // One order all day, another the next.
  MediaList items;
  for (int i = 0; i < 10; ++i) items.push_back(library::test::item("x" + std::to_string(i)));
  const auto morning = time::DateTime::local(time::DateTime::utcFromFields(2026, 5, 1, 1).instant());
  const auto evening = time::DateTime::local(time::DateTime::utcFromFields(2026, 5, 1, 20).instant());
  // More than 24 hours after the other two times, so it falls on another local date in any time
  // zone.
  const auto nextDay = time::DateTime::local(time::DateTime::utcFromFields(2026, 5, 3, 12).instant());
  EXPECT_EQ(shelfIds(mergeForToday({items}, morning)), shelfIds(mergeForToday({items}, evening)));
  EXPECT_NE(shelfIds(mergeForToday({items}, morning)), shelfIds(mergeForToday({items}, nextDay)));
  // The same ten items given as two lists come out once each.
  EXPECT_EQ(mergeForToday({items, items}, morning).size(), 10u);
}

TEST(HomeShelfLists, TheTimeCapsuleKeepsWhatWasLastPlayedOverThirtyDaysAgo) {
  const auto day = time::DateTime::utcFromFields(2026, 5, 31);
  auto daysBefore = [&](int days) { return time::DateTime::utc(day.instant() - std::chrono::hours(24 * days)); };
  auto capsuleItem = [](const std::string& id, std::optional<time::DateTime> played,
                        std::optional<time::DateTime> published) {
    return library::test::item(id, {.publishedAt = published, .lastPlayedAt = played});
  };
  MediaList forgotten{capsuleItem("29", daysBefore(29), std::nullopt), capsuleItem("31", daysBefore(31), std::nullopt),
                      capsuleItem("never", std::nullopt, daysBefore(40)),
                      capsuleItem("fresh", std::nullopt, daysBefore(2))};
  MediaList random{capsuleItem("31", daysBefore(31), std::nullopt), capsuleItem("r", std::nullopt, std::nullopt)};
  // The cutoff is 1 May, 30 days before 31 May. An item is judged by its last play or, if it was
  // never played, by its publication date.
  const auto cutoff = daysBefore(30);
  // Item 29 was played after the cutoff and fresh was published after it, so both go. Item 31 is
  // in both lists but comes out once, never counts by its publication 40 days ago, and r has no
  // date at all and stays. Forgotten items come before random ones.
  EXPECT_EQ(shelfIds(savedTimeCapsuleItems(forgotten, random, cutoff)),
            (std::vector<std::string>{"31", "never", "r"}));
}

TEST(HomeShelfLists, NewMediaIsWhatWasPublishedAfterTheMark) {
  const auto mark = time::DateTime::utcFromFields(2026, 5, 1, 12);
  MediaList items{library::test::item("at", {.publishedAt = mark}),
                  library::test::item("after", {.publishedAt = time::DateTime::utc(mark.instant() + std::chrono::microseconds(1))}),
                  library::test::item("undated")};
  // The mark itself is excluded: the item published exactly then is not new, the one a microsecond
  // later is. An item without a date is never new.
  EXPECT_EQ(shelfIds(mediaPublishedAfter(items, mark)), std::vector<std::string>{"after"});
}

TEST(HomeShelfLists, QueryKeys) {
  const auto now = time::DateTime::utcFromFields(2026, 5, 1, 23, 30);
  telegram_sources::ShelfQuery search({.query = "rain", .kind = "audio", .chatIds = {1, 2}, .favoritesOnly = true});
  // Snapshots are looked up by these keys, so the expected text is written out in full: a changed
  // format would no longer find what is already stored. The rediscover key holds the date without
  // the hour, chat ids keep their given order, a length of 0 is still written, and the saved
  // search names its sort even though none was set.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {ShelfQueryKeys::favorites(MediaKind::audio), "favorites:audio"},
      {ShelfQueryKeys::mostPlayed(MediaKind::video), "most_played:video"},
      {ShelfQueryKeys::rediscover(MediaKind::audio, now), "rediscover:audio:2026-05-01"},
      {ShelfQueryKeys::longPlays(MediaKind::audio), "long_plays:audio:1200"},
      {ShelfQueryKeys::category("groups", MediaKind::video, 90), "category:groups:video:90"},
      {ShelfQueryKeys::folder("g1", MediaKind::audio, {3, 4}, 0), "folder:g1:audio:3,4:0"},
      {ShelfQueryKeys::savedSearch("g2", search),
       "search:g2:{query: rain, kind: audio, chat_ids: [1, 2], favorites_only: true, sort: recent}"},
      {ShelfQueryKeys::saved(777, MediaKind::audio), "saved:777:audio"},
      {ShelfQueryKeys::timeCapsule(777, time::DateTime::utcFromFields(2026, 5, 1)),
       "saved_capsule:777:2026-05-01T00:00:00.000Z"},
      {ShelfQueryKeys::channels(MediaKind::audio, 30), "channels:audio:50:30"},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(key, expected);
}

}  // namespace
}  // namespace corvanta::home
