// Sign-in endpoints of the stand-in service: phone and code, the two-step password, session refresh
// and logout. Any phone number is accepted; the expected code is printed to this service's log.
// Numbers ending in "00" ask for the two-step password "corvanta".

#include <glib.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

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
};

struct AuthData {
  std::map<std::string, Challenge> challenges;
  std::map<std::string, User> refreshTokens;
};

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

DevResponse sessionAnswer(AuthData& data, const User& user) {
  const std::string refresh = randomHex(24);
  data.refreshTokens[refresh] = user;
  return DevResponse{200, nlohmann::json{{"user",
                                          {{"id", user.id},
                                           {"telegram_id", user.telegramId},
                                           {"first_name", "Demo"},
                                           {"last_name", nullptr},
                                           {"username", nullptr}}},
                                         {"access_token", randomHex(24)},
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
  return user;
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
    return sessionAnswer(*data, user);
  });

  service.route("POST", "/auth/telegram/password", [data](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    auto it = data->challenges.find(text(body, "challenge_id"));
    if (it == data->challenges.end() || !it->second.codeAccepted) return refusal(409, "invalid_flow");
    if (text(body, "password") != "corvanta") return refusal(400, "password_invalid");
    const User user = userFor(it->second.phone);
    data->challenges.erase(it);
    return sessionAnswer(*data, user);
  });

  service.route("POST", "/auth/refresh", [data](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    auto it = data->refreshTokens.find(text(body, "refresh_token"));
    if (it == data->refreshTokens.end()) return refusal(401, "refresh_token_invalid");
    const User user = it->second;
    data->refreshTokens.erase(it);
    return sessionAnswer(*data, user);
  });

  service.route("POST", "/auth/logout", [data](const DevRequest& request) {
    nlohmann::json body;
    if (parseBody(request, body)) data->refreshTokens.erase(text(body, "refresh_token"));
    return DevResponse{204, ""};
  });
}

}  // namespace corvanta::dev
