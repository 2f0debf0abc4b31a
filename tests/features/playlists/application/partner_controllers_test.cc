/*
 * Runs the partner invite, listening and event feed controllers inside a provider container
 * against a scripted HTTP server, and checks the state they publish next to the requests they
 * send. A test scripts its responses, calls start(), then uses a watch helper that subscribes,
 * waits for the first load and hands back the controller. The request log, the telemetry queue,
 * the resolver's hold switch and the subscriptions are shared through the fixture, so a test
 * clears the log before a step whose requests it counts. A response must be scripted before the
 * load that needs it, and scripting the same path again replaces the earlier answer.
 */
#include <gtest/gtest.h>

#include "app/startup/core_wiring.h"
#include "core/refresh/stale_refresh.h"
#include "features/playlists/application/partner_invites_controller.h"
#include "features/playlists/application/partner_listening_controller.h"
#include "features/playlists/application/playlist_events_controller.h"
#include "features/playlists/domain/playlist_exception.h"
#include "tests/features/playlists/application/playlists_test_support.h"

namespace corvanta::playlists::test {
namespace {

using corvanta::test::runTask;
using corvanta::test::ScriptedResponse;

// The tests reuse id i1 in their accept and decline paths, and owner id 42 in the block call, so
// keep these values in step with them.
constexpr const char* kOneInvite =
    R"({"items":[{"id":"i1","playlist_id":"p9","name":"Road","owner_display_name":"Sara","owner_telegram_id":42}]})";

// A page of `count` events whose seq runs down from `newest`.
std::string eventsWire(std::int64_t newest, int count, std::int64_t total, std::int64_t unseen = 0) {
  // With newest 120 and count 50 the seqs run from 120 down to 71, so 71 is the oldest one held.
  // total is independent of count, which lets a page claim more events than it carries. With count
  // 0 the items array is empty, but latest_seq is still written as newest.
  std::string items;
  for (int i = 0; i < count; ++i) {
    const std::int64_t seq = newest - i;
    if (!items.empty()) items += ",";
    items += R"({"id":"ev)" + std::to_string(seq) + R"(","seq":)" + std::to_string(seq) + R"(,"type":"item_added"})";
  }
  return R"({"items":[)" + items + R"(],"total":)" + std::to_string(total) + R"(,"unseen_count":)" +
         std::to_string(unseen) + R"(,"latest_seq":)" + std::to_string(newest) + "}";
}

// The watch helpers append to the fixture's subscriptions and remove nothing, so a provider stays
// listened to until a test clears that list or the fixture ends.
class PartnerControllersTest : public PlaylistsFixture {
 protected:
  // Subscribes before waiting, because the subscription is what keeps the provider in the
  // container. The wait ends on data and on an error alike, as it looks at isLoading alone, so a
  // test that needs the list must check for a value.
  PartnerInvitesController& watchInvites() {
    subscriptions_.push_back(container_->listen(partnerInvitesControllerProvider, [](const auto&) {}));
    EXPECT_TRUE(corvanta::test::runUntil([this] { return !container_->read(partnerInvitesControllerProvider).isLoading(); }));
    return container_->controller(partnerInvitesControllerProvider);
  }
  const state::AsyncValue<std::vector<PartnerInvite>>& invites() {
    return container_->read(partnerInvitesControllerProvider);
  }

  // Each id names its own member of the provider family, with its own state and controller, so the
  // same id has to be used for watching, reading and invalidating.
  PartnerListeningController& watchListening(const std::string& id) {
    subscriptions_.push_back(container_->listen(partnerListeningControllerProvider(id), [this](const auto&) { ++listeningPublications_; }));
    EXPECT_TRUE(corvanta::test::runUntil([&] { return !listening(id).isLoading(); }));
    return container_->controller(partnerListeningControllerProvider(id));
  }
  const state::AsyncValue<PartnerListening>& listening(const std::string& id) {
    return container_->read(partnerListeningControllerProvider(id));
  }

  // A failed first page also ends the wait. The replaced-list test relies on this to get hold of a
  // feed whose load answered 500.
  PlaylistEventsController& watchEvents(const std::string& id) {
    subscriptions_.push_back(container_->listen(playlistEventsControllerProvider(id), [](const auto&) {}));
    EXPECT_TRUE(corvanta::test::runUntil([&] { return !container_->read(playlistEventsControllerProvider(id)).isLoading(); }));
    return container_->controller(playlistEventsControllerProvider(id));
  }
  // Gives an empty vector both for a page without events and for a state without a value, so check
  // the state itself where that difference matters.
  std::vector<std::int64_t> heldSeqs(const std::string& id) {
    std::vector<std::int64_t> seqs;
    if (const auto* page = container_->read(playlistEventsControllerProvider(id)).valueOrNull()) {
      for (const auto& event : page->events) seqs.push_back(event.seq);
    }
    return seqs;
  }

