/*
 * Drives the support conversation controller against a loopback HTTP service and real stored
 * preferences, and checks what it publishes, posts and keeps. Each test scripts the service
 * through the fixture's fields, reads the controller inside a provider container, then compares
 * the view with the requests received and the stored outbox. start() swaps the container over the
 * same service and preferences, which stands for a new run, so only what was stored survives it. A
 * hanging request is ended by moving the fixture's clock on by the repository's timeout, after the
 * test has seen it arrive.
 */
#include "features/support/application/support_controller.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/startup/core_wiring.h"
#include "core/network/network_providers.h"
#include "core/network/soup_http_client.h"
#include "core/refresh/stale_refresh.h"
#include "features/account_settings/application/account_settings_controller.h"
#include "features/support/data/support_cache_store.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/features/support/support_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::support {
namespace {

using corvanta::test::RecordedRequest;
using corvanta::test::ScriptedResponse;
using SupportJsonValue = nlohmann::json;

constexpr const char* kConversation = "/api/v1/support/conversation";
constexpr const char* kMessages = "/api/v1/support/messages";
constexpr const char* kTelegram = "/api/v1/support/telegram";

// The client id defaults to JSON null rather than to a missing key, so a message made without one
// can be matched by its server id only.
SupportJsonValue supportMessage(const std::string& id, const std::string& direction, const std::string& createdAt,
                    const std::string& state = "sent", const SupportJsonValue& clientId = nullptr) {
  return {{"id", id}, {"client_message_id", clientId}, {"direction", direction},
          {"body", "text of " + id}, {"state", state}, {"created_at", createdAt}};
}

// User "42" signed in; a loopback service holding the conversation; the real preferences.
class SupportControllerTest : public authentication::authtest::AuthControllerFixture {
 protected:
  void SetUp() override {
    store_->session = authentication::authtest::sessionFor("42");
    server_.onHandler("GET", kConversation, [this](const RecordedRequest&) {
      // Scripted answers are used up one per read; once they are gone, each read gets the current
      // conversation_. A null conversation_ is sent as the body "null", which the controller shows
      // as no conversation.
      if (!conversationAnswers_.empty()) {
        auto next = conversationAnswers_.front();
        conversationAnswers_.erase(conversationAnswers_.begin());
        return next;
      }
      return ScriptedResponse::json(200, conversation_.dump());
    });
    server_.onHandler("POST", kMessages, [this](const RecordedRequest& request) {
      // Taken before any answer is chosen, so this is the raw outbox as it stood when the request
      // arrived, for refused posts too.
      storedWhenPosted_.push_back(prefs_->getString("support_pending_v1_42").value_or(""));
      // A scripted answer returns before the counter and the echo below: a refused post leaves the
      // conversation as it was and uses up no "srv-" number.
      if (postAnswer_) return *postAnswer_;
      auto body = SupportJsonValue::parse(request.body);
      // The answer repeats the client id of the request, which lets a later read of the
      // conversation be matched with the outbox entry.
      auto message = supportMessage("srv-" + std::to_string(++posted_), "outbound", "2026-01-01T00:00:00Z", "sent",
                                    body.value("client_message_id", SupportJsonValue()));
      if (echo_) {
        if (conversation_.is_null()) conversation_ = {{"id", "c1"}, {"messages", SupportJsonValue::array()}};
        conversation_["messages"].push_back(message);
      }
      return ScriptedResponse::json(201, SupportJsonValue{{"message", message}}.dump());
    });
    server_.on("GET", kTelegram, ScriptedResponse::json(200, R"({"username":"helpdesk"})"));
    start();
  }
  void TearDown() override {
    // The subscription listens to the container, so it is cancelled while the container still
    // exists.
    subscription_.cancel();
    container_.reset();
  }

