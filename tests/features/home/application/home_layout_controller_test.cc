/*
 * Drives the Home layout controller against a scripted service and compares what it shows, what it
 * leaves in the preferences and what it sent. A test sets the fixture's script fields, calls
 * loaded() to start and wait, then runs edits from controller() to their end. Work that goes on
 * after a value is shown, such as the refresh behind a stored copy, needs runUntil or a drained
 * main loop before it can be judged. A second start() plays a restart: the preferences stay, and
 * so do the tags remembered with earlier answers.
 */
#include "features/home/application/home_layout_controller.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/json/json_format_error.h"
#include "core/refresh/stale_refresh.h"
#include "core/network/domain/offline_action_exception.h"
#include "features/home/domain/home_layout_errors.h"
#include "features/library/application/library_ports.h"
#include "tests/features/home/application/home_layout_fixture.h"

namespace corvanta::home::test {
namespace {

using corvanta::test::ScriptedResponse;
using network::test::failedWith;

// Rethrows the pointer to reach its message, as an exception_ptr can't be inspected directly. A
// null pointer gives an empty text, so a load that succeeded can't match an expected message.
std::string layoutErrorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// A failed load hands out a bare exception_ptr, while failedWith checks the Outcome of a task;
// wrapping the pointer lets both kinds of failure share one type check.
template <typename E>
bool layoutFailedWith(std::exception_ptr error) {
  async::Outcome<void> outcome;
  outcome.error = std::move(error);
  return failedWith<E>(outcome);
}

class HomeLayoutControllerTest : public HomeLayoutFixture {};

TEST_F(HomeLayoutControllerTest, LoadsFromTheServiceWithoutACopyAndKeepsTheBody) {
  ASSERT_TRUE(loaded().hasValue());
  EXPECT_EQ(shownKeys(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(shown().version, "v1");
  // The text is kept as it came, byte for byte, which lets a later start compare it with the body
  // a tag belongs to.
  EXPECT_EQ(stored(), serviceBody_);
  auto gets = requests("GET");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(gets[0].header("if-none-match"), "");
}

TEST_F(HomeLayoutControllerTest, ShowsTheStoredCopyAtOnceAndRefreshesItInTheBackground) {
  const std::string old = homeLayoutBody({{"c"}, {"a"}});
  store(old);
  start();
  // Read without running the main loop first: the stored copy has to be there on the very first
  // read.
  ASSERT_TRUE(container_->read(homeLayoutControllerProvider).hasValue());
  EXPECT_EQ(shownKeys(), (std::vector<std::string>{"c", "a"}));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shownKeys().size() == 3; }));
  EXPECT_EQ(stored(), serviceBody_);
}

TEST_F(HomeLayoutControllerTest, AsksIfNoneMatchOnlyForTheBodyTheTagCameWith) {
  etag_ = "\"e1\"";
  ASSERT_TRUE(loaded().hasValue());  // remembers (body, "e1")

  start();  // the stored body is the remembered one: the service answers 304
  ASSERT_TRUE(loaded().hasValue());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return requests("GET").size() == 2; }));
  EXPECT_EQ(requests("GET")[1].header("if-none-match"), "\"e1\"");

  store(homeLayoutBody({{"z"}}));
  start();  // another stored body: no tag of ours
  ASSERT_TRUE(loaded().hasValue());
  // One shelf is stored and the service has three. Sending "e1" here would bring a 304 and leave
  // the single shelf "z" on show, which is why the tag must stay tied to its own body.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shownKeys().size() == 3; }));
  EXPECT_EQ(requests("GET")[2].header("if-none-match"), "");
  EXPECT_EQ(stored(), serviceBody_);
}

TEST_F(HomeLayoutControllerTest, AStoredTextThatNoLongerParsesCountsAsAbsent) {
  store("{\"shelves\":");
  ASSERT_TRUE(loaded().hasValue());
  EXPECT_EQ(shownKeys(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(stored(), serviceBody_);
}

TEST_F(HomeLayoutControllerTest, ARefreshOfStaleDataLoadsTheLayoutAgain) {
  ASSERT_TRUE(loaded().hasValue());
  serviceBody_ = homeLayoutBody({{"x"}}, 3, "v2");
  container_->read(refresh::staleRefreshTargetsProvider).home(*container_, "42");
  ASSERT_TRUE(loaded().hasValue());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shownKeys() == std::vector<std::string>{"x"}; }));
  EXPECT_EQ(requests("GET").size(), 2u);
}

