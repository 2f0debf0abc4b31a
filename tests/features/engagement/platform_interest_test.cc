/*
 * Runs the platform-interest repository and its controller against a local HTTP server with
 * scripted answers, so that both the request sent and the parsing of the answer are checked. The
 * repository tests call `read` and `register_` directly; the controller tests go through a
 * container and look at the controller's state around a registration. Tasks are mostly driven to
 * their end by `runTask`, which hands back an outcome holding a value or an error. An answer has
 * to be scripted before the call that meets it, and the server's request counts add up over a
 * whole test.
 */
#include "features/engagement/application/platform_interest_controller.h"

#include <gtest/gtest.h>

#include "core/async/fake_clock.h"
#include "core/json/json_format_error.h"
#include "core/network/network_errors.h"
#include "features/engagement/data/platform_interest_repository.h"
#include "tests/core/async/run_task.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/engagement/engagement_test_support.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;
using network::test::failedWith;
using testing_support::EngagementHarness;
using testing_support::watchLoaded;
using Keys = std::set<std::string>;

constexpr const char* kInterests = "/api/v1/engagement/interests";

class PlatformInterestRepositoryTest : public testing::Test {
 protected:
  // Declared before `repository_`, which takes its base address from it; members are built in the
  // order of declaration.
  corvanta::test::TestHttpServer server_;
  PlatformInterestRepository repository_{server_.url("/api/v1/"), std::make_shared<network::SoupHttpClient>()};
};

TEST_F(PlatformInterestRepositoryTest, ReadsAndRegisters) {
  // The repeated "windows" collapses because the keys are read into a set: three entries give two
  // keys.
  server_.on("GET", kInterests, ScriptedResponse::json(200, R"(["windows","ios","windows"])"));
  server_.on("POST", kInterests, ScriptedResponse::json(204, ""));
  EXPECT_EQ(corvanta::test::runTask(repository_.read("tk")).get(), (Keys{"ios", "windows"}));
  // `back()` is the latest request, so these checks have to come before the next call is made.
  EXPECT_EQ(server_.requests().back().header("authorization"), "Bearer tk");
  ASSERT_TRUE(corvanta::test::runTask(repository_.register_("tk", "ios")).ok());
  EXPECT_EQ(server_.requests().back().body, R"({"feature_key":"ios"})");
  EXPECT_EQ(server_.requests().back().header("content-type"), "application/json");

  // An unknown key is turned down before a request goes out: the POST count stays at the 1 left by
  // "ios".
  auto unknown = corvanta::test::runTask(repository_.register_("tk", "android"));
  EXPECT_TRUE(failedWith<std::invalid_argument>(unknown));
  EXPECT_EQ(server_.count("POST", kInterests), 1u);
}

TEST_F(PlatformInterestRepositoryTest, RefusalsBadBodiesAndTimeOuts) {
  // All three are valid JSON but not a list of strings. In `["ios",3]` one wrong element fails the
  // whole read; "ios" is not returned on its own.
  for (const char* body : {R"({"keys":[]})", R"(["ios",3])", "null"}) {
    server_.on("GET", kInterests, ScriptedResponse::json(200, body));
    EXPECT_TRUE(failedWith<json::JsonFormatError>(corvanta::test::runTask(repository_.read("tk")))) << body;
  }
  // The body is a well-formed empty list, so the refusal comes from the status alone: 201 does not
  // pass for 200.
  server_.on("GET", kInterests, ScriptedResponse::json(201, "[]"));
  auto refused = corvanta::test::runTask(repository_.read("tk"));
  ASSERT_TRUE(failedWith<PlatformInterestStateError>(refused));
  server_.on("POST", kInterests, ScriptedResponse::json(200, ""));
  auto registration = corvanta::test::runTask(repository_.register_("tk", "windows"));
  // Rethrown by hand because the message is checked as well as the type; an exception of another
  // type would leave the test body.
  try {
    std::rethrow_exception(registration.error);
  } catch (const PlatformInterestStateError& e) {
    EXPECT_STREQ(e.what(), "Interest registration refused");
  }

  server_.on("GET", kInterests, ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  async::FakeClock clock;
  // In place before the read starts, so that its time limit runs on the fake clock and the test
  // need not wait in real time.
  async::ScopedClockOverride useClock(clock);
  async::TaskScope scope;
  std::optional<async::Outcome<Keys>> outcome;
  async::spawn(scope, repository_.read("tk"), [&outcome](async::Outcome<Keys> o) { outcome = std::move(o); });
  // Three bad bodies, the 201 and this hanging read make 3 + 1 + 1 = 5. Waiting for it to arrive
  // means the clock moves only once the request is under way.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("GET", kInterests) == 5u; }));
  clock.advance(std::chrono::seconds(15));
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  EXPECT_TRUE(failedWith<network::TimeoutException>(*outcome));
}

class PlatformInterestControllerTest : public testing::Test {
 protected:
  EngagementHarness h_;
};

TEST_F(PlatformInterestControllerTest, RegisteringGrowsTheSet) {
  h_.server.on("GET", kInterests, ScriptedResponse::json(200, R"(["windows"])"));
  h_.server.on("POST", kInterests, ScriptedResponse::json(204, ""));
  const auto& provider = platformInterestControllerProvider("u1");
  auto watching = watchLoaded(*h_.container, provider);
  auto& interests = h_.container->controller(provider);
  async::TaskScope scope;
  std::optional<async::Outcome<void>> outcome;
  // Spawned rather than run to its end, so the loading state can be seen while the POST is still
  // open.
  async::spawn(scope, interests.register_("ios"), [&outcome](async::Outcome<void> o) { outcome = o; });
  EXPECT_TRUE(interests.state().isLoading());
  // A second tap while the first runs sends nothing.
  EXPECT_TRUE(corvanta::test::runTask(interests.register_("ios")).ok());
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->ok());
  // The GET answer still lists only "windows", so "ios" gets into the set through the accepted
  // POST and not through another read.
  EXPECT_EQ(*interests.state().valueOrNull(), (Keys{"ios", "windows"}));
  EXPECT_EQ(h_.server.count("POST", kInterests), 1u);
}

TEST_F(PlatformInterestControllerTest, AFailedRegistrationKeepsTheOtherPlatformsRow) {
  h_.server.on("GET", kInterests, ScriptedResponse::json(200, R"(["windows"])"));
  // Registration succeeds with 204; a 200 counts as a refusal.
  h_.server.on("POST", kInterests, ScriptedResponse::json(200, ""));
  const auto& provider = platformInterestControllerProvider("u1");
  auto watching = watchLoaded(*h_.container, provider);
  auto& interests = h_.container->controller(provider);
  auto outcome = corvanta::test::runTask(interests.register_("ios"));
  EXPECT_TRUE(failedWith<PlatformInterestStateError>(outcome));
  EXPECT_FALSE(interests.state().isLoading());
  // The error does not wipe the set read earlier, and the refused "ios" is not left in it.
  EXPECT_EQ(*interests.state().valueOrNull(), Keys{"windows"});
}

}  // namespace
}  // namespace corvanta::engagement