  // A new process: a fresh registry over the same preferences and service.
  void start() {
    // Cancelling also makes built() subscribe again, this time to the new container.
    subscription_.cancel();
    container_.reset();
    auto overrides =
        testing_support::supportTestOverrides(services_, connectivity_, server_.url("/api/v1"), prefs_);
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
    corvanta::test::runUntil([this] { return container_->read(authentication::authControllerProvider).hasValue(); });
    // The reported network status lives in the container, so a new one has to be told again that
    // the service is unreachable.
    if (offline_) goOffline();
  }
  void goOffline() {
    offline_ = true;
    container_->controller(network::networkStatusControllerProvider).reportUnreachable(std::nullopt);
  }
  void goOnline() {
    offline_ = false;
    container_->controller(network::networkStatusControllerProvider).reportReachable(std::nullopt);
  }

  // Watches the controller (as the shell's badge does) and waits for its load to end.
  const state::AsyncValue<SupportView>& built() {
    // One subscription serves all calls until start() cancels it. A test that needs to act during
    // the first load subscribes by itself, because this method waits for the load to end.
    if (!subscription_.active())
      subscription_ = container_->listen(supportConversationControllerProvider, [](const auto&) {});
    // A refresh over an existing value counts as loading too, so this also waits for reloads. The
    // result of the wait is not checked here: the assertions on the returned state show a load
    // that never ended.
    corvanta::test::runUntil([this] { return !container_->read(supportConversationControllerProvider).isLoading(); });
    return container_->read(supportConversationControllerProvider);
  }
  const SupportView& view() { return built().requireValue(); }
  SupportConversationController& controller() { return container_->controller(supportConversationControllerProvider); }
  // Starts the task and waits for its outcome; ok() tells success and get() rethrows a failure.
  // Tests that must act while a task hangs call launch() and finish() apart.
  template <typename T>
  async::Outcome<T> run(async::Task<T> task) {
    return finish(launch(std::move(task)));
  }
  // Reads through a store of its own, so the result is what was written to the preferences and not
  // what the controller holds in memory.
  std::vector<PendingSupportMessage> stored() {
    return corvanta::test::runTask(SupportCacheStore(prefs_).readPending("42")).get();
  }
  // Bodies in order of arrival, refused posts included, since the service records a request
  // whatever it answers.
  std::vector<SupportJsonValue> postedBodies() const {
    std::vector<SupportJsonValue> out;
    for (const auto& r : server_.requests())
      if (r.method == "POST" && r.path == kMessages) out.push_back(SupportJsonValue::parse(r.body));
    return out;
  }

  corvanta::test::TestHttpServer server_;
  std::shared_ptr<network::ManualConnectivitySource> connectivity_ =
      std::make_shared<network::ManualConnectivitySource>(std::vector{network::LinkTransport::wifi});
  SupportJsonValue conversation_ = nullptr;
  std::vector<ScriptedResponse> conversationAnswers_;  // answered first, in order
  // Unlike the scripted conversation answers this one is not used up: it answers every post until
  // it is reset.
  std::optional<ScriptedResponse> postAnswer_;
  bool echo_ = true;  // a posted message joins the conversation at once
  int posted_ = 0;
  // Outlives the container, so start() can bring up the next one offline.
  bool offline_ = false;
  std::vector<std::string> storedWhenPosted_;
  state::Subscription subscription_;
  std::unique_ptr<state::ProviderContainer> container_;
};

TEST_F(SupportControllerTest, SendingStoresTheTrimmedMessageThenPostsItUnderANewHexId) {
  ASSERT_EQ(view().conversation, nullptr);
  EXPECT_EQ(view().telegramUsername, std::optional<std::string>("helpdesk"));

  // Trimming leaves an empty text, which ends in success without a request.
  ASSERT_TRUE(run(controller().send("   ", std::nullopt)).ok());
  EXPECT_TRUE(postedBodies().empty()) << "only spaces: nothing";

  ASSERT_TRUE(run(controller().send("  \n Where are my files?\t ", std::nullopt)).ok());
  const auto bodies = postedBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["body"], "Where are my files?");
  const std::string id = bodies[0]["client_message_id"];
  // 32 hexadecimal digits hold 128 bits; the next check allows lower case only.
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_NE(storedWhenPosted_[0].find(id), std::string::npos) << "the outbox was stored before the post";