// Three starts in a row, none with a stored copy to fall back on: a failing status, a 304 and a
// body of the wrong shape. One look at the preferences at the end covers them together.
TEST_F(HomeLayoutControllerTest, WithNothingStoredAFailedReadIsTheError) {
  getStatus_ = 500;
  EXPECT_EQ(layoutErrorText(loaded().errorOrNull()), "Reading the home layout failed");

  getStatus_ = 304;  // "not modified" without having been asked
  start();
  EXPECT_TRUE(layoutFailedWith<refresh::UnaskedNotModified>(loaded().errorOrNull()));

  getStatus_ = 200;
  serviceBody_ = R"({"shelves":[],"max_enabled":"4"})";
  start();
  EXPECT_TRUE(layoutFailedWith<json::JsonFormatError>(loaded().errorOrNull()));
  EXPECT_FALSE(stored().has_value());
}

TEST_F(HomeLayoutControllerTest, WithoutALinkTheStoredCopyIsUsedAndNothingIsAsked) {
  store(serviceBody_);
  goOffline();
  ASSERT_TRUE(loaded().hasValue());
  // Gives a background refresh the chance to send; without this the zero below could just mean
  // that it had not run yet.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(server_.count("GET", kPath), 0u);
}

TEST_F(HomeLayoutControllerTest, ReloadReplacesTheValueAndTheCopy) {
  ASSERT_TRUE(loaded().hasValue());
  serviceBody_ = homeLayoutBody({{"x"}}, 3, "v2");
  ASSERT_TRUE(run(controller().reload()).ok());
  EXPECT_EQ(shownKeys(), std::vector<std::string>{"x"});
  EXPECT_EQ(stored(), serviceBody_);

  // No tag was sent, so a 304 confirms nothing and the reload fails; the layout from the reload
  // before stays on show.
  getStatus_ = 304;
  EXPECT_TRUE(failedWith<refresh::UnaskedNotModified>(run(controller().reload())));
  EXPECT_EQ(shownKeys(), std::vector<std::string>{"x"});
}

