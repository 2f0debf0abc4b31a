/*
 * Builds JSON answers, reads query values, and formats times and random hex for the route
 * handlers. The functions keep no state of their own and build on each other: refusal goes through
 * jsonAnswer, and intOr reads through queryOr. Times come out in UTC, to the whole second.
 */
#include "tools/dev_service/route_helpers.h"

#include <glib.h>

namespace corvanta::dev {

DevResponse jsonAnswer(int status, const nlohmann::json& body) { return DevResponse{status, body.dump()}; }

DevResponse refusal(int status, const std::string& detail) { return jsonAnswer(status, {{"detail", detail}}); }

std::string queryOr(const DevRequest& request, const std::string& name, const std::string& fallback) {
  auto it = request.query.find(name);
  // A parameter that is present but empty gives the empty string, not the fallback.
  return it == request.query.end() ? fallback : it->second;
}

std::int64_t intOr(const DevRequest& request, const std::string& name, std::int64_t fallback) {
  try {
    // std::stoll throws when no number leads the text or it is out of range, which selects the
    // fallback; trailing text is ignored, so "12abc" gives 12.
    return std::stoll(queryOr(request, name, std::to_string(fallback)));
  } catch (...) {
    return fallback;
  }
}

std::string digitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

std::string asciiLower(std::string text) {
  for (auto& c : text) c = g_ascii_tolower(c);
  return text;
}

std::string isoUtc(long long unixSeconds) {
  GDateTime* time = g_date_time_new_from_unix_utc(unixSeconds);
  gchar* text = g_date_time_format(time, "%Y-%m-%dT%H:%M:%SZ");
  std::string out = text;
  g_free(text);
  g_date_time_unref(time);
  return out;
}

std::string utcNow(int plusSeconds) {
  GDateTime* now = g_date_time_new_now_utc();
  GDateTime* at = g_date_time_add_seconds(now, plusSeconds);
  gchar* text = g_date_time_format(at, "%Y-%m-%dT%H:%M:%SZ");
  std::string out = text;
  g_free(text);
  g_date_time_unref(at);
  g_date_time_unref(now);
  return out;
}

std::string randomHex(int bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    // The upper bound is exclusive, so b stays within 0 to 255 and both halves index kHex: 181
    // gives "b5".
    const auto b = g_random_int_range(0, 256);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace corvanta::dev
