/*
 * Converts a session to JSON text and back, and tells whether it has expired by the system clock.
 * Both directions use the same nine keys, so a key renamed or added must change in both. Reading
 * is all or nothing: a text that does not fit gives nullopt, not a partly filled session.
 */
#include "features/authentication/domain/auth_session.h"

#include <chrono>

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"

namespace corvanta::authentication {

bool AuthSession::isExpired() const {
  // The clock is cut to microseconds before the overload that takes a time compares it.
  return isExpired(std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

std::string sessionToJson(const AuthSession& session) {
  json::JsonTextWriter w;
  w.beginObject();
  w.field("user_id", session.userId);
  w.field("telegram_id", session.telegramId);
  w.field("first_name", session.firstName);
  w.field("last_name", session.lastName);
  w.field("username", session.username);
  w.field("access_token", session.accessToken);
  // Both times are written in UTC, so the text does not depend on the machine's time zone.
  w.field("expires_at", time::toIso8601String(session.expiresAt.toUtc()));
  w.field("refresh_token", session.refreshToken);
  w.field("refresh_expires_at", time::toIso8601String(session.refreshExpiresAt.toUtc()));
  w.endObject();
  return w.take();
}

namespace {

std::optional<time::DateTime> utcTime(const json::JsonObject& o, std::string_view key) {
  auto parsed = time::parseIso8601(o.requiredStringView(key));
  // A time that cannot be parsed is reported by nullopt, which the caller has to test.
  if (!parsed) return std::nullopt;
  return parsed->toUtc();
}

std::optional<std::string> nullableString(const json::JsonObject& o, std::string_view key) {
  // The key must be there (written as null when absent); null or text only.
  if (!o.find(key)) o.failField(key, "missing");
  return o.optionalString(key);
}

}  // namespace

std::optional<AuthSession> sessionFromJson(std::string_view text) {
  try {
    auto doc = json::JsonDocument::parse(text);
    auto root = doc.root();
    // Valid JSON such as [] or 42 is still not a session.
    if (!root.isObject()) return std::nullopt;
    auto o = root.asObject();
    AuthSession s;
    s.userId = o.requiredString("user_id");
    s.telegramId = o.requiredInt("telegram_id");
    s.firstName = o.requiredString("first_name");
    s.lastName = nullableString(o, "last_name");
    s.username = nullableString(o, "username");
    s.accessToken = o.requiredString("access_token");
    auto expires = utcTime(o, "expires_at");
    s.refreshToken = o.requiredString("refresh_token");
    auto refreshExpires = utcTime(o, "refresh_expires_at");
    // One unreadable time refuses the whole session. A time already past is accepted here;
    // isExpired judges that separately.
    if (!expires || !refreshExpires) return std::nullopt;
    s.expiresAt = *expires;
    s.refreshExpiresAt = *refreshExpires;
    return s;
  } catch (const json::JsonFormatError&) {
    // Other exceptions, such as std::bad_alloc, still reach the caller, so they are not mistaken
    // for bad content.
    return std::nullopt;
  }
}

}  // namespace corvanta::authentication