  int listeningPublications_ = 0;
};

TEST_F(PartnerControllersTest, AcceptReportsThenReloadsThePlaylistsBeforeTheInvites) {
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, pageOf({playlistWire("p1")})));
  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(200, kOneInvite));
  server_.on("POST", api("/partner-invites/i1/accept"), ScriptedResponse::json(200, "{}"));
  start();
  watchPlaylists();
  auto& controller = watchInvites();
  ASSERT_EQ(invites().valueOrNull()->size(), 1u);

  // Set by the playlists handler at the moment the reload arrives. A check made after accept had
  // finished could not tell whether the report was queued before or after the reload.
  std::size_t queuedWhenListed = 0;
  // Installed after the first load, so it sees just the reload. It adds p9, the playlist named in
  // the accepted invite, and shownIds() must then list it.
  server_.onHandler("GET", api("/playlists"), [&](const auto&) {
    queuedWhenListed = telemetry_->queuedCount();
    return ScriptedResponse::json(200, pageOf({playlistWire("p1"), playlistWire("p9")}));
  });
  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(200, R"({"items":[]})"));
  // Drops the requests of the initial loads, so that sent() holds exactly what accept causes, in
  // order.
  server_.clearRequests();
  ASSERT_TRUE(runTask(controller.accept("i1")).ok());
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /partner-invites/i1/accept", "GET /playlists", "GET /partner-invites"}));
  EXPECT_EQ(queuedWhenListed, 1u) << "playlist_invite_accepted is reported before the reloads";
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"p1", "p9"}));
  EXPECT_TRUE(invites().valueOrNull()->empty());
}

TEST_F(PartnerControllersTest, FailedAnswersReportNothingAndReloadNothing) {
  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(200, kOneInvite));
  server_.on("POST", api("/partner-invites/i1/accept"), ScriptedResponse::json(404, R"({"detail":"gone"})"));
  server_.on("POST", api("/partner-invites/i1/decline"), ScriptedResponse::json(500, "{}"));
  start();
  auto& controller = watchInvites();
  server_.clearRequests();

  auto accepted = runTask(controller.accept("i1"));
  ASSERT_TRUE(accepted.error);
  // runTask hands the exception back in the outcome, so it is rethrown to check its type: a 404 on
  // accept has to become a PlaylistException with inviteNotFound. An exception of another type
  // would pass this catch and fail the test.
  try {
    std::rethrow_exception(accepted.error);
  } catch (const PlaylistException& e) {
    EXPECT_EQ(e.failure(), PlaylistFailure::inviteNotFound);
  }
  EXPECT_FALSE(runTask(controller.decline("i1")).ok());
  // Two POSTs and no GET: neither failed answer is followed by a reload, and the queue below stays
  // at 0.
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /partner-invites/i1/accept", "POST /partner-invites/i1/decline"}));
  EXPECT_EQ(telemetry_->queuedCount(), 0u);
  EXPECT_EQ(invites().valueOrNull()->size(), 1u) << "the list keeps its state";

  // An invite without its owner's id has no one to block: refused without a request.
  server_.clearRequests();
  EXPECT_FALSE(runTask(controller.block(0, true)).ok());
  EXPECT_TRUE(server_.requests().empty());
}

