/*
 * Checks the support conversation by sending plain requests to a hosted service and reading status
 * codes and JSON bodies, with no client in between. The first test follows one conversation from
 * nothing to closed and reopened, where each request depends on the state the previous one left.
 * The second flips a switch on the host's state to get the refusal for unstaffed support.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::test {
namespace {

using SupportJsonValue = nlohmann::json;

TEST(DevSupportRoutes, OneConversationPerAccountThatRecognisesRepeatedMessages) {
  DevServiceHost host;
  const std::string token = host.signIn();
  // Before the first message the answer is the JSON literal null with nothing around it, so the
  // raw text is compared.
  EXPECT_EQ(host.send("GET", "/support/conversation", token).body, "null");
  EXPECT_EQ(host.send("GET", "/support/conversation", "").status, 401);

  const std::string message = R"({"body":"Hello","client_message_id":"k1"})";
  auto first = host.send("POST", "/support/messages", token, message);
  ASSERT_EQ(first.status, 201);
  auto again = host.send("POST", "/support/messages", token, message);
  // Sending the same client_message_id again must return the stored message, so a client can retry
  // without posting twice.
  EXPECT_EQ(SupportJsonValue::parse(again.body)["message"], SupportJsonValue::parse(first.body)["message"]);

  auto conversation = SupportJsonValue::parse(host.send("GET", "/support/conversation", token).body);
  EXPECT_EQ(conversation["status"], "waiting_support");
  ASSERT_EQ(conversation["messages"].size(), 1u);
  EXPECT_EQ(conversation["messages"][0]["client_message_id"], "k1");
  // Signing in with another number gives another account, which must not see this conversation.
  EXPECT_EQ(host.send("GET", "/support/conversation", host.signIn("+15550000002")).body, "null") << "another account";

  EXPECT_EQ(host.send("POST", "/support/satisfaction", token, R"({"satisfaction":"satisfied"})").status, 204);
  // Closing makes the next message conflict; the same text is accepted once the conversation is
  // reopened.
  EXPECT_EQ(host.send("POST", "/support/close", token).status, 204);
  auto closed = host.send("POST", "/support/messages", token, R"({"body":"More"})");
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(SupportJsonValue::parse(closed.body)["detail"], "conversation_closed");
  EXPECT_EQ(host.send("POST", "/support/reopen", token).status, 204);
  EXPECT_EQ(host.send("POST", "/support/messages", token, R"({"body":"More"})").status, 201);

  EXPECT_EQ(SupportJsonValue::parse(host.send("GET", "/support/telegram", token).body)["username"], "corvanta_support");
  EXPECT_EQ(SupportJsonValue::parse(host.send("GET", "/support/telegram-status", token).body)["status"], "no_alert");
}

TEST(DevSupportRoutes, TheSwitchCanLeaveSupportUnstaffed) {
  DevServiceHost host;
  // Set before the request is sent, because the refusal depends on the switch being on when the
  // message arrives.
  host.state.switches.supportUnavailable = true;
  auto refused = host.send("POST", "/support/messages", host.signIn(), R"({"body":"Hello"})");
  EXPECT_EQ(refused.status, 503);
  EXPECT_TRUE(SupportJsonValue::parse(refused.body)["detail"].is_string());
}

}  // namespace
}  // namespace corvanta::test
