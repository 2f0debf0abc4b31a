// Sign-in endpoints of the stand-in service: phone and code, the two-step password, QR sign-in,
// session refresh and logout, the devices of the account, Telegram disconnection and account
// deletion. Any phone number is accepted; the expected code is printed to this service's log.
// Numbers ending in "00" ask for the two-step password "corvanta". A QR code counts as scanned at
// its third poll (the demo account "+15550000000"). Deleting an account takes its phone number as
// the confirmation.

#include <glib.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {

namespace {

struct Challenge {
  std::string phone;
  std::string code;
  bool needsPassword = false;
  bool codeAccepted = false;
};

struct User {
  std::string id;
  std::int64_t telegramId = 0;
  std::string phone;
};

// A signed-in device: its tokens lead back to it.
struct Grant {
  User user;
  std::string deviceId;
};

struct Device {
  std::string platform;
  std::string firstSeenAt;
  std::string lastSeenAt;
};

struct QrChallenge {
  std::int64_t expiresAtUs = 0;  // monotonic microseconds
  int polls = 0;
};

struct AuthData {
  std::map<std::string, Challenge> challenges;
  std::map<std::string, QrChallenge> qrChallenges;
  std::map<std::string, Grant> refreshTokens;
  std::map<std::string, Grant> accessTokens;
  std::map<std::string, std::map<std::string, Device>> devices;  // user id -> device id -> device
};

std::string utcNow(int plusSeconds = 0) {
  GDateTime* now = g_date_time_new_now_utc();
  GDateTime* at = g_date_time_add_seconds(now, plusSeconds);
  gchar* text = g_date_time_format(at, "%Y-%m-%dT%H:%M:%SZ");
  std::string out = text;
  g_free(text);
  g_date_time_unref(at);
  g_date_time_unref(now);
  return out;
}

// Ends every token of one device.
void forgetDevice(AuthData& data, const std::string& userId, const std::string& deviceId) {
  for (auto* tokens : {&data.refreshTokens, &data.accessTokens}) {
    std::erase_if(*tokens, [&](const auto& entry) {
      return entry.second.user.id == userId && entry.second.deviceId == deviceId;
    });
  }
  data.devices[userId].erase(deviceId);
}

std::string randomHex(int bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    const auto b = g_random_int_range(0, 256);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

DevResponse refusal(int status, const std::string& detail) {
  return DevResponse{status, nlohmann::json{{"detail", detail}}.dump()};
}

bool parseBody(const DevRequest& request, nlohmann::json& body) {
  body = nlohmann::json::parse(request.body, nullptr, false);
  return body.is_object();
}

std::string text(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

DevResponse challengeAnswer(const std::string& id, const Challenge& challenge) {
  g_message("sign-in: the code for %s is %s", challenge.phone.c_str(), challenge.code.c_str());
  return DevResponse{200, nlohmann::json{{"challenge_id", id},
                                         {"expires_in_seconds", 300},
                                         {"resend_after_seconds", 30},
                                         {"delivery", "app"},
                                         {"next_delivery", "sms"}}
                              .dump()};
}

DevResponse sessionAnswer(AuthData& data, const User& user, const std::string& deviceId,
                          const std::string& platform) {
  const std::string refresh = randomHex(24);
  const std::string access = randomHex(24);
  data.refreshTokens[refresh] = Grant{user, deviceId};
  data.accessTokens[access] = Grant{user, deviceId};
  auto& device = data.devices[user.id][deviceId];
  if (device.firstSeenAt.empty()) device.firstSeenAt = utcNow();
  device.lastSeenAt = utcNow();
  if (!platform.empty()) device.platform = platform;
  return DevResponse{200, nlohmann::json{{"user",
                                          {{"id", user.id},
                                           {"telegram_id", user.telegramId},
                                           {"first_name", "Demo"},
                                           {"last_name", nullptr},
                                           {"username", nullptr}}},
                                         {"access_token", access},
                                         {"refresh_token", refresh},
                                         {"expires_in_seconds", 900},
                                         {"refresh_expires_in_seconds", 30 * 24 * 3600}}
                              .dump()};
}

User userFor(const std::string& phone) {
  std::string digits;
  for (char c : phone) {
    if (c >= '0' && c <= '9') digits += c;
  }
  User user;
  user.id = "dev-" + digits;
  user.telegramId = digits.empty() ? 1 : std::stoll(digits.substr(0, 15));
  user.phone = phone;
  return user;
}

std::string digitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// The signed-in device behind the request's bearer token, if any.
const Grant* grantOf(const AuthData& data, const DevRequest& request) {
  auto header = request.headers.find("authorization");
  if (header == request.headers.end() || header->second.rfind("Bearer ", 0) != 0) return nullptr;
  auto it = data.accessTokens.find(header->second.substr(7));
  return it == data.accessTokens.end() ? nullptr : &it->second;
}

// The last path segment after `prefix`, percent-decoded.
std::string segmentAfter(const std::string& path, const std::string& prefix) {
  const std::string raw = path.size() > prefix.size() ? path.substr(prefix.size()) : std::string();
  gchar* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
  std::string out = decoded ? decoded : "";
  g_free(decoded);
  return out;
}

DevResponse qrWaiting(const std::string& id, const QrChallenge& challenge) {
  const auto left = static_cast<int>((challenge.expiresAtUs - g_get_monotonic_time()) / G_USEC_PER_SEC);
  return DevResponse{200, nlohmann::json{{"status", "pending"},
                                         {"challenge_id", id},
                                         {"url", "tg://login?token=" + randomHex(16)},
                                         {"expires_at", utcNow(left)}}
                              .dump()};
}

}  // namespace

void registerAuthRoutes(DevService& service) {
  auto data = std::make_shared<AuthData>();

  service.route("POST", "/auth/telegram/challenge", [data](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body) || text(body, "phone_number").empty()) return refusal(400, "phone_number_invalid");
    Challenge challenge;
    challenge.phone = text(body, "phone_number");
    challenge.code = std::to_string(g_random_int_range(10000, 100000));
    challenge.needsPassword = challenge.phone.size() >= 2 && challenge.phone.ends_with("00");
    const std::string id = randomHex(12);
    data->challenges[id] = challenge;
    return challengeAnswer(id, data->challenges[id]);
  });