// Decline and block are each followed by one reload of the invites, while create sends its POST
// and reloads nothing. The order of the expected list matters, since each call is run to its end
// before the next one starts.
TEST_F(PartnerControllersTest, DeclineAndBlockReloadTheListAndCreateOnlyReports) {
  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(200, kOneInvite));
  server_.on("POST", api("/partner-invites/i1/decline"), ScriptedResponse::json(204, ""));
  server_.on("POST", api("/account/blocks"), ScriptedResponse::json(201, "{}"));
  // The id contains a space, and the expected list below shows it arriving in the server's
  // recorded path unchanged.
  server_.on("POST", api("/playlists/p 1/invites"), ScriptedResponse::json(201, "{}"));
  start();
  auto& controller = watchInvites();
  server_.clearRequests();
  ASSERT_TRUE(runTask(controller.decline("i1")).ok());
  ASSERT_TRUE(runTask(controller.block(42, false)).ok());
  ASSERT_TRUE(runTask(controller.create("p 1")).ok());
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /partner-invites/i1/decline", "GET /partner-invites",
                                              "POST /account/blocks", "GET /partner-invites", "POST /playlists/p 1/invites"}));
  // Request 0 is the decline, 1 its reload and 2 the block. The second argument of block, here
  // false, travels as the report flag.
  EXPECT_EQ(server_.requests()[2].body, R"({"blocked_telegram_id":42,"report":false})");
  // The single queued report comes from create; decline and block add none.
  EXPECT_EQ(telemetry_->queuedCount(), 1u) << "playlist_invite_shared";

  // A failed reload replaces the list with the error, with no loading state in between.
  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(500, "{}"));
  // refresh() ends normally although its GET answers 500. The failure goes into the published
  // state, so callers have to look there and not at the outcome.
  ASSERT_TRUE(runTask(controller.refresh()).ok());
  EXPECT_TRUE(invites().hasError());
}

TEST_F(PartnerControllersTest, AnAcceptanceOutlivesTheShelfThatStartedIt) {
  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(200, kOneInvite));
  server_.on("POST", api("/partner-invites/i1/accept"), ScriptedResponse::json(200, "{}"));
  start();
  auto& controller = watchInvites();
  // With the resolver held, the accept is started but its POST stays back, so the caller and the
  // provider can both be removed before the request goes out.
  resolver_->hold = true;
  async::TaskScope caller;
  async::spawn(caller, controller.accept("i1"), [](async::Outcome<void>) {});
  // The shelf goes: its wait and the controller go with it.
  caller.cancelAll();
  // Clearing the subscriptions takes away the last listener, and the drain lets the container
  // carry out the removal. The controller reference taken above must not be used from here on.
  subscriptions_.clear();
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(container_->contains(partnerInvitesControllerProvider));
  resolver_->hold = false;
  resolver_->release();
  // Both waits need work that no longer has a caller: the POST has to arrive once, and its report
  // has to be queued after it.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("POST", api("/partner-invites/i1/accept")) == 1; }));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return telemetry_->queuedCount() == 1; }));
}

TEST_F(PartnerControllersTest, TheRefreshOfStaleDataReloadsTheInvitesAfterThePlaylistList) {
  // A second container built from the app's own wiring, because the order of the refresh targets
  // is defined there.
  state::ProviderContainer wired(app::coreWiring());
  const auto targets = wired.read(refresh::staleRefreshTargetsProvider).everyScope;
  ASSERT_GE(targets.size(), 2u);
  // target() gives null unless the stored callable has exactly this function pointer type, so
  // wrapping one of these targets in a lambda would stop the test at the assert below. The
  // pointers refer into targets, which must stay alive while they are compared.
  auto* last = targets.back().target<void (*)(state::ProviderContainer&)>();
  auto* before = targets[targets.size() - 2].target<void (*)(state::ProviderContainer&)>();
  ASSERT_TRUE(last && before);
  EXPECT_EQ(*last, &invalidatePartnerInvites);
  EXPECT_EQ(*before, &invalidatePlaylists);

  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(200, kOneInvite));
  start();
  watchInvites();
  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(200, R"({"items":[]})"));
  // Invalidating is enough to cause a new load here, because watchInvites() still holds a
  // subscription.
  invalidatePartnerInvites(*container_);
  // The value is tested for null first, since the state may have none while the reload runs.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return invites().valueOrNull() && invites().valueOrNull()->empty(); }));
}