TEST_F(HomeLayoutControllerTest, SavesTheWholeLayoutAndShowsTheReply) {
  serviceBody_ = R"({"shelves":[{"key":"a","enabled":true,"position":4},{"key":"b","enabled":false,"position":5,"playlist_ids":null}],"max_enabled":3})";
  const std::string reply = homeLayoutBody({{"a"}, {"b"}}, 3, "v2");
  putReplies_ = {ScriptedResponse::json(200, reply)};
  ASSERT_TRUE(loaded().hasValue());

  ASSERT_TRUE(run(controller().setEnabled("b", true)).ok());
  auto sent = requests("PUT");
  ASSERT_EQ(sent.size(), 1u);
  // The missing version goes out as "0", and both missing and null ids as an empty list. Positions
  // 4 and 5 and max_enabled are not sent: the order in the array carries the arrangement.
  EXPECT_EQ(sent[0].body,
            R"({"version":"0","shelves":[{"key":"a","enabled":true,"playlist_ids":[]},)"
            R"({"key":"b","enabled":true,"playlist_ids":[]}]})");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  EXPECT_EQ(sent[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(shown(), parseHomeLayout(reply));
  EXPECT_EQ(stored(), reply);
}

TEST_F(HomeLayoutControllerTest, AConflictRetriesOnceOnTheServicesLayout) {
  ASSERT_TRUE(loaded().hasValue());
  // Changed after the load, so the controller still holds v1 with [a, b, c] when it saves; the 409
  // makes it read this v7 layout.
  serviceBody_ = homeLayoutBody({{"c"}, {"b", false}, {"d"}}, 5, "v7");
  const std::string reply = homeLayoutBody({{"c"}, {"b"}, {"d"}}, 5, "v8");
  putReplies_ = {ScriptedResponse::json(409, ""), ScriptedResponse::json(200, reply)};

  ASSERT_TRUE(run(controller().setEnabled("b", true)).ok());
  EXPECT_EQ(requests("GET").size(), 2u);
  auto sent = puts();
  ASSERT_EQ(sent.size(), 2u);
  // The edit itself is applied anew, not its earlier result: "b" is switched on among c, b, d and
  // sent under v7. Resending the first body would have put back "a" and dropped "d".
  EXPECT_EQ(sent[1],
            R"({"version":"v7","shelves":[{"key":"c","enabled":true,"playlist_ids":[]},)"
            R"({"key":"b","enabled":true,"playlist_ids":[]},{"key":"d","enabled":true,"playlist_ids":[]}]})");
  EXPECT_EQ(shown(), parseHomeLayout(reply));
}

TEST_F(HomeLayoutControllerTest, AFailedSaveRestoresTheExactOldLayout) {
  const HomeLayout old = parseHomeLayout(serviceBody_);
  ASSERT_TRUE(loaded().hasValue());
  std::vector<HomeLayout> published;
  auto watching = container_->listen(homeLayoutControllerProvider, [&](const state::AsyncValue<HomeLayout>& value) {
    if (value.hasValue()) published.push_back(*value.valueOrNull());
  });

  struct Case {
    std::vector<ScriptedResponse> replies;
    std::string message;
  };
  // A plain failure is sent once. A conflict is retried once, and a second 409 ends it with the
  // same message, which makes three PUTs in total.
  const std::vector<Case> cases = {
      {{ScriptedResponse::json(500, "")}, "Saving the home layout failed"},
      {{ScriptedResponse::json(409, ""), ScriptedResponse::json(409, "")}, "Saving the home layout failed"},
  };
  for (const auto& c : cases) {
    published.clear();
    putReplies_ = c.replies;
    auto outcome = run(controller().reorder(2, 0));
    EXPECT_EQ(layoutErrorText(outcome.error), c.message);
    // Two values: the edited layout and the old one put back. The second attempt after a conflict
    // adds no third.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0].shelves[0], (HomeShelf{"c", true, 0, {}}));  // shown at once, renumbered
    EXPECT_EQ(shown(), old);
    EXPECT_EQ(stored(), serviceBody_);
  }
  EXPECT_EQ(puts().size(), 3u);
}

TEST_F(HomeLayoutControllerTest, AReplyThatDoesNotParseLeavesTheStoredLayout) {
  ASSERT_TRUE(loaded().hasValue());
  const HomeLayout old = shown();
  // The status is a success but shelves is a text, so the save must fail on the body and undo the
  // edit.
  putReplies_ = {ScriptedResponse::json(200, R"({"shelves":"nope"})")};
  EXPECT_TRUE(failedWith<json::JsonFormatError>(run(controller().setEnabled("b", true))));
  EXPECT_EQ(stored(), serviceBody_);
  EXPECT_EQ(shown(), old);
}

TEST_F(HomeLayoutControllerTest, OfflineEveryEditFailsAndNothingChanges) {
  ASSERT_TRUE(loaded().hasValue());
  const HomeLayout old = shown();
  goOffline();
  EXPECT_TRUE(failedWith<network::OfflineActionException>(run(controller().setEnabled("b", true))));
  EXPECT_TRUE(failedWith<network::OfflineActionException>(run(controller().reorder(0, 2))));
  EXPECT_TRUE(failedWith<network::OfflineActionException>(run(controller().addPlaylistToShelf("p", "a"))));
  EXPECT_TRUE(failedWith<network::OfflineActionException>(run(controller().setDiscoveryChatIds({1}))));
  EXPECT_TRUE(puts().empty());
  EXPECT_EQ(shown(), old);
}

TEST_F(HomeLayoutControllerTest, SwitchingOnAtTheLimitIsRefusedAtOnce) {
  // "a" and "c" are on and the limit is 2, so the layout is full.
  serviceBody_ = homeLayoutBody({{"a"}, {"b", false}, {"c"}}, 2, "v1");
  putReplies_ = {ScriptedResponse::json(200, serviceBody_)};
  ASSERT_TRUE(loaded().hasValue());
  for (const char* key : {"b", "a"}) {  // "a" is on already: still refused
    auto outcome = run(controller().setEnabled(key, true));
    ASSERT_TRUE(failedWith<EnabledShelfLimitException>(outcome)) << key;
    // failedWith checks the type alone; rethrowing gets at the limit. The assertion before it also
    // ensures that the pointer isn't null, which rethrow_exception requires.
    try {
      std::rethrow_exception(outcome.error);
    } catch (const EnabledShelfLimitException& e) {
      EXPECT_EQ(e.limit, 2);
    }
  }
  EXPECT_TRUE(puts().empty());
  EXPECT_TRUE(run(controller().setEnabled("a", false)).ok());
  EXPECT_EQ(puts().size(), 1u);
}

TEST_F(HomeLayoutControllerTest, ReorderAndMoveSendTheNewOrder) {
  putReplies_ = {ScriptedResponse::json(200, serviceBody_)};  // the service keeps [a, b, c]
  ASSERT_TRUE(loaded().hasValue());
  auto orderOf = [](const std::string& body) {
    std::string keys;
    const auto sent = nlohmann::json::parse(body);
    for (const auto& shelf : sent["shelves"]) keys += shelf["key"].get<std::string>();
    return keys;
  };
  struct Case {
    std::function<async::Task<void>()> edit;
    std::string sent;  // empty: nothing sent
  };
  // The source index has to exist, while the target is cut to the end: reorder(0, 7) takes "a" out
  // and puts it last, giving "bca", and index 3 or -1 does nothing. For move, true goes towards
  // the front; "a" is already first and "c" last, so those two have nowhere to go. An unknown key
  // is ignored as well.
  const std::vector<Case> cases = {
      {[&] { return controller().reorder(2, 0); }, "cab"},
      {[&] { return controller().reorder(0, 7); }, "bca"},
      {[&] { return controller().reorder(3, 0); }, ""},
      {[&] { return controller().reorder(-1, 0); }, ""},
      {[&] { return controller().move("a", true); }, ""},
      {[&] { return controller().move("c", false); }, ""},
      {[&] { return controller().move("zz", true); }, ""},
      {[&] { return controller().move("b", true); }, "bac"},
      {[&] { return controller().move("b", false); }, "acb"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    server_.clearRequests();
    ASSERT_TRUE(run(cases[i].edit()).ok()) << i;
    auto sent = puts();
    if (cases[i].sent.empty()) {
      EXPECT_TRUE(sent.empty()) << i;
    } else {
      ASSERT_EQ(sent.size(), 1u) << i;
      EXPECT_EQ(orderOf(sent[0]), cases[i].sent) << i;
    }
  }
}

TEST_F(HomeLayoutControllerTest, PlaylistShelvesKeepTheirIdsOnceAndRefuseUnknownKeys) {
  serviceBody_ = R"({"shelves":[{"key":"playlist_merge","enabled":true,"position":0,"playlist_ids":["p1"]}],"max_enabled":3,"version":"v1"})";
  putReplies_ = {ScriptedResponse::json(200, serviceBody_)};
  ASSERT_TRUE(loaded().hasValue());

  // "p1" is on the shelf already: the layout is still sent, with the id once.
  ASSERT_TRUE(run(controller().addPlaylistToShelf("p1", "playlist_merge")).ok());
  ASSERT_TRUE(run(controller().setPlaylistShelfIds({"x", "y"}, "playlist_merge")).ok());
  EXPECT_TRUE(failedWith<UnknownShelfException>(run(controller().addPlaylistToShelf("p2", "nope"))));
  EXPECT_TRUE(failedWith<UnknownShelfException>(run(controller().setPlaylistShelfIds({"x"}, "nope"))));
  // Exactly two bodies, so the edits with an unknown key sent nothing; unlike move, they fail with
  // an error.
  EXPECT_EQ(puts(), (std::vector<std::string>{
                        R"({"version":"v1","shelves":[{"key":"playlist_merge","enabled":true,"playlist_ids":["p1"]}]})",
                        R"({"version":"v1","shelves":[{"key":"playlist_merge","enabled":true,"playlist_ids":["x","y"]}]})"}));
}

TEST_F(HomeLayoutControllerTest, ARefreshOvertakenByAnEditNeitherShowsNorStores) {
  const std::string cached = homeLayoutBody({{"c"}, {"a"}}, 5, "v1");
  const std::string reply = homeLayoutBody({{"c"}, {"a", false}}, 5, "v2");
  store(cached);
  etag_ = "\"late\"";
  putReplies_ = {ScriptedResponse::json(200, reply)};
  std::optional<async::Outcome<void>> edited;
  // The edit runs to its end while the background read waits for its answer.
  onNextGet_ = [&] { edited = run(controller().setEnabled("a", false)); };
  start();
  ASSERT_TRUE(loaded().hasValue());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return edited.has_value(); }));
  EXPECT_TRUE(edited->ok());
  // The read's answer has passed through the client once the shared client remembers it.
  ASSERT_TRUE(corvanta::test::runUntil(
      [&] { return container_->read(network::conditionalGetClientProvider)->memo().size() == 1; }));
  // Lets the overtaken answer finish its way to the controller; a wrong write after the checks
  // below would go unnoticed.
  corvanta::test::drainMainLoop();
  // The GET brought serviceBody_ with a, b and c; the saved reply must win although it was
  // answered earlier.
  EXPECT_EQ(shown(), parseHomeLayout(reply));
  EXPECT_EQ(stored(), reply);
}