  // The refresh after the post found it: the outbox is empty again, here and in the store.
  ASSERT_TRUE(view().conversation);
  EXPECT_EQ(view().conversation->messages.size(), 1u);
  EXPECT_TRUE(view().pending.empty());
  EXPECT_TRUE(stored().empty());
  // The conversation was read twice, at the load and after the post, while the known name was not
  // asked for again.
  EXPECT_EQ(server_.count("GET", kTelegram), 1u) << "the name is asked once it is known";
}

TEST_F(SupportControllerTest, AFailedPostStaysFailedAndARetryPostsTheSameId) {
  ASSERT_TRUE(built().hasValue());
  postAnswer_ = ScriptedResponse::json(503, R"({"detail":"Nobody is on duty"})");
  auto failed = run(controller().send("Hello", std::nullopt));
  try {
    failed.get();
    ADD_FAILURE() << "no failure";
  } catch (const SupportException& e) {
    EXPECT_EQ(e.failure(), SupportFailure::noSupportAvailable);
  }
  ASSERT_EQ(view().pending.size(), 1u);
  // A copy, because the retry below empties the list it comes from.
  const auto entry = view().pending[0];
  EXPECT_TRUE(entry.hasFailed);
  EXPECT_EQ(entry.localId, entry.clientMessageId);
  EXPECT_EQ(stored(), view().pending);
  // Counted after the failed send, so the comparison below sees only the reads that the retry
  // causes.
  const auto conversationReads = server_.count("GET", kConversation);

  postAnswer_.reset();
  ASSERT_TRUE(run(controller().retry(entry)).ok());
  const auto bodies = postedBodies();
  ASSERT_EQ(bodies.size(), 2u);
  // The id must stay the same: it is what ties an outbox entry to its message in the conversation.
  EXPECT_EQ(bodies[1]["client_message_id"], bodies[0]["client_message_id"]);
  EXPECT_EQ(server_.count("GET", kConversation), conversationReads + 1) << "only a success refreshes";
  EXPECT_TRUE(view().pending.empty());
  EXPECT_TRUE(stored().empty());
}

TEST_F(SupportControllerTest, AnUnconfirmedMessageLeavesWhenItsIdShows) {
  ASSERT_TRUE(built().hasValue());
  // The service accepts the post but the conversation does not show it yet. The entry then stays
  // in the outbox, not failed, with the server's id "srv-1" taken from the answer.
  echo_ = false;
  ASSERT_TRUE(run(controller().send("Hi", std::nullopt)).ok());
  ASSERT_EQ(view().pending.size(), 1u);
  EXPECT_FALSE(view().pending[0].hasFailed);
  EXPECT_EQ(view().pending[0].serverMessageId, std::optional<std::string>("srv-1"));
  EXPECT_EQ(stored(), view().pending);

  // A failed copy of it does not settle it, and failed messages never count as unread.
  const std::string id = *view().pending[0].clientMessageId;
  // Message x carries the entry's client id but has failed, so the entry must stay. Message y is
  // inbound, yet failed, so the unread count stays 0.
  conversation_ = {{"id", "c1"},
                   {"messages", {supportMessage("x", "outbound", "2026-01-01T00:00:00Z", "failed", id),
                                 supportMessage("y", "inbound", "2026-01-01T00:00:00Z", "failed")}}};
  EXPECT_TRUE(run(controller().refresh()).get());
  EXPECT_EQ(view().pending.size(), 1u);
  EXPECT_EQ(view().unreadCount, 0);

  // This copy has no client id, so only the server id "srv-1" from the post's answer can settle
  // the entry. The restart test covers the other way, a match by client id alone.
  conversation_["messages"].push_back(supportMessage("srv-1", "outbound", "2026-01-01T00:00:01Z"));
  EXPECT_TRUE(run(controller().refresh()).get());
  EXPECT_TRUE(view().pending.empty());
  EXPECT_TRUE(stored().empty());
}