TEST_F(PartnerControllersTest, ListeningSendsOneChangeAtATimeAndAReplacedMemberPublishesNothing) {
  server_.on("GET", api("/playlists/p 1/listening"), ScriptedResponse::json(200, R"({"mine":false,"partner":true})"));
  server_.on("PUT", api("/playlists/p 1/listening"),
             ScriptedResponse::json(200, R"({"mine":true,"partner":true,"visible":true,"yesterday_plays":4})"));
  start();
  auto& controller = watchListening("p 1");
  // The answer says partner true but has no visible key, and the second field is still expected to
  // be false: partner alone does not set it. The missing yesterday_plays becomes an empty
  // optional, not 0.
  EXPECT_EQ(*listening("p 1").valueOrNull(), (PartnerListening{false, false, {}}));

  // The second call arrives while the first is running and is dropped, not queued. One PUT goes
  // out with enabled true, and the final state is taken from its answer.
  controller.setConsent(true);
  controller.setConsent(false);
  EXPECT_TRUE(listening("p 1").isLoading());
  EXPECT_FALSE(listening("p 1").hasValue()) << "the old state is not kept while the change runs";
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !listening("p 1").isLoading(); }));
  EXPECT_EQ(server_.count("PUT", api("/playlists/p 1/listening")), 1u);
  EXPECT_EQ(server_.requests().back().body, R"({"enabled":true})");
  EXPECT_EQ(*listening("p 1").valueOrNull(), (PartnerListening{true, true, 4}));

  // Refresh replaces the member while a change waits: the old member's answer is never shown.
  resolver_->hold = true;
  container_->controller(partnerListeningControllerProvider("p 1")).setConsent(false);
  // The new member loads by GET, which answers mine false, while the waiting PUT would answer mine
  // true with 4 plays. The two results differ, so the final check can tell which member published.
  container_->invalidate(partnerListeningControllerProvider("p 1"));
  resolver_->hold = false;
  resolver_->release();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !listening("p 1").isLoading(); }));
  // Runs the callbacks still queued, so that a late publication by the old member would show up in
  // the check below.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(*listening("p 1").valueOrNull(), (PartnerListening{false, false, {}}));
}

// p2 has no unseen events and must leave the playlist list alone; p1 has 3 and must cause one
// reload, taking the count of GET /playlists from 1 to 2.
TEST_F(PartnerControllersTest, AFeedWithUnseenEventsReloadsThePlaylistListOnce) {
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, pageOf({playlistWire("p1")})));
  server_.on("GET", api("/playlists/p1/events"), ScriptedResponse::json(200, eventsWire(12, 12, 12, 3)));
  server_.on("GET", api("/playlists/p2/events"), ScriptedResponse::json(200, eventsWire(5, 5, 5, 0)));
  start();
  watchPlaylists();
  watchEvents("p2");
  // Gives a reload started by mistake the chance to be sent before the count is read. The drain
  // after the second feed does the same for a third request.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(server_.count("GET", api("/playlists")), 1u);
  watchEvents("p1");
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("GET", api("/playlists")) == 2; }));
  corvanta::test::drainMainLoop();
  EXPECT_EQ(server_.count("GET", api("/playlists")), 2u);
  const auto& first = server_.requests();
  // Finds the first request for p1's events. The first page asks for 50 events and marks them as
  // seen in the same request.
  auto firstPage = std::find_if(first.begin(), first.end(), [](const auto& r) { return r.path.ends_with("/p1/events"); });
  EXPECT_EQ(firstPage->query, "limit=50&mark_seen=true");
}

TEST_F(PartnerControllersTest, LoadMoreOnlyWhenThereIsMoreToLoad) {
  struct Case {
    const char* name;
    std::string firstPage;
    bool asks;
  };
  // In the first case 12 of 12 events are held. In the second the total of 30 promises more, but
  // there is no oldest seq to ask from. In the third 50 of 120 are held, the oldest being 120 - 49
  // = 71, so the request carries before_seq=71.
  const std::vector<Case> cases{
      {"every event held", eventsWire(12, 12, 12), false},
      {"no event", eventsWire(0, 0, 30), false},
      {"more on the service", eventsWire(120, 50, 120), true},
  };
  start();
  for (const auto& c : cases) {
    // A separate id for each case gives it a fresh feed, so no page or end mark carries over from
    // the case before.
    const std::string id = std::string("p-") + c.name;
    server_.on("GET", api("/playlists/" + id + "/events"), ScriptedResponse::json(200, c.firstPage));
    auto& feed = watchEvents(id);
    server_.clearRequests();
    ASSERT_TRUE(runTask(feed.loadMore()).ok()) << c.name;
    EXPECT_EQ(server_.requests().size(), c.asks ? 1u : 0u) << c.name;
    if (c.asks) {
      EXPECT_EQ(server_.requests().front().query, "limit=50&before_seq=71") << c.name;
    }
  }
}

