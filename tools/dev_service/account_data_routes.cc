// The account's own data in the stand-in service: the data summary (its granted scopes and consent
// history follow the consent registry of the diagnostics routes), the operator access log and the
// referral program. Two demo codes, printed in the log when an account first reads its referral,
// let a person try a redemption: one is a friend's, the other answers that the window has ended.

#include <glib.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {
namespace {

constexpr char kDemoFriendCode[] = "FRIEND2026";
constexpr char kDemoLateCode[] = "LATE2026";
// Codes that matched nobody before the service asks the account to wait.
constexpr int kRefusedTriesAllowed = 3;
constexpr int kDay = 24 * 60 * 60;

// The scopes in the order the service lists them; "terms" is no permission the receipt shows.
const std::vector<std::string>& listedScopes() {
  static const std::vector<std::string> scopes = {"playlist_forward", "media_forward", "directory_join",
                                                  "saved_messages_archive", "analytics", "crash_reports"};
  return scopes;
}

// The account's own code: "CV" and the last six digits of its id.
std::string ownCode(const DevUserData& account) {
  const std::string digits = digitsOf(account.user.id);
  return "CV" + (digits.size() > 6 ? digits.substr(digits.size() - 6) : digits);
}

nlohmann::json codeRefusal(const std::string& code, const std::string& detail) {
  return {{"code", code}, {"detail", detail}};
}

DevResponse summaryOf(const DevUserData& account) {
  nlohmann::json granted = nlohmann::json::array();
  nlohmann::json history = nlohmann::json::array();
  std::vector<std::pair<std::string, nlohmann::json>> decisions;
  for (const auto& scope : listedScopes()) {
    auto it = account.consents.find(scope);
    if (it == account.consents.end()) continue;
    if (it->second.granted) granted.push_back(scope);
    if (it->second.decidedAt.empty()) continue;
    decisions.emplace_back(it->second.decidedAt, nlohmann::json{{"scope", scope},
                                                                {"action", it->second.granted ? "granted" : "withdrawn"},
                                                                {"text_version", it->second.textVersion.value_or(1)},
                                                                {"current_text_version", 1},
                                                                {"decided_at", it->second.decidedAt}});
  }
  // Newest first; ISO 8601 UTC texts sort by time.
  std::stable_sort(decisions.begin(), decisions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [at, record] : decisions) history.push_back(std::move(record));
  // An old answer given to a wording that has changed since, on a permission no longer asked for.
  history.push_back({{"scope", "partner_invite"},
                     {"action", "withdrawn"},
                     {"text_version", 1},
                     {"current_text_version", 2},
                     {"decided_at", utcNow(-40 * kDay)}});

  std::set<std::int64_t> indexed;
  for (const auto& item : account.library.media) indexed.insert(item.chatId);
  std::string firstSeen;
  for (const auto& [id, device] : account.devices)
    if (firstSeen.empty() || device.firstSeenAt < firstSeen) firstSeen = device.firstSeenAt;

  nlohmann::json body = {
      {"chats", account.library.chats.size()},
      {"indexed_chats", indexed.size()},
      {"media_items", account.library.media.size()},
      {"playlists", 0},
      {"telemetry_events", 42},
      {"crash_reports", 0},
      {"feedback_submissions", 1},
      {"abuse_reports", 0},
      {"support_open", false},
      {"invited_accounts", 3},
      {"entered_invite_code", account.referral.redeemed},
      {"granted_scopes", granted},
      {"consent_history", history},
      {"retention_days",
       {{"crash_reports", 90}, {"feedback_text", 365}, {"play_counts", 400}, {"support_messages", 180}, {"telemetry_events", 30}}},
  };
  body["telegram_authorized_at"] = firstSeen.empty() ? nlohmann::json() : nlohmann::json(firstSeen);
  return jsonAnswer(200, body);
}

DevResponse redeem(const DevRequest& request, DevUserData& account) {
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("code") || !body["code"].is_string())
    return refusal(422, "Expected {\"code\": text}");
  const std::string code = body["code"].get<std::string>();
  DevReferral& referral = account.referral;
  if (referral.refusedTries >= kRefusedTriesAllowed)
    return jsonAnswer(429, codeRefusal("referral_rate_limited", "Too many codes were tried"));
  if (referral.redeemed) return jsonAnswer(409, codeRefusal("referral_already", "A code was already recorded"));
  if (code == ownCode(account)) return jsonAnswer(409, codeRefusal("referral_own", "That is the account's own code"));
  if (code == kDemoLateCode) return jsonAnswer(409, codeRefusal("referral_too_late", "The invite window has ended"));
  if (code == kDemoFriendCode) {
    referral.redeemed = true;
    return DevResponse(204, "");
  }
  ++referral.refusedTries;
  return jsonAnswer(404, codeRefusal("referral_unknown", "No account has that code"));
}

}  // namespace

void registerAccountDataRoutes(DevService& service, DevServiceState& state) {
  service.route("GET", "/account/data-summary",
                state.forUser([](const DevRequest&, DevUserData& account) { return summaryOf(account); }));
  service.route("GET", "/account/access-log", state.forUser([](const DevRequest&, DevUserData&) {
    nlohmann::json items = nlohmann::json::array();
    items.push_back({{"occurred_at", utcNow(-3 * kDay)},
                     {"action", "read_user_sources"},
                     {"reason", "Checking the sync problem you reported"}});
    items.push_back({{"occurred_at", utcNow(-12 * kDay)}, {"action", "read_user_media"}, {"reason", nullptr}});
    return jsonAnswer(200, {{"items", items}});
  }));
  service.route("GET", "/account/referral", state.forUser([](const DevRequest&, DevUserData& account) {
    static bool told = false;
    if (!std::exchange(told, true))
      g_message("Demo invite codes: %s (a friend's), %s (the invite window has ended)", kDemoFriendCode, kDemoLateCode);
    const std::string code = ownCode(account);
    return jsonAnswer(200, {{"code", code},
                            {"invite_url", "https://corvanta.app/i/" + code},
                            {"invited_count", 3},
                            {"can_enter_code", !account.referral.redeemed}});
  }));
  service.route("POST", "/account/referral", state.forUser(redeem));
}

}  // namespace corvanta::dev