TEST_F(SupportControllerTest, SupportsAnswersAreUnreadUntilSeen) {
  // Of the four, a and c count as unread: b is outbound and d has failed, which gives 2.
  conversation_ = {{"id", "c1"},
                   {"messages", {supportMessage("a", "inbound", "2026-01-01T10:00:00Z"),
                                 supportMessage("b", "outbound", "2026-01-01T11:00:00Z"),
                                 supportMessage("c", "inbound", "2026-01-01T12:00:00Z"),
                                 supportMessage("d", "inbound", "2026-01-01T13:00:00Z", "failed")}}};
  EXPECT_EQ(container_->read(supportUnreadCountProvider), 0) << "nothing published yet";
  ASSERT_TRUE(built().hasValue());
  EXPECT_EQ(view().unreadCount, 2);
  EXPECT_EQ(container_->read(supportUnreadCountProvider), 2);

  // The mark is the newest time in the conversation, 13:00 from the failed d, stored under the
  // user's id. Message e at 14:00 lies after it, so the count goes from 0 to 1.
  ASSERT_TRUE(run(controller().markSeen()).ok());
  EXPECT_EQ(container_->read(supportUnreadCountProvider), 0);
  EXPECT_EQ(prefs_->getString("support_seen_v1_42"), "2026-01-01T13:00:00.000Z") << "failed messages count for the mark";

  conversation_["messages"].push_back(supportMessage("e", "inbound", "2026-01-01T14:00:00Z"));
  EXPECT_TRUE(run(controller().refresh()).get());
  EXPECT_EQ(container_->read(supportUnreadCountProvider), 1);
}

TEST_F(SupportControllerTest, OfflineTheCacheAnswersAndNothingIsAsked) {
  conversation_ = {{"id", "c1"}, {"messages", {supportMessage("a", "inbound", "2026-01-01T10:00:00Z")}}};
  ASSERT_TRUE(built().hasValue());
  ASSERT_TRUE(view().conversation);
  const SupportConversation online = *view().conversation;

  // Set before start(), so the new container knows it is offline before the controller is first
  // built. The request log is cleared afterwards to leave only what this load asks.
  offline_ = true;
  start();
  server_.clearRequests();
  ASSERT_TRUE(built().hasValue());
  ASSERT_TRUE(view().conversation);
  EXPECT_EQ(*view().conversation, online);
  EXPECT_EQ(view().telegramUsername, std::nullopt);
  EXPECT_TRUE(server_.requests().empty());

  // Coming back online reloads in place; the count stays readable meanwhile.
  conversation_["messages"].push_back(supportMessage("b", "inbound", "2026-01-01T11:00:00Z"));
  goOnline();
  // Read straight after the change, before the new answer can arrive: the old value is still
  // there, so the count is 1 and not 0.
  EXPECT_TRUE(container_->read(supportConversationControllerProvider).isRefreshing());
  EXPECT_EQ(container_->read(supportUnreadCountProvider), 1);
  ASSERT_TRUE(built().hasValue());
  EXPECT_EQ(view().unreadCount, 2);
  EXPECT_EQ(view().telegramUsername, std::optional<std::string>("helpdesk"));
}

TEST_F(SupportControllerTest, ARefusedLoadFailsDespiteTheCacheButSilenceFallsBackToIt) {
  conversation_ = {{"id", "c1"}, {"messages", {supportMessage("a", "inbound", "2026-01-01T10:00:00Z")}}};
  ASSERT_TRUE(built().hasValue());
  ASSERT_TRUE(view().conversation);
  const SupportConversation cached = *view().conversation;

  // A 401 is an answer from the service, so the stored conversation must not hide it. It is used
  // up by one read.
  conversationAnswers_ = {ScriptedResponse::json(401, "{}")};
  start();
  ASSERT_TRUE(built().hasError());
  try {
    std::rethrow_exception(built().errorOrNull());
  } catch (const SupportException& e) {
    EXPECT_EQ(e.failure(), SupportFailure::sessionExpired);
  }

  conversationAnswers_ = {ScriptedResponse::withMode(ScriptedResponse::Mode::hang)};
  start();
  // Subscribes directly instead of calling built(), which would wait for a load that cannot end
  // until the clock moves.
  subscription_ = container_->listen(supportConversationControllerProvider, [](const auto&) {});
  // The third read: the first load, the refused one and this one. Moving the clock before it
  // arrived could miss the timeout it is to run into.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("GET", kConversation) == 3; }));
  advance(HttpSupportRepository::kTimeout);
  ASSERT_TRUE(built().hasValue());
  ASSERT_TRUE(view().conversation);
  EXPECT_EQ(*view().conversation, cached);
}

