/*
 * Covers the parsing of the client configuration and the controller that fetches it. The parser
 * tests pass JSON text straight to RemoteConfig::fromJson and separate faults that drop one issue
 * from faults that reject the whole answer. The controller tests use a local server with scripted
 * answers, a fake clock for the timeout and a language they can change. There the first read
 * starts a fetch, and pumping the main loop lets the answer replace the configuration in force.
 */
#include "core/config/remote_config.h"

#include <gtest/gtest.h>

#include "core/async/fake_clock.h"
#include "core/config/remote_config_controller.h"
#include "core/json/json_format_error.h"
#include "core/json/json_reader.h"
#include "core/network/network_providers.h"
#include "core/network/transport_diagnostics.h"
#include "tests/core/network/network_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::config {
namespace {

using corvanta::test::ScriptedResponse;
using corvanta::test::TestHttpServer;

RemoteConfig parse(const std::string& text, const char* language = "en") {
  auto document = json::JsonDocument::parse(text);
  return RemoteConfig::fromJson(document.root().asObject(), language);
}

TEST(RemoteConfigTest, AnEmptyAnswerIsTheDefaultAndFeaturesGoByTheirWireKeys) {
  EXPECT_EQ(parse("{}"), RemoteConfig{});
  EXPECT_EQ(parse(R"({"maintenance":null,"known_issues":null})"), RemoteConfig{});

  auto config = parse(R"({"disabled_features":["telegram_search","time_travel"]})");
  // Checking all known features, not just the listed one, also catches a key that switches off the
  // wrong feature.
  for (RemoteFeature feature : kRemoteFeatures) {
    EXPECT_EQ(config.isDisabled(feature), feature == RemoteFeature::telegramSearch) << remoteFeatureKey(feature);
  }
  EXPECT_EQ(config.disabledFeatures.count("time_travel"), 1u) << "an unknown key stays and matches nothing";

  std::vector<std::string> keys;
  for (RemoteFeature feature : kRemoteFeatures) keys.emplace_back(remoteFeatureKey(feature));
  EXPECT_EQ(keys, (std::vector<std::string>{"directory_join", "partner_playlists", "prefetch", "sharing",
                                            "telegram_search"}));
}

TEST(RemoteConfigTest, TextsComeInTheLanguageElseEnglishAndIssuesWithoutOneAreDropped) {
  const std::string answer = R"({
    "maintenance": {"active": true, "message": {"en": "Down tonight", "fa": "امشب قطع است"}},
    "engagement_visibility": {"comments": true},
    "known_issues": [
      {"id": "a", "message": {"fa": "", "en": "Slow search"}, "versions": []},
      {"id": "b", "message": {"ru": "Только по-русски"}},
      {"id": 7, "message": {"en": "An id that is no text"}},
      {"id": "c", "message": "not an object"},
      {"id": "d", "message": {"en": "Old builds"}, "versions": ["0.9.0"]},
      {"id": "e", "message": {"en": "This build"}, "versions": ["0.9.0", "1.0.0"]}
    ]})";
  auto fa = parse(answer, "fa");
  EXPECT_EQ(fa.maintenanceMessage, "امشب قطع است");
  EXPECT_TRUE(fa.comments);
  EXPECT_FALSE(fa.trending);
  // Issues a, d and e remain. The empty Persian text of a falls back to English, b has neither
  // Persian nor English, the id 7 is not text, and the message of c is not an object.
  ASSERT_EQ(fa.knownIssues.size(), 3u);
  EXPECT_EQ(fa.knownIssues[0].message, "Slow search");
  EXPECT_EQ(parse(answer, "tr").maintenanceMessage, "Down tonight");

  std::vector<std::string> concerned;
  // An empty versions list applies to any build, so a stays. Issue d names only 0.9.0 and falls
  // out, while e also names 1.0.0.
  for (const auto& issue : fa.issuesFor("1.0.0")) concerned.push_back(issue.message);
  EXPECT_EQ(concerned, (std::vector<std::string>{"Slow search", "This build"}));
  EXPECT_EQ(fa.issuesFor().size(), 2u) << "this build is 1.0.0";
}

