/*
 * Drives the links channel from the platform's side of a paired messenger and watches which
 * destination ends up pending in the link controller. Once constructed, the channel calls "ready"
 * and hands over a start-up link if it has one; after that the platform sends "open" for free text
 * and "openUri" for URIs of the own scheme. Answers arrive through the main loop, so a test has to
 * run it before looking at results.
 */
#include "app/links/links_channel.h"

#include <gtest/gtest.h>

#include "core/navigation/incoming_link_controller.h"
#include "core/navigation/pending_link_store.h"
#include "core/storage/preferences.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::app {
namespace {

using engine::EncodableValue;
using engine::MethodResponse;

async::Task<std::optional<std::string>> nobody() { co_return std::nullopt; }

class AppLinksChannelTest : public testing::Test {
 protected:
  // Plays the platform runner: it notes each method the channel calls and answers with success.
  AppLinksChannelTest() {
    runner_.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
      received_.push_back(call.method);
      r->success();
    });
  }

  // Sends one call as the runner and runs the loop until the answer arrives. The drain afterwards
  // lets work left by the call finish, so pending() can be read at once. If the wait fails, the
  // test is marked failed and a no_answer error is returned instead of reading an empty optional.
  MethodResponse call(const std::string& method, EncodableValue argument) {
    std::optional<MethodResponse> answer;
    runner_.invokeMethod(method, std::move(argument), [&answer](const MethodResponse& r) { answer = r; });
    EXPECT_TRUE(corvanta::test::runUntil([&answer] { return answer.has_value(); }));
    corvanta::test::drainMainLoop();
    return answer.value_or(MethodResponse::error("no_answer"));
  }
  std::optional<navigation::LinkDestination> pending() const {
    return links_.state() ? std::optional(links_.state()->destination) : std::nullopt;
  }

  corvanta::test::TempDir dir_;
  engine::MessengerPair messengers_;
  // Built after messengers_, whose platform end it uses; links_ likewise needs dir_ for its file,
  // so the order of these members matters.
  engine::MethodChannel runner_{messengers_.platform(), "corvanta/links"};
  navigation::IncomingLinkController links_{
      std::make_shared<navigation::PendingLinkStore>(storage::Preferences::openSync(dir_.file("p.json"))), nobody};
  std::vector<std::string> received_;
};

TEST_F(AppLinksChannelTest, CallsReadyAndTakesTheStartupLink) {
  LinksChannel channel(messengers_.application(), links_, std::string("corvanta://open/library"));
  // Waits for both conditions, since seeing "ready" alone would not show that the link has been
  // taken yet.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !received_.empty() && pending(); }));
  EXPECT_EQ(received_, std::vector<std::string>{"ready"});
  EXPECT_EQ(pending(), navigation::LinkDestination::library);
}

TEST_F(AppLinksChannelTest, OpenTakesOwnLinksAndMessageLinksInText) {
  LinksChannel channel(messengers_.application(), links_, std::nullopt);
  EXPECT_EQ(call("open", EncodableValue(std::string("see https://t.me/durov/12"))).kind, MethodResponse::Kind::success);
  EXPECT_EQ(pending(), navigation::LinkDestination::message);
  EXPECT_EQ(call("open", EncodableValue(std::string("corvanta://open/sign-in"))).kind, MethodResponse::Kind::success);
  EXPECT_EQ(pending(), navigation::LinkDestination::signIn);
  // Not a string, not a link, another method: answered, ignored.
  EXPECT_EQ(call("open", EncodableValue(int64_t{5})).kind, MethodResponse::Kind::success);
  EXPECT_EQ(call("open", EncodableValue(std::string("nonsense"))).kind, MethodResponse::Kind::success);
  EXPECT_EQ(call("other", EncodableValue()).kind, MethodResponse::Kind::success);
  EXPECT_EQ(pending(), navigation::LinkDestination::signIn);
}

TEST_F(AppLinksChannelTest, OpenUriRefusesEverythingButTheOwnScheme) {
  LinksChannel channel(messengers_.application(), links_, std::nullopt);
  for (EncodableValue refused : {EncodableValue(std::string("https://t.me/durov/12")), EncodableValue(std::string("file:///etc/passwd")),
                                 EncodableValue(std::string("not a uri")), EncodableValue(int64_t{1})}) {
    auto answer = call("openUri", refused);
    EXPECT_EQ(answer.kind, MethodResponse::Kind::error);
    EXPECT_EQ(answer.code, "unsupported_link");
    // No refused argument becomes pending, so the state stays empty through all four rounds.
    EXPECT_FALSE(pending());
  }
  // The scheme is matched regardless of case, so the upper-case form is accepted where the four
  // above were refused.
  EXPECT_EQ(call("openUri", EncodableValue(std::string("CORVANTA://open/library"))).kind, MethodResponse::Kind::success);
  EXPECT_FALSE(pending()) << "the own scheme, but not one of the program's links";
  EXPECT_EQ(call("openUri", EncodableValue(std::string("corvanta://open/library"))).kind, MethodResponse::Kind::success);
  EXPECT_EQ(pending(), navigation::LinkDestination::library);
}

TEST_F(AppLinksChannelTest, WithoutTheRunnerReadyFailsQuietly) {
  // No handler is set on the other end of this pair, so the channel's "ready" has no taker;
  // draining the loop lets that failure play out inside the test.
  engine::MessengerPair alone;
  LinksChannel channel(alone.application(), links_, std::nullopt);
  corvanta::test::drainMainLoop();
  SUCCEED();
}

}  // namespace
}  // namespace corvanta::app