TEST_F(SupportControllerTest, OnlyTheNewestOfOverlappingRefreshesPublishes) {
  conversation_ = {{"id", "first"}};
  ASSERT_TRUE(built().hasValue());

  conversationAnswers_ = {ScriptedResponse::withMode(ScriptedResponse::Mode::hang)};
  auto older = launch(controller().refresh());
  // Waiting here makes the older refresh take the hanging answer. Started too early, the newer one
  // could take it instead and the two would change roles.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("GET", kConversation) == 2; }));
  conversation_ = {{"id", "newest"}};
  // The result of refresh() tells whether it published: true for the newer one, false for the
  // older one that ends later.
  EXPECT_TRUE(run(controller().refresh()).get());
  EXPECT_EQ(view().conversation->id, "newest");

  advance(HttpSupportRepository::kTimeout);  // the older one fails late: dropped
  EXPECT_FALSE(finish(older).get());
  EXPECT_EQ(view().conversation->id, "newest");
  EXPECT_FALSE(built().hasError());
}

TEST_F(SupportControllerTest, ANetworkFailureKeepsThePreviousViewWithTheCurrentOutbox) {
  ASSERT_EQ(view().conversation, nullptr);  // nothing to cache
  postAnswer_ = ScriptedResponse::json(500, "{}");
  EXPECT_FALSE(run(controller().send("Hello", std::nullopt)).ok());

  conversationAnswers_ = {ScriptedResponse::withMode(ScriptedResponse::Mode::hang)};
  const auto reads = server_.count("GET", kConversation);
  auto refreshing = launch(controller().refresh());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return server_.count("GET", kConversation) == reads + 1; }));
  advance(HttpSupportRepository::kTimeout);
  EXPECT_FALSE(finish(refreshing).get());
  const auto& state = built();
  EXPECT_FALSE(state.hasError());
  // The view kept after the timeout still holds the failed entry, so falling back does not lose
  // the outbox.
  ASSERT_EQ(state.requireValue().pending.size(), 1u);
  EXPECT_TRUE(state.requireValue().pending[0].hasFailed);

  // Unlike silence, a 429 is an answer, so the state carries the error and the previous value
  // together.
  conversationAnswers_ = {ScriptedResponse::json(429, "{}")};
  EXPECT_FALSE(run(controller().refresh()).get());
  EXPECT_TRUE(built().hasError()) << "a refusal is published";
  EXPECT_NE(built().valueOrNull(), nullptr) << "the view stays beside the failure";
}