TEST_F(PartnerControllersTest, OlderPagesAppendOneAtATimeUntilAnEmptyPageEndsThemForGood) {
  // Without before_seq it gives 120 to 71, with before_seq=71 it gives 70 to 21, and with another
  // before_seq an empty page. The exact test has to come first, as the general one would match
  // before_seq=71 too. The older pages report a total of 121, more than the feed will ever hold
  // here, so the total cannot signal the end.
  server_.onHandler("GET", api("/playlists/p1/events"), [](const corvanta::test::RecordedRequest& r) {
    if (r.query.find("before_seq=71") != std::string::npos) return ScriptedResponse::json(200, eventsWire(70, 50, 121));
    if (r.query.find("before_seq") != std::string::npos) return ScriptedResponse::json(200, eventsWire(0, 0, 121));
    return ScriptedResponse::json(200, eventsWire(120, 50, 120, 2));
  });
  start();
  auto& feed = watchEvents("p1");
  server_.clearRequests();
  async::TaskScope scope;
  int finished = 0;
  // Both calls start before either can finish. The second sends nothing, yet its task must still
  // complete, which is why the wait asks for finished to reach 2.
  async::spawn(scope, feed.loadMore(), [&finished](async::Outcome<void>) { ++finished; });
  async::spawn(scope, feed.loadMore(), [&finished](async::Outcome<void>) { ++finished; });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return finished == 2 && !feed.isLoadingMore(); }));
  EXPECT_EQ(server_.requests().size(), 1u) << "two quick calls send one request";
  const auto seqs = heldSeqs("p1");
  ASSERT_EQ(seqs.size(), 100u);
  EXPECT_EQ(seqs.front(), 120);
  EXPECT_EQ(seqs.back(), 21);
  const auto* page = container_->read(playlistEventsControllerProvider("p1")).valueOrNull();
  // The total follows the older page, 121 in place of 120, while the unseen count and the latest
  // seq stay those of the first page. The older page carried 0 and 70 for them, which would be
  // wrong for the whole feed.
  EXPECT_EQ(page->total, 121);
  EXPECT_EQ(page->unseenCount, 2);
  EXPECT_EQ(page->latestSeq, 120);

  // Asks for events before 21 and gets an empty page. With 100 events held and a total of 121, it
  // is the empty page that sets the end.
  ASSERT_TRUE(runTask(feed.loadMore()).ok());
  EXPECT_TRUE(feed.isAtEnd());
  EXPECT_EQ(heldSeqs("p1").size(), 100u);
  // The end survives a refresh.
  ASSERT_TRUE(runTask(feed.refresh()).ok());
  server_.clearRequests();
  ASSERT_TRUE(runTask(feed.loadMore()).ok());
  // The refreshed first page reports 50 of 120 events, which would normally lead to a request, so
  // the silence comes from the remembered end.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PartnerControllersTest, AnOlderPageOfAReplacedListIsDropped) {
  // The older page arrives last, after the refreshed first page.
  server_.onHandler("GET", api("/playlists/p1/events"), [](const corvanta::test::RecordedRequest& r) {
    if (r.query.find("before_seq") == std::string::npos) return ScriptedResponse::json(200, eventsWire(120, 50, 120));
    auto older = ScriptedResponse::withMode(ScriptedResponse::Mode::slow, eventsWire(70, 50, 120));
    older.chunkSize = 1024;
    return older;
  });
  server_.on("GET", api("/playlists/p2/events"), ScriptedResponse::json(500, "{}"));
  start();
  auto& feed = watchEvents("p1");
  // Both tasks start while the resolver holds, so the older page is asked for with the oldest seq
  // of the list that the refresh then replaces.
  resolver_->hold = true;
  async::TaskScope scope;
  std::optional<async::Outcome<void>> more;
  async::spawn(scope, feed.loadMore(), [&more](async::Outcome<void> o) { more = std::move(o); });
  bool refreshed = false;
  async::spawn(scope, feed.refresh(), [&refreshed](async::Outcome<void>) { refreshed = true; });
  resolver_->hold = false;
  resolver_->release();
  // loadMore has to complete even though its page is thrown away; otherwise its caller would wait
  // without end.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return more.has_value() && refreshed; }));
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(feed.isLoadingMore());
  // 50 is the refreshed page alone. Appending the late page would give 100.
  EXPECT_EQ(heldSeqs("p1").size(), 50u) << "the page asked with the old list's oldest seq is not appended";

  // A failed first page is the member's error; loadMore then does nothing.
  auto& failed = watchEvents("p2");
  EXPECT_TRUE(container_->read(playlistEventsControllerProvider("p2")).hasError());
  EXPECT_TRUE(runTask(failed.loadMore()).ok());
}

}  // namespace
}  // namespace corvanta::playlists::test
