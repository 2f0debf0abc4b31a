// Sign-in endpoints of the stand-in service: phone and code, the two-step password, QR sign-in,
// session refresh and logout, the devices of the account, Telegram disconnection and account
// deletion. Any phone number is accepted; the expected code is printed to this service's log.
// Numbers ending in "00" ask for the two-step password "corvanta". A QR code counts as scanned at
// its third poll (the demo account "+12015550123"). Deleting an account takes its phone number as
// the confirmation.

#include <glib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

namespace {

// The account that scans QR codes, and one that also asks for the two-step password.
constexpr const char* kDemoAccount = "+12015550123";
constexpr const char* kDemoPasswordAccount = "+12015550100";

struct Challenge {
  std::string phone;
  std::string code;
  bool needsPassword = false;
  bool codeAccepted = false;
};

struct QrChallenge {
  std::int64_t expiresAtUs = 0;  // monotonic microseconds
  int polls = 0;
};

// A QR poll the stand-in holds unanswered (POST /dev/qr-polls).
struct HeldPoll {
  DevRequest request;
  DevReply reply;
};

// The sign-in flows under way; the tokens they end in are kept by the shared state.
struct AuthFlows {
  std::map<std::string, Challenge> challenges;
  std::map<std::string, QrChallenge> qrChallenges;
  bool holdQrPolls = false;
  std::vector<HeldPoll> heldQrPolls;
};

bool parseBody(const DevRequest& request, nlohmann::json& body) {
  body = nlohmann::json::parse(request.body, nullptr, false);
  return body.is_object();
}

std::string text(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

DevResponse challengeAnswer(const std::string& id, const Challenge& challenge) {
  g_message("sign-in: the code for %s is %s", challenge.phone.c_str(), challenge.code.c_str());
  return jsonAnswer(200, {{"challenge_id", id},
                          {"expires_in_seconds", 300},
                          {"resend_after_seconds", 30},
                          {"delivery", "app"},
                          {"next_delivery", "sms"}});
}

DevResponse sessionAnswer(const DevSession& session) {
  return jsonAnswer(200, {{"user",
                           {{"id", session.user.id},
                            {"telegram_id", session.user.telegramId},
                            {"first_name", "Demo"},
                            {"last_name", nullptr},
                            {"username", nullptr}}},
                          {"access_token", session.accessToken},
                          {"refresh_token", session.refreshToken},
                          {"expires_in_seconds", 900},
                          {"refresh_expires_in_seconds", 30 * 24 * 3600}});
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
  return jsonAnswer(200, {{"status", "pending"},
                          {"challenge_id", id},
                          {"url", "tg://login?token=" + randomHex(16)},
                          {"expires_at", utcNow(left)}});
}

}  // namespace

void registerAuthRoutes(DevService& service, DevServiceState& state) {
  auto flows = std::make_shared<AuthFlows>();
  // Numbers of a valid form, so that the sign-in screen's phone check lets them through.
  g_message("sign-in: demo account %s (+1 201 555 0123), its code is printed here when asked; "
            "demo account with the two-step password \"corvanta\": %s (+1 201 555 0100)",
            kDemoAccount, kDemoPasswordAccount);

  service.route("POST", "/auth/telegram/challenge", [flows](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body) || text(body, "phone_number").empty()) return refusal(400, "phone_number_invalid");
    Challenge challenge;
    challenge.phone = text(body, "phone_number");
    challenge.code = std::to_string(g_random_int_range(10000, 100000));
    challenge.needsPassword = challenge.phone.size() >= 2 && challenge.phone.ends_with("00");
    const std::string id = randomHex(12);
    flows->challenges[id] = challenge;
    return challengeAnswer(id, flows->challenges[id]);
  });

  service.route("POST", "/auth/telegram/challenge/resend", [flows](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    auto it = flows->challenges.find(text(body, "challenge_id"));
    if (it == flows->challenges.end()) return refusal(404, "challenge_expired");
    it->second.code = std::to_string(g_random_int_range(10000, 100000));
    return challengeAnswer(it->first, it->second);
  });

  service.route("POST", "/auth/telegram/code", [flows, &state](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    auto it = flows->challenges.find(text(body, "challenge_id"));
    if (it == flows->challenges.end()) return refusal(404, "challenge_expired");
    if (text(body, "code") != it->second.code) return refusal(400, "code_invalid");
    if (it->second.needsPassword) {
      it->second.codeAccepted = true;
      return jsonAnswer(202, {{"status", "password_required"}});
    }
    const DevUser user = DevServiceState::userForPhone(it->second.phone);
    flows->challenges.erase(it);
    return sessionAnswer(state.openSession(user, text(body, "device_id"), text(body, "platform")));
  });

  service.route("POST", "/auth/telegram/password", [flows, &state](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    auto it = flows->challenges.find(text(body, "challenge_id"));
    if (it == flows->challenges.end() || !it->second.codeAccepted) return refusal(409, "invalid_flow");
    if (text(body, "password") != "corvanta") return refusal(400, "password_invalid");
    const DevUser user = DevServiceState::userForPhone(it->second.phone);
    flows->challenges.erase(it);
    return sessionAnswer(state.openSession(user, text(body, "device_id"), text(body, "platform")));
  });

  service.route("POST", "/auth/refresh", [&state](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    auto session = state.refreshSession(text(body, "refresh_token"), text(body, "platform"));
    if (!session) return refusal(401, "refresh_token_invalid");
    return sessionAnswer(*session);
  });

  service.route("POST", "/auth/logout", [&state](const DevRequest& request) {
    nlohmann::json body;
    if (parseBody(request, body)) state.endSession(text(body, "refresh_token"));
    return DevResponse{204, ""};
  });

  // Stand-in only: forgets every token, as a restart of the service does; the next call of a
  // signed-in device is refused with 401, and so is its refresh.
  service.route("POST", "/dev/sessions/end", [&state](const DevRequest&) {
    state.endAllSessions();
    return DevResponse{204, ""};
  });

  // ---- QR sign-in ----

  service.route("POST", "/auth/telegram/qr", [flows](const DevRequest&) {
    const std::string id = randomHex(12);
    QrChallenge challenge;
    challenge.expiresAtUs = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
    flows->qrChallenges[id] = challenge;
    g_message("sign-in: QR challenge %s counts as scanned at its third poll", id.c_str());
    auto answer = qrWaiting(id, challenge);
    auto body = nlohmann::json::parse(answer.body);
    body.erase("status");
    answer.body = body.dump();
    return answer;
  });

  // A poll is answered as the service finds the challenge when it gets to it: a held poll that it
  // reads after another has been accepted finds the challenge gone.
  auto answerQrPoll = [flows, &state](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    const std::string id = segmentAfter(request.path, "/auth/telegram/qr/");
    auto it = flows->qrChallenges.find(id);
    if (it == flows->qrChallenges.end() || it->second.expiresAtUs <= g_get_monotonic_time()) {
      return refusal(404, "qr_challenge_expired");
    }
    if (++it->second.polls < 3) return qrWaiting(id, it->second);
    flows->qrChallenges.erase(it);
    return sessionAnswer(state.openSession(DevServiceState::userForPhone(kDemoAccount), text(body, "device_id"),
                                           text(body, "platform")));
  };

  service.route("POST", "/auth/telegram/qr/*", [flows, answerQrPoll](const DevRequest& request) {
    if (!flows->holdQrPolls) return answerQrPoll(request);
    DevResponse held;
    held.later = [flows, request](DevReply reply) { flows->heldQrPolls.push_back({request, std::move(reply)}); };
    return held;
  });

  // Stand-in only: a service that stalls and then answers late, in an order of its own.
  // {"hold": true} holds every QR poll from now on; {"expire": true} lets every QR code expire now;
  // {"release": "oldest-first" or "newest-first"} stops holding and answers the held polls in that
  // order, each as the service finds things when it reads it (a poll whose client has given up is
  // still read, and its answer lost).
  // GET answers {"held": count}.
  service.route("GET", "/dev/qr-polls", [flows](const DevRequest&) {
    return jsonAnswer(200, {{"held", flows->heldQrPolls.size()}});
  });
  service.route("POST", "/dev/qr-polls", [flows, answerQrPoll](const DevRequest& request) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    if (flag(body, "hold")) flows->holdQrPolls = true;
    if (flag(body, "expire"))
      for (auto& [id, challenge] : flows->qrChallenges) challenge.expiresAtUs = g_get_monotonic_time();
    const std::string order = text(body, "release");
    if (order.empty()) return DevResponse{204, ""};
    if (order != "oldest-first" && order != "newest-first") return refusal(400, "invalid_request");
    flows->holdQrPolls = false;
    std::vector<HeldPoll> held = std::move(flows->heldQrPolls);
    flows->heldQrPolls.clear();
    if (order == "newest-first") std::reverse(held.begin(), held.end());
    for (HeldPoll& poll : held) poll.reply(answerQrPoll(poll.request));
    return jsonAnswer(200, {{"released", held.size()}});
  });

  // ---- devices and the account ----

  service.route("GET", "/auth/sessions", state.forUser([](const DevRequest&, DevUserData& account) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& [id, device] : account.devices) {
      items.push_back({{"device_id", id},
                       {"platform", device.platform.empty() ? nlohmann::json() : nlohmann::json(device.platform)},
                       {"first_seen_at", device.firstSeenAt},
                       {"last_seen_at", device.lastSeenAt}});
    }
    return jsonAnswer(200, {{"items", items}, {"telegram_authorized_at", utcNow(-3600)}, {"telegram_session_ok", true}});
  }));

  service.route("DELETE", "/auth/sessions/*", state.forUser([&state](const DevRequest& request, DevUserData& account) {
    const std::string deviceId = segmentAfter(request.path, "/auth/sessions/");
    if (!account.devices.count(deviceId)) return refusal(404, "device_not_found");
    state.forgetDevice(account.user.id, deviceId);
    return DevResponse{204, ""};
  }));

  service.route("POST", "/auth/sessions/revoke-others",
                state.forUser([&state](const DevRequest& request, DevUserData& account) {
                  nlohmann::json body;
                  if (!parseBody(request, body)) return refusal(400, "invalid_request");
                  const std::string keep = text(body, "device_id");
                  std::vector<std::string> others;
                  for (const auto& [id, device] : account.devices) {
                    if (id != keep) others.push_back(id);
                  }
                  for (const auto& id : others) state.forgetDevice(account.user.id, id);
                  return jsonAnswer(200, {{"revoked", others.size()}});
                }));

  service.route("POST", "/auth/telegram/disconnect", state.forUser([](const DevRequest&, DevUserData&) {
    return jsonAnswer(200, {{"signed_out_at_telegram", true}});
  }));

  service.route("POST", "/account/deletion", state.forUser([&state](const DevRequest& request, DevUserData& account) {
    nlohmann::json body;
    if (!parseBody(request, body)) return refusal(400, "invalid_request");
    const std::string typed = digitsOf(text(body, "confirmation"));
    if (typed.empty() || typed != digitsOf(account.user.phone)) return refusal(400, "confirmation_mismatch");
    const std::string userId = account.user.id;
    state.deleteAccount(userId);  // ends `account`
    g_message("account %s deleted", userId.c_str());
    return jsonAnswer(200, {{"telegram_session_revoked", true}});
  }));
}

}  // namespace corvanta::dev
