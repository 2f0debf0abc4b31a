/*
 * Reads support conversations from JSON text and writes one back, checking how lenient the mapping
 * is at each point. Missing keys, unknown words and list entries that are not objects are
 * tolerated, while a known key with a value of the wrong type fails the whole read. The last test
 * fixes the written form, in which times are in UTC and the sync error is left out, and reads it
 * back for comparison.
 */
#include "features/support/data/support_json.h"

#include <gtest/gtest.h>

#include "core/json/json_format_error.h"

namespace corvanta::support {
namespace {

// Throws JsonFormatError when a known key holds a value of the wrong type; no partly read
// conversation comes back.
SupportConversation readConversation(const std::string& text) {
  auto document = json::JsonDocument::parse(text);
  return SupportConversationJson::fromJson(document.root().asObject());
}

time::DateTime utcAt(int year, unsigned month, unsigned day, unsigned hour, unsigned minute) {
  return time::DateTime::utcFromFields(year, month, day, hour, minute);
}

TEST(SupportJson, AnEmptyObjectIsAnOpenConversationWithNothingSet) {
  const auto c = readConversation("{}");
  EXPECT_EQ(c, SupportConversation{});
  EXPECT_EQ(c.id, "");
  EXPECT_EQ(c.status, SupportConversationStatus::open);
  EXPECT_TRUE(c.messages.empty());
  EXPECT_FALSE(c.targetHours || c.lastMessageAt || c.syncError || c.accountUsername);
}

TEST(SupportJson, UnknownWordsFallBackAndNothingIsSorted) {
  struct Case {
    const char* status;
    SupportConversationStatus expected;
  };
  // Words are matched exactly: "WAITING_USER" in capitals reads as open, just as null does.
  for (const Case& c : std::vector<Case>{{R"("open")", SupportConversationStatus::open},
                                         {R"("WAITING_USER")", SupportConversationStatus::open},
                                         {"null", SupportConversationStatus::open},
                                         {R"("waiting_support")", SupportConversationStatus::waitingSupport},
                                         {R"("waiting_user")", SupportConversationStatus::waitingUser},
                                         {R"("closed")", SupportConversationStatus::closed}}) {
    EXPECT_EQ(readConversation(std::string(R"({"status":)") + c.status + "}").status, c.expected) << c.status;
  }

  // The five list entries give three messages, since 7 and "text" are skipped. The rest keep their
  // order: m2 stays first although it has the later time.
  const auto c = readConversation(R"({
    "id": "c1", "sync_error": "session_expired", "target_hours": 24, "last_message_at": "yesterday",
    "waiting_since": "2026-03-01T10:00:00+02:00", "unknown": {"a": 1},
    "messages": [
      {"id": "m2", "direction": "Inbound", "state": "queued", "created_at": "2026-03-02T08:00:00Z", "body": "later"},
      7,
      {"id": "m1", "direction": "inbound", "state": "failed", "client_message_id": null},
      "text",
      {"state": "sent"}
    ]})");
  EXPECT_EQ(c.syncError, SupportSyncError::sessionExpired);
  EXPECT_EQ(c.targetHours, 24);
  EXPECT_EQ(c.lastMessageAt, std::nullopt) << "unparseable";
  // 10:00 at +02:00 is 08:00 in UTC.
  EXPECT_EQ(c.waitingSince, utcAt(2026, 3, 1, 8, 0));
  ASSERT_EQ(c.messages.size(), 3u);
  EXPECT_EQ(c.messages[0].id, "m2");
  EXPECT_EQ(c.messages[0].direction, SupportMessageDirection::outbound) << "only the exact word is inbound";
  EXPECT_EQ(c.messages[0].state, SupportMessageState::sending);
  EXPECT_EQ(c.messages[1].id, "m1");
  EXPECT_EQ(c.messages[1].direction, SupportMessageDirection::inbound);
  EXPECT_EQ(c.messages[1].createdAt, time::DateTime::utc(time::Instant{})) << "no time: the epoch, same place";
  EXPECT_EQ(c.messages[2].id, "");
  EXPECT_EQ(c.messages[2].body, "");
  EXPECT_EQ(c.messages[2].state, SupportMessageState::sent);

  std::vector<std::string> visible;
  for (const auto& m : c.visibleMessages()) visible.push_back(m.id);
  EXPECT_EQ(visible, (std::vector<std::string>{"m2", ""})) << "the failed one is left out";
  EXPECT_EQ(parseSupportMessageDirection(std::nullopt), SupportMessageDirection::outbound);
}

TEST(SupportJson, AValueOfTheWrongTypeFailsTheWholeRead) {
  // The type decides, not the content: the number 17 as a time fails the read, while the string
  // "yesterday" was read above as no time.
  for (const char* text : {R"({"messages":"none"})", R"({"target_hours":1.5})", R"({"target_hours":"24"})",
                           R"({"id":5})", R"({"status":true})", R"({"last_message_at":17})",
                           R"({"messages":[{"body":3}]})", R"({"messages":[{"created_at":{}}]})",
                           R"({"messages":[{"client_message_id":1}]})"}) {
    EXPECT_THROW(readConversation(text), json::JsonFormatError) << text;
  }
}

TEST(SupportJson, TheWrittenFormReadsBackTheSameWithoutTheSyncError) {
  SupportConversation c;
  c.id = "c9";
  c.status = SupportConversationStatus::waitingUser;
  c.accountUsername = "someone";
  // An offset and a fraction together: 10:30:00.250 at +03:30 must be written as 07:00:00.250Z.
  c.lastMessageAt = time::parseIso8601("2026-03-02T10:30:00.250+03:30");
  c.syncError = SupportSyncError::unavailable;
  c.closedBy = "support";
  c.satisfaction = "satisfied";
  c.targetHours = 12;
  SupportMessage m;
  m.id = "m1";
  m.clientMessageId = "abc";
  m.direction = SupportMessageDirection::inbound;
  m.body = "Hello \"there\"\nسلام";
  m.state = SupportMessageState::sent;
  m.createdAt = utcAt(2026, 3, 2, 7, 0);
  // The second message has only default values, so the round trip covers unset fields as well.
  c.messages = {m, SupportMessage{}};

  const std::string text = SupportConversationJson::toJson(c);
  // rfind with position 0 can match at the start only, so a result of 0 means the text begins with
  // this. Key order and the nulls written for unset fields are therefore part of the check.
  EXPECT_EQ(text.rfind(R"({"id":"c9","status":"waiting_user","account_username":"someone","last_message_at":"2026-03-02T07:00:00.250Z","sync_error":null,"closed_by":"support","satisfaction":"satisfied","waiting_since":null,"target_hours":12,"messages":[{"id":"m1","client_message_id":"abc","direction":"inbound",)", 0), 0u)
      << text;
  // The sync error was set above but is written as null, so the expected conversation differs from
  // the first one in that field alone.
  auto expected = c;
  expected.syncError.reset();
  EXPECT_EQ(readConversation(text), expected);
  EXPECT_TRUE(readConversation(text).lastMessageAt->isUtc());
}

}  // namespace
}  // namespace corvanta::support