  service.route("POST", "/auth/telegram/challenge/resend", [data](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    auto it = data->challenges.find(text(body, "challenge_id"));
    if (it == data->challenges.end()) return refusal(404, "challenge_expired");
    it->second.code = std::to_string(g_random_int_range(10000, 100000));
    return challengeAnswer(it->first, it->second);
  });

  service.route("POST", "/auth/telegram/code", [data](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    auto it = data->challenges.find(text(body, "challenge_id"));
    if (it == data->challenges.end()) return refusal(404, "challenge_expired");
    if (text(body, "code") != it->second.code) return refusal(400, "code_invalid");
    if (it->second.needsPassword) {
      it->second.codeAccepted = true;
      return DevResponse{202, R"({"status":"password_required"})"};
    }
    const User user = userFor(it->second.phone);
    data->challenges.erase(it);
    return sessionAnswer(*data, user, text(body, "device_id"), text(body, "platform"));
  });

  service.route("POST", "/auth/telegram/password", [data](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    auto it = data->challenges.find(text(body, "challenge_id"));
    if (it == data->challenges.end() || !it->second.codeAccepted) return refusal(409, "invalid_flow");
    if (text(body, "password") != "corvanta") return refusal(400, "password_invalid");
    const User user = userFor(it->second.phone);
    data->challenges.erase(it);
    return sessionAnswer(*data, user, text(body, "device_id"), text(body, "platform"));
  });

  service.route("POST", "/auth/refresh", [data](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    auto it = data->refreshTokens.find(text(body, "refresh_token"));
    if (it == data->refreshTokens.end()) return refusal(401, "refresh_token_invalid");
    const Grant grant = it->second;
    data->refreshTokens.erase(it);
    return sessionAnswer(*data, grant.user, grant.deviceId, text(body, "platform"));
  });

  service.route("POST", "/auth/logout", [data](const DevRequest& request) {
    nlohmann::json body;
    if (parseBody(request, body)) {
      auto it = data->refreshTokens.find(text(body, "refresh_token"));
      if (it != data->refreshTokens.end()) {
        const Grant grant = it->second;
        forgetDevice(*data, grant.user.id, grant.deviceId);
      }
    }
    return DevResponse{204, ""};
  });