TEST(RemoteConfigTest, AMemberOfTheWrongTypeMakesTheWholeAnswerUnusable) {
  // Inside an issue object a bad id or message costs only that issue, as the test above shows. A
  // list entry that is not an object, or a version that is not text, fails the whole parse
  // instead.
  for (const char* text : {
           R"({"maintenance": "down"})",
           R"({"maintenance": {"active": "yes"}})",
           R"({"engagement_visibility": {"comments": 1}})",
           R"({"disabled_features": "sharing"})",
           R"({"disabled_features": ["sharing", 3]})",
           R"({"known_issues": [{"id": "a", "message": {"en": "x"}}, "text"]})",
           R"({"known_issues": [{"id": "a", "message": {"en": "x"}, "versions": [1]}]})",
       }) {
    EXPECT_THROW(parse(text), json::JsonFormatError) << text;
  }
}

// ---- the controller --------------------------------------------------------------------------------

class LanguageHolder : public state::Controller<std::string> {
 public:
  LanguageHolder() : Controller("en") {}
  // setState notifies the watchers, so a new code reaches the controller through the overridden
  // language provider and starts another fetch.
  void set(std::string code) { setState(std::move(code)); }
};
const state::ControllerProvider<LanguageHolder> testLanguageProvider([](state::Ref&) {
  return std::make_unique<LanguageHolder>();
});

// The texts go into the JSON without escaping, so they must not contain quotes or backslashes.
std::string configWith(const std::string& en, const std::string& fa) {
  return R"({"maintenance":{"active":true,"message":{"en":")" + en + R"(","fa":")" + fa + R"("}}})";
}

class RemoteConfigControllerTest : public ::testing::Test {
 protected:
  // The overrides need the address of a running server. Members are constructed before SetUp, so
  // server_ already exists here.
  void SetUp() override {
    network::TransportDiagnostics::instance().setSinkForTesting([](const std::string&) {});
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
        network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(
            std::make_shared<network::ManualConnectivitySource>(std::vector{network::LinkTransport::wifi}))),
        remoteConfigLanguageProvider.overrideWith(
            [](state::Ref& ref) { return ref.watch(testLanguageProvider); }),
    });
  }
  void TearDown() override {
    // The container goes first, while the server and the clock override still exist and the silent
    // sink is still in place.
    container_.reset();
    network::TransportDiagnostics::instance().setSinkForTesting(nullptr);
  }
  // Reading is what creates the controller and starts the first fetch, so tests script the server
  // before they call this.
  const RemoteConfig& config() { return container_->read(remoteConfigControllerProvider); }

  async::FakeClock clock_;
  // Built from clock_ and therefore declared after it; members are destroyed in reverse, so the
  // override ends before the clock does.
  async::ScopedClockOverride clockOverride_{clock_};
  TestHttpServer server_;
  std::unique_ptr<state::ProviderContainer> container_;
};