TEST_F(HomeLayoutControllerTest, AnEditQueuedBehindAFailedOneStillRuns) {
  putReplies_ = {ScriptedResponse::json(500, ""), ScriptedResponse::json(200, serviceBody_)};
  ASSERT_TRUE(loaded().hasValue());
  async::TaskScope edits;
  std::vector<async::Outcome<void>> outcomes;
  async::spawn(edits, controller().setEnabled("b", true), [&](async::Outcome<void> o) { outcomes.push_back(o); });
  async::spawn(edits, controller().move("a", false), [&](async::Outcome<void> o) { outcomes.push_back(o); });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return outcomes.size() == 2; }));
  // Outcomes are added as the edits end, so index 0 being the failed one shows that they ran in
  // order.
  EXPECT_FALSE(outcomes[0].ok());
  EXPECT_TRUE(outcomes[1].ok());
  auto sent = puts();
  ASSERT_EQ(sent.size(), 2u);
  // The second edit ran on the restored layout: "b" is off again.
  EXPECT_EQ(sent[1],
            R"({"version":"v1","shelves":[{"key":"b","enabled":false,"playlist_ids":[]},)"
            R"({"key":"a","enabled":true,"playlist_ids":[]},{"key":"c","enabled":true,"playlist_ids":[]}]})");
}

TEST_F(HomeLayoutControllerTest, TheLibrarysDiscoveryChatsAreSavedWithTheLayout) {
  const std::string reply = R"({"shelves":[],"max_enabled":5,"version":"v2","discovery_chat_ids":[5,6]})";
  putReplies_ = {ScriptedResponse::json(200, reply)};
  start();  // the layout has not loaded yet: the save waits for it
  auto saver = container_->read(library::discoveryChatsSaverProvider);
  ASSERT_TRUE(run(saver->setDiscoveryChatIds({5, 6})).ok());
  ASSERT_EQ(puts().size(), 1u);
  // Fifty characters reach just into the word shelves: enough to check the version and the ids
  // without spelling out the shelves.
  EXPECT_EQ(puts()[0].substr(0, 50), R"({"version":"v1","discovery_chat_ids":[5,6],"shelve)");
  EXPECT_EQ(shown().discoveryChatIds, (std::vector<std::int64_t>{5, 6}));
}

}  // namespace
}  // namespace corvanta::home::test