TEST_F(SupportControllerTest, AMessageStillPostingAtARestartCanBeSentAgain) {
  // Left by the previous run: one that arrived, one that never did, one already failed.
  PendingSupportMessage arrived{"k-arrived", "Arrived", false, "k-arrived", std::nullopt, std::nullopt};
  PendingSupportMessage lost{"k-lost", "Lost", false, "k-lost", std::nullopt, std::nullopt};
  PendingSupportMessage failed{"k-failed", "Failed", true, "k-failed", std::nullopt, std::nullopt};
  // Written before the controller is first read, since start() only waits for the sign-in; the
  // load therefore finds these entries as an earlier run's.
  corvanta::test::runTask(SupportCacheStore(prefs_).writePending("42", {arrived, lost, failed})).get();
  conversation_ = {{"id", "c1"},
                   {"messages", {supportMessage("m1", "outbound", "2026-01-01T00:00:00Z", "sent", "k-arrived")}}};

  ASSERT_TRUE(built().hasValue());
  // An entry still marked as posting at the first load has no request behind it in this run. It is
  // turned into a failed one so that retry() can send it; "k-arrived" goes, because the
  // conversation holds its id.
  lost.hasFailed = true;
  EXPECT_EQ(view().pending, (std::vector<PendingSupportMessage>{lost, failed}));
  EXPECT_EQ(stored(), view().pending);

  ASSERT_TRUE(run(controller().retry(lost)).ok());
  ASSERT_EQ(postedBodies().size(), 1u);
  EXPECT_EQ(postedBodies()[0]["client_message_id"], "k-lost");
  EXPECT_EQ(view().pending, (std::vector<PendingSupportMessage>{failed}));

  // A message that starts posting now is not touched by later loads.
  echo_ = false;
  postAnswer_ = ScriptedResponse::withMode(ScriptedResponse::Mode::hang);
  auto sending = launch(controller().send("Now", std::nullopt));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return postedBodies().size() == 2; }));
  // The refresh runs while the post hangs. Entry 0 is the old failed one and entry 1 is "Now",
  // which must not be marked failed as the left-over entry was.
  EXPECT_TRUE(run(controller().refresh()).get());
  ASSERT_EQ(view().pending.size(), 2u);
  EXPECT_FALSE(view().pending[1].hasFailed);
  advance(HttpSupportRepository::kTimeout);
  EXPECT_FALSE(finish(sending).ok());
}

TEST_F(SupportControllerTest, TheRefreshOfStaleDataReloadsTheConversationBeforeTheAccountSettings) {
  const auto targets = container_->read(refresh::staleRefreshTargetsProvider).everyScope;
  // Finds a plain function among the std::function targets: target() gives null for one that holds
  // another kind of callable, and the result is -1 if none matches.
  auto indexOf = [&targets](void (*target)(state::ProviderContainer&)) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      auto* fn = targets[i].target<void (*)(state::ProviderContainer&)>();
      if (fn && *fn == target) return static_cast<int>(i);
    }
    return -1;
  };
  // Needed before the comparison below, where a missing entry's -1 would count as coming first.
  ASSERT_GE(indexOf(&refreshSupportConversation), 0);
  EXPECT_LT(indexOf(&refreshSupportConversation), indexOf(&account_settings::refreshAccountSettings));

  refreshSupportConversation(*container_);
  EXPECT_FALSE(container_->contains(supportConversationControllerProvider)) << "nothing to reload: nothing built";

  conversation_ = {{"id", "c1"}, {"messages", {supportMessage("a", "inbound", "2026-01-01T10:00:00Z")}}};
  ASSERT_TRUE(built().hasValue());
  conversation_["messages"].push_back(supportMessage("b", "inbound", "2026-01-01T11:00:00Z"));
  refreshSupportConversation(*container_);
  EXPECT_EQ(container_->read(supportUnreadCountProvider), 1) << "the count stays while it reloads";
  ASSERT_TRUE(built().hasValue());
  EXPECT_EQ(view().unreadCount, 2);
}

TEST_F(SupportControllerTest, TheTelegramStatusIsAskedWithTheSignedInToken) {
  auto status = [this] {
    return finish(launch(state::futureOf(container_.get(), &telegramConnectionStatusProvider))).get();
  };
  EXPECT_EQ(status(), TelegramConnectionStatus::unknown) << "no such path: unknown";
  server_.on("GET", "/api/v1/support/telegram-status", ScriptedResponse::json(200, R"({"status":"degraded"})"));
  // The provider keeps its first answer, so it has to be invalidated before it asks again.
  container_->invalidate(telegramConnectionStatusProvider);
  EXPECT_EQ(status(), TelegramConnectionStatus::degraded);
  EXPECT_EQ(server_.requests().back().header("authorization"), "Bearer tok");
}

}  // namespace
}  // namespace corvanta::support