  // ---- QR sign-in ----

  service.route("POST", "/auth/telegram/qr", [data](const DevRequest&) {
    const std::string id = randomHex(12);
    QrChallenge challenge;
    challenge.expiresAtUs = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
    data->qrChallenges[id] = challenge;
    g_message("sign-in: QR challenge %s counts as scanned at its third poll", id.c_str());
    auto answer = qrWaiting(id, challenge);
    auto body = nlohmann::json::parse(answer.body);
    body.erase("status");
    answer.body = body.dump();
    return answer;
  });

  service.route("POST", "/auth/telegram/qr/*", [data](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    const std::string id = segmentAfter(request.path, "/auth/telegram/qr/");
    auto it = data->qrChallenges.find(id);
    if (it == data->qrChallenges.end() || it->second.expiresAtUs <= g_get_monotonic_time()) {
      return refusal(404, "qr_challenge_expired");
    }
    if (++it->second.polls < 3) return qrWaiting(id, it->second);
    data->qrChallenges.erase(it);
    return sessionAnswer(*data, userFor("+15550000000"), text(body, "device_id"), text(body, "platform"));
  });

  // ---- devices and the account ----

  service.route("GET", "/auth/sessions", [data](const DevRequest& request) {
    const Grant* grant = grantOf(*data, request);
    if (!grant) return refusal(401, "unauthorized");
    nlohmann::json items = nlohmann::json::array();
    for (const auto& [id, device] : data->devices[grant->user.id]) {
      items.push_back({{"device_id", id},
                       {"platform", device.platform.empty() ? nlohmann::json() : nlohmann::json(device.platform)},
                       {"first_seen_at", device.firstSeenAt},
                       {"last_seen_at", device.lastSeenAt}});
    }
    return DevResponse{200, nlohmann::json{{"items", items},
                                           {"telegram_authorized_at", utcNow(-3600)},
                                           {"telegram_session_ok", true}}
                                .dump()};
  });

  service.route("DELETE", "/auth/sessions/*", [data](const DevRequest& request) {
    const Grant* grant = grantOf(*data, request);
    if (!grant) return refusal(401, "unauthorized");
    const std::string userId = grant->user.id;
    const std::string deviceId = segmentAfter(request.path, "/auth/sessions/");
    if (!data->devices[userId].count(deviceId)) return refusal(404, "device_not_found");
    forgetDevice(*data, userId, deviceId);
    return DevResponse{204, ""};
  });

  service.route("POST", "/auth/sessions/revoke-others", [data](const DevRequest& request) {
    const Grant* grant = grantOf(*data, request);
    if (!grant) return refusal(401, "unauthorized");
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    const std::string userId = grant->user.id;
    const std::string keep = text(body, "device_id");
    std::vector<std::string> others;
    for (const auto& [id, device] : data->devices[userId]) {
      if (id != keep) others.push_back(id);
    }
    for (const auto& id : others) forgetDevice(*data, userId, id);
    return DevResponse{200, nlohmann::json{{"revoked", others.size()}}.dump()};
  });

  service.route("POST", "/auth/telegram/disconnect", [data](const DevRequest& request) {
    if (!grantOf(*data, request)) return refusal(401, "unauthorized");
    return DevResponse{200, R"({"signed_out_at_telegram":true})"};
  });

  service.route("POST", "/account/deletion", [data](const DevRequest& request) {
    const Grant* grant = grantOf(*data, request);
    if (!grant) return refusal(401, "unauthorized");
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    const User user = grant->user;
    const std::string typed = digitsOf(text(body, "confirmation"));
    if (typed.empty() || typed != digitsOf(user.phone)) return refusal(400, "confirmation_mismatch");
    std::vector<std::string> devices;
    for (const auto& [id, device] : data->devices[user.id]) devices.push_back(id);
    for (const auto& id : devices) forgetDevice(*data, user.id, id);
    data->devices.erase(user.id);
    g_message("account %s deleted", user.id.c_str());
    return DevResponse{200, R"({"telegram_session_revoked":true})"};
  });
}

}  // namespace corvanta::dev
