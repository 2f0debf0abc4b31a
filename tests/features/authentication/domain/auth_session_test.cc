/*
 * Checks how a session turns into JSON text and back, and when it counts as expired. The tests
 * start from one sample session, except the one about time offsets, which reads text written out
 * by hand. The written text is compared whole, so a renamed key or a changed time format shows up
 * here.
 */
#include "features/authentication/domain/auth_session.h"

#include <gtest/gtest.h>

namespace corvanta::authentication {
namespace {

// The Telegram id is 2^53 + 1, the first whole number a double cannot hold: a reader going through
// floating point would give 9007199254740992. The refresh expiry carries 5 microseconds to show
// that they survive.
AuthSession sample() {
  AuthSession s;
  s.userId = "u1";
  s.telegramId = 9007199254740993;
  s.firstName = "Ada";
  s.accessToken = "at";
  s.expiresAt = time::DateTime::utcFromFields(2025, 3, 1, 8, 15);
  s.refreshToken = "rt";
  s.refreshExpiresAt = time::DateTime::utcFromFields(2025, 4, 1, 0, 0, 0, 5);
  return s;
}

TEST(AuthSessionJson, RoundTripsWithUtcTimesAndNullOptionals) {
  const std::string text = sessionToJson(sample());
  EXPECT_EQ(text,
            R"({"user_id":"u1","telegram_id":9007199254740993,"first_name":"Ada","last_name":null,"username":null,)"
            R"("access_token":"at","expires_at":"2025-03-01T08:15:00.000Z","refresh_token":"rt",)"
            R"("refresh_expires_at":"2025-04-01T00:00:00.000005Z"})");
  EXPECT_EQ(sessionFromJson(text), sample());

  auto named = sample();
  named.lastName = "Lovelace";
  named.username = "ada";
  EXPECT_EQ(sessionFromJson(sessionToJson(named)), named);
}

TEST(AuthSessionJson, TimesWithOffsetsBecomeUtc) {
  auto read = sessionFromJson(
      R"({"user_id":"u","telegram_id":1,"first_name":"A","last_name":null,"username":null,"access_token":"a",)"
      R"("expires_at":"2025-03-01T10:15:00+02:00","refresh_token":"r","refresh_expires_at":"2025-03-02T00:00:00Z"})");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->expiresAt.isUtc());
  EXPECT_EQ(read->expiresAt, time::DateTime::utcFromFields(2025, 3, 1, 8, 15));
}

TEST(AuthSessionJson, ContentThatIsNotASessionReadsAsNone) {
  const std::string good = sessionToJson(sample());
  auto replaced = [&](const std::string& from, const std::string& to) {
    // The copy is spoiled in one place, so a rejection comes from that field. `from` must occur in
    // the good text, since replace throws on a position of npos.
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  for (const std::string& bad : {std::string("not json"), std::string("[1]"), std::string("{}"),
                                 replaced("9007199254740993", "\"9007199254740993\""),
                                 replaced("\"last_name\":null,", ""), replaced("\"at\"", "5"),
                                 replaced("2025-03-01T08:15:00.000Z", "soon"), replaced("\"Ada\"", "null")}) {
    EXPECT_FALSE(sessionFromJson(bad)) << bad;
  }
}

// The expiry instant itself already counts as expired; one microsecond earlier does not.
TEST(AuthSession, ExpiresWhenItsExpiryIsNotAfterNow) {
  auto s = sample();
  const auto at = s.expiresAt.instant();
  EXPECT_TRUE(s.isExpired(at));
  EXPECT_FALSE(s.isExpired(at - std::chrono::microseconds(1)));
  EXPECT_TRUE(s.isExpired(at + std::chrono::microseconds(1)));
}

}  // namespace
}  // namespace corvanta::authentication
