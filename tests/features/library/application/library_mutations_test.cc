/*
 * Exercises the library controller's changes: favourites, hidden and edited media, shelves,
 * folders, followed channels and work requests. A test loads a small library through startWith,
 * scripts the endpoint that the change calls and runs the controller's task to its end. It then
 * compares what the service received with what the controller publishes. The version counters,
 * dataVersion and favoritesVersion, show how often a change was announced. Because startWith
 * clears the request log once loading is over, counts and bodies belong to the change alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/features/library/application/library_test_support.h"

namespace corvanta::library::test {
namespace {

using namespace std::chrono_literals;
using S = LibraryConnectionState;

// The chat ids count up from 100, so 20 chats gives 100 to 119: chat 100 is a member of such a
// folder and 999 is not.
std::string groupJson(const std::string& id, const std::string& source, std::size_t chats) {
  std::string ids;
  for (std::size_t i = 0; i < chats; ++i) ids += (i ? "," : "") + std::to_string(100 + i);
  return R"({"id":")" + id + R"(","name":"G","chat_ids":[)" + ids + R"(],"source":")" + source + R"(","syncs":true})";
}

class MutationsTest : public LibraryTest {
 protected:
  // The answers must be scripted before start(), which builds a new controller that loads from
  // them. The explicit refresh is awaited so that loading is over before the log is cleared. A
  // second call in one test begins again with a new controller.
  void startWith(const std::vector<std::string>& media, const std::vector<std::string>& groups = {}) {
    server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson(media)));
    server_.on("GET", api("/telegram/source-groups"), ScriptedResponse::json(200, itemsJson(groups)));
    start();
    ASSERT_TRUE(runUntil([&] { return hasState(); }));
    ASSERT_TRUE(runTask(controller().refresh(false)).ok());
    server_.clearRequests();
  }
  // Reads the state published at the moment of the call, so call it again after a change instead
  // of keeping the reference. An empty library makes at(0) throw.
  const MediaItem& first() { return published()->items().at(0); }
  // Parses the earliest matching request since the log was cleared. When a test sends to the same
  // path twice, this still returns the first body; with no such request at(0) throws.
  nlohmann::json bodyOf(const std::string& method, const std::string& path) {
    return nlohmann::json::parse(requestsTo(method, path).at(0).body);
  }
};

TEST_F(MutationsTest, AFavouriteShowsAtOnceAndASecondToggleWaitsForTheFirst) {
  startWith({mediaJson("m1")});
  server_.on("PUT", api("/telegram/media/m1/favorite"), ScriptedResponse::json(204, ""));
  const auto favouritesBefore = published()->favoritesVersion();
  // The toggle is spawned instead of run to its end, so the test can look at the state while the
  // request is still unanswered.
  async::TaskScope scope;
  std::optional<async::Outcome<void>> done;
  async::spawn(scope, controller().toggleFavorite(first()), [&](auto outcome) { done = std::move(outcome); });
  // Before any answer.
  EXPECT_TRUE(first().isFavorite());
  // While the PUT is under way the id is listed as updating. The new flag and a favoritesVersion
  // one higher are already published.
  EXPECT_TRUE(published()->updatingFavoriteIds().count("m1"));
  EXPECT_EQ(published()->favoritesVersion(), favouritesBefore + 1);
  // A second toggle of the same item during the first one succeeds but sends nothing: the PUT
  // count below stays at 1, and the item ends as a favourite instead of being switched back.
  auto second = runTask(controller().toggleFavorite(first()));
  EXPECT_TRUE(second.ok());
  ASSERT_TRUE(runUntil([&] { return done.has_value(); }));
  ASSERT_TRUE(done->ok());
  EXPECT_EQ(count("PUT", "/telegram/media/m1/favorite"), 1u);
  // The body carries the wanted value, the opposite of what the item had: m1 started without the
  // flag, so true is sent.
  EXPECT_EQ(bodyOf("PUT", "/telegram/media/m1/favorite")["is_favorite"], true);
  EXPECT_TRUE(first().isFavorite());
  EXPECT_TRUE(published()->updatingFavoriteIds().empty());
}

TEST_F(MutationsTest, ARefusedFavouriteIsRolledBackAndTheFailureRaised) {
  // The item starts as a favourite, so the toggle asks for false, and after the refusal the flag
  // has to be true again.
  startWith({mediaJson("m1", 5, R"("is_favorite":true)")});
  server_.on("PUT", api("/telegram/media/m1/favorite"), ScriptedResponse::json(422, R"({"detail":"no"})"));
  const auto favouritesBefore = published()->favoritesVersion();
  auto outcome = runTask(controller().toggleFavorite(first()));
  EXPECT_TRUE(failedWith<telegram_sources::TelegramSourcesException>(outcome));
  EXPECT_EQ(bodyOf("PUT", "/telegram/media/m1/favorite")["is_favorite"], false);
  EXPECT_TRUE(first().isFavorite());
  EXPECT_TRUE(published()->updatingFavoriteIds().empty());
  // The version went up by one when the change was first shown. The rollback neither takes that
  // back nor adds a second step, so one refused toggle ends at the old value plus 1.
  EXPECT_EQ(published()->favoritesVersion(), favouritesBefore + 1);
}

TEST_F(MutationsTest, ALoadThatStartedBeforeAToggleIsDropped) {
  startWith({mediaJson("m1")});
  // Replaces the media answer after loading. The item "late" could reach the published list only
  // through the refresh started below, so its absence shows that this load was dropped.
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("m1"), mediaJson("late")})));
  server_.on("PUT", api("/telegram/media/m1/favorite"), ScriptedResponse::json(204, ""));
  async::TaskScope scope;
  bool refreshed = false;
  // The refresh has to start before the toggle, since the order is what the test is about. Its end
  // is awaited further down, because checking earlier would pass while the load was merely
  // unfinished.
  async::spawn(scope, controller().refresh(false), [&](auto) { refreshed = true; });
  ASSERT_TRUE(runTask(controller().toggleFavorite(first())).ok());
  ASSERT_TRUE(runUntil([&] { return refreshed; }));
  EXPECT_EQ(ids(published()->items()), std::vector<std::string>{"m1"});
  EXPECT_TRUE(first().isFavorite());
}

TEST_F(MutationsTest, ConfirmedChangesAreSentThenShown) {
  startWith({mediaJson("m1")});
  server_.on("PUT", api("/telegram/media/m1/hidden"), ScriptedResponse::json(204, ""));
  server_.on("PUT", api("/telegram/media/m1/details"), ScriptedResponse::json(204, ""));
  server_.on("PUT", api("/telegram/chats/5/home-visibility"), ScriptedResponse::json(204, ""));
  auto version = published()->dataVersion();

  ASSERT_TRUE(runTask(controller().setMediaHidden(first(), true)).ok());
  EXPECT_EQ(bodyOf("PUT", "/telegram/media/m1/hidden")["hidden"], true);
  // The pre-increment keeps a running expectation: each confirmed change must raise dataVersion by
  // exactly one, counted from the step before.
  EXPECT_EQ(published()->dataVersion(), ++version);
  EXPECT_FALSE(first().hidden());  // screens query again

  // The artist comes before the title in this call. No artist is given, and is_null() holds both
  // for a null in the body and for a missing key, which operator[] adds as null.
  auto saved = runTask(controller().setMediaDetails(first(), std::nullopt, "New"));
  ASSERT_TRUE(saved.ok()) << telegram_sources::test::errorText(saved);
  auto details = bodyOf("PUT", "/telegram/media/m1/details");
  EXPECT_EQ(details["title"], "New");
  EXPECT_TRUE(details["artist"].is_null());
  EXPECT_EQ(published()->dataVersion(), ++version);

  // Hiding a chat is checked on its summary, so the state needs one for chat 5 first. The refresh
  // loads it.
  server_.on("GET", api("/telegram/sources/summary"),
             ScriptedResponse::json(200, R"({"items":[{"id":5,"title":"A","media_count":1}]})"));
  ASSERT_TRUE(runTask(controller().refresh(false)).ok());
  // Read again because the refresh in between may have moved the version.
  version = published()->dataVersion();
  ASSERT_TRUE(runTask(controller().setChatHiddenFromHome(5, true)).ok());
  // Unlike a hidden media item, whose published flag stayed as it was, the chat's flag changes in
  // the published summary as soon as the service has accepted it.
  EXPECT_TRUE(published()->chatSummaries().at(0).hiddenFromHome());
  EXPECT_EQ(published()->dataVersion(), version + 1);

  // A refused change leaves the state as it was.
  server_.on("PUT", api("/telegram/media/m1/hidden"), ScriptedResponse::json(404, R"({"detail":"gone"})"));
  version = published()->dataVersion();
  EXPECT_FALSE(runTask(controller().setMediaHidden(first(), false)).ok());
  EXPECT_EQ(published()->dataVersion(), version);
}

TEST_F(MutationsTest, CustomShelvesAreLimitedToTwentyBeforeAnyRequest) {
  std::vector<std::string> groups;
  // Twenty custom shelves fill the limit. The imported one is there to show, in the second half,
  // that it does not count.
  for (int i = 0; i < 20; ++i) groups.push_back(groupJson("g" + std::to_string(i), "custom", 1));
  groups.push_back(groupJson("imported", "telegram_imported", 1));
  startWith({}, groups);
  auto refused = runTask(controller().createSourceGroup({5}, "More"));
  EXPECT_TRUE(failedWith<ShelfLimitException>(refused));
  // The log was empty after startWith and still is, so the limit was applied to the loaded groups
  // without asking the service.
  EXPECT_TRUE(server_.requests().empty());

  // Removing one custom shelf leaves 19 custom and 1 imported. That is still 20 groups in all, yet
  // creation now goes through, so only custom ones are counted.
  groups.erase(groups.begin());
  startWith({}, groups);
  server_.on("POST", api("/telegram/source-groups"), ScriptedResponse::json(201, groupJson("new", "custom", 1)));
  auto created = runTask(controller().createSourceGroup({5}, "More", telegram_sources::ShelfContent::chats,
                                                        std::nullopt, false));
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created.value->id(), "new");
  EXPECT_EQ(bodyOf("POST", "/telegram/source-groups")["name"], "More");
}

TEST_F(MutationsTest, AFolderHoldsAtMostTwentyChats) {
  startWith({}, {groupJson("full", "custom", 20)});
  // Scripted to succeed although it must not be reached: the refusal of chat 999 can then only
  // come from the controller.
  server_.on("PUT", api("/telegram/source-groups/full/chats/999"), ScriptedResponse::json(204, ""));
  server_.on("PUT", api("/telegram/source-groups/full/chats/100"), ScriptedResponse::json(204, ""));
  EXPECT_TRUE(failedWith<FolderChatLimitException>(runTask(controller().setSourceGroupChatIncluded(999, "full", true))));
  EXPECT_TRUE(server_.requests().empty());
  // Chat 100 is already in the full folder, so including it again adds nothing and is let through
  // to the service.
  ASSERT_TRUE(runTask(controller().setSourceGroupChatIncluded(100, "full", true)).ok());
  ASSERT_TRUE(runTask(controller().setSourceGroupChatIncluded(100, "full", false)).ok());
  // Two PUTs went to this path, first included and then excluded. bodyOf returns the first, hence
  // true.
  EXPECT_EQ(bodyOf("PUT", "/telegram/source-groups/full/chats/100")["included"], true);
  // The 20 chats less the excluded chat 100.
  EXPECT_EQ(published()->sourceGroups().at(0).chatIds().size(), 19u);
}

TEST_F(MutationsTest, TurningAFolderScanOffRefreshesWithoutAScan) {
  startWith({}, {groupJson("g1", "custom", 1)});
  server_.on("PUT", api("/telegram/source-groups/g1/sync"), ScriptedResponse::json(204, ""));
  const auto version = published()->dataVersion();
  ASSERT_TRUE(runTask(controller().setSourceGroupSync(false, "g1")).ok());
  EXPECT_FALSE(published()->sourceGroups().at(0).syncs());
  EXPECT_EQ(published()->dataVersion(), version + 1);
  // Waits for the media request of the refresh, which need not have been sent when the task ends.
  // The scan count is checked only after it, so that a scan had its chance to appear.
  ASSERT_TRUE(runUntil([&] { return count("GET", "/telegram/media") == 1; }));
  EXPECT_EQ(count("POST", "/telegram/sources/sync"), 0u);
}

TEST_F(MutationsTest, FollowedChannelsAreSavedAndTheirScanPolledOnlyWhenThereAreSome) {
  startWith({});
  server_.on("PUT", api("/telegram/sources/channels"), ScriptedResponse::json(204, ""));
  // An empty selection is still saved and followed by one refresh, but it asks for no scan and
  // leaves no poll timer on the clock.
  ASSERT_TRUE(runTask(controller().setChannelSelection({})).ok());
  EXPECT_EQ(count("GET", "/telegram/media"), 1u);
  EXPECT_EQ(count("POST", "/telegram/sources/sync"), 0u);
  EXPECT_FALSE(clock_.nextDue());
  ASSERT_TRUE(runTask(controller().setChannelSelection({7, 8})).ok());
  // This is the body of the first of the two PUTs, the empty selection, and it shows that an empty
  // list is sent as [] and not left out.
  EXPECT_EQ(bodyOf("PUT", "/telegram/sources/channels")["chat_ids"], nlohmann::json::array());
  // With channels selected, the next timer is the first poll delay of 2 s.
  EXPECT_EQ(clock_.nextDue(), 2s);
}

TEST_F(MutationsTest, WorkRequestsChangeNothingLocally) {
  startWith({mediaJson("m1")});
  server_.on("POST", api("/telegram/chats/5/index-older"), ScriptedResponse::json(202, "{}"));
  server_.on("POST", api("/telegram/recent-plays"), ScriptedResponse::json(201, "{}"));
  server_.on("POST", api("/telegram/media/prepare"), ScriptedResponse::json(202, "{}"));
  server_.on("POST", api("/telegram/folders/sync"), ScriptedResponse::json(200, "{}"));
  ASSERT_TRUE(runTask(controller().indexOlderChatMedia(5, true)).ok());
  EXPECT_EQ(requestsTo("POST", "/telegram/chats/5/index-older").at(0).query, "whole_chat=true");
  ASSERT_TRUE(runTask(controller().recordPlay("m1")).ok());
  EXPECT_EQ(bodyOf("POST", "/telegram/recent-plays")["media_id"], "m1");
  ASSERT_TRUE(runTask(controller().prepareFolderMedia({5})).ok());
  auto prepare = bodyOf("POST", "/telegram/media/prepare");
  // Only the chat list was passed, so these two values are the defaults that the controller or its
  // repository fills in.
  EXPECT_EQ(prepare["max_media"], 100);
  EXPECT_EQ(prepare["window_start_hours"], 0);
  ASSERT_TRUE(runTask(controller().syncTelegramFolders()).ok());
  EXPECT_EQ(count("POST", "/telegram/sources/sync"), 1u);  // then a refresh with a scan

  ASSERT_TRUE(runTask(controller().setDiscoveryChatIds({5, 6})).ok());
  // The discovery chats go to the saver port as one call holding the whole list, hence the nested
  // vector with a single entry.
  EXPECT_EQ(discovery_->saved, (std::vector<std::vector<std::int64_t>>{{5, 6}}));
  controller().setShowArchived(true);
  EXPECT_TRUE(published()->showArchived());
}

}  // namespace
}  // namespace corvanta::library::test