TEST_F(RemoteConfigControllerTest, TheFirstReadFetchesWithoutAuthorizationAndFailuresKeepWhatIsInForce) {
  // Answers are dealt in order of request. The first read disables sharing, the three refreshes
  // meet a 503 whose body would enable it again, a wrong type and broken JSON, and the fifth
  // request hangs.
  server_.onSequence("GET", "/api/v1/client-config",
                     {ScriptedResponse::json(200, R"({"disabled_features":["sharing"]})"),
                      ScriptedResponse::json(503, R"({"disabled_features":[]})"),
                      ScriptedResponse::json(200, R"({"maintenance":"down"})"),
                      ScriptedResponse::json(200, "not json"),
                      ScriptedResponse::withMode(ScriptedResponse::Mode::hang)});
  EXPECT_EQ(config(), RemoteConfig{}) << "the default until an answer arrives";
  ASSERT_TRUE(corvanta::test::runUntil([&] { return config().isDisabled(RemoteFeature::sharing); }));
  EXPECT_EQ(server_.requests().at(0).header("authorization"), "");

  auto& controller = container_->controller(remoteConfigControllerProvider);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(corvanta::test::runTask(controller.refresh()).ok()) << "never fails";
    EXPECT_TRUE(config().isDisabled(RemoteFeature::sharing)) << "attempt " << i;
  }

  // A service that does not answer: given up after 5 s.
  std::optional<async::Outcome<void>> timedOut;
  async::TaskScope tasks;
  async::spawn(tasks, controller.refresh(), [&](async::Outcome<void> o) { timedOut = std::move(o); });
  // One first read, three refreshes and this one make 5 requests. The clock may move only when the
  // last is under way.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return server_.count("GET", "/api/v1/client-config") == 5; }));
  clock_.advance(std::chrono::milliseconds(4999));
  corvanta::test::drainMainLoop();
  // Stopping at 4999 ms shows that the limit is not shorter; a single jump of 5 s would hide that.
  EXPECT_FALSE(timedOut.has_value());
  clock_.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return timedOut.has_value(); }));
  // A timeout also ends the refresh as a success, and the earlier configuration stays.
  EXPECT_TRUE(timedOut->ok());
  EXPECT_TRUE(config().isDisabled(RemoteFeature::sharing));
}

TEST_F(RemoteConfigControllerTest, AChangeOfLanguageFetchesAgainAndGivesItsTexts) {
  server_.on("GET", "/api/v1/client-config", ScriptedResponse::json(200, configWith("Down tonight", "امشب قطع است")));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return config().maintenanceMessage.has_value(); }));
  EXPECT_EQ(config().maintenanceMessage, "Down tonight");
  container_->controller(testLanguageProvider).set("fa");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return config().maintenanceMessage == "امشب قطع است"; }));
  // No refresh is called here, so the second request can only come from the language change.
  EXPECT_EQ(server_.count("GET", "/api/v1/client-config"), 2u);
}

TEST_F(RemoteConfigControllerTest, AnOlderRefreshThatAnswersLastIsDropped) {
  // A refresh in English answers slowly; the one started by the change to Persian answers at once.
  ScriptedResponse slow = ScriptedResponse::json(200, configWith("From the first fetch", "از درخواست اول"));
  slow.mode = ScriptedResponse::Mode::slow;
  // Pieces of 16 bytes, 30 ms apart, keep this answer arriving while the next request is made and
  // answered.
  slow.chunkSize = 16;
  slow.chunkDelay = std::chrono::milliseconds(30);
  server_.onSequence("GET", "/api/v1/client-config",
                     {ScriptedResponse::json(200, "{}"), slow,
                      ScriptedResponse::json(200, configWith("From the second fetch", "از درخواست دوم"))});
  // Uses up the first scripted answer, so the slow one goes to the explicit refresh.
  config();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return server_.count("GET", "/api/v1/client-config") == 1; }));
  bool olderDone = false;
  async::TaskScope tasks;
  async::spawn(tasks, container_->controller(remoteConfigControllerProvider).refresh(),
               [&](async::Outcome<void>) { olderDone = true; });
  // The slow request must reach the server before the language changes, or the newer request could
  // be dealt the slow answer.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return server_.count("GET", "/api/v1/client-config") == 2; }));
  container_->controller(testLanguageProvider).set("fa");

  // Waiting for olderDone gives the late answer its chance to overwrite the newer text. The
  // message alone would be there too early to prove anything.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return olderDone && config().maintenanceMessage.has_value(); }));
  EXPECT_EQ(config().maintenanceMessage, "از درخواست دوم");
  EXPECT_EQ(server_.count("GET", "/api/v1/client-config"), 3u);
}

}  // namespace
}  // namespace corvanta::config
