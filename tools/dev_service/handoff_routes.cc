// Playback hand-offs of the stand-in service: one list for its demo account, each hand-off living
// two minutes. A device is told apart by its "X-Device-Token"; the inbox offers the oldest pending
// hand-off that another device sent. Decisions move the state: "accept" → "accepted", "reject" →
// "rejected", "started" → "started"; one key per decision, so a repeated decision changes nothing.

#include <glib.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {

namespace {

constexpr char kCollection[] = "/account/playback-handoffs";
constexpr gint64 kLifetimeSeconds = 120;

struct Handoff {
  nlohmann::json record;
  std::string senderToken;
  gint64 expiresAt = 0;  // Unix seconds
  std::vector<std::string> keys;
};

std::string isoUtc(gint64 unixSeconds) {
  GDateTime* time = g_date_time_new_from_unix_utc(unixSeconds);
  char* text = g_date_time_format(time, "%Y-%m-%dT%H:%M:%SZ");
  std::string out(text);
  g_free(text);
  g_date_time_unref(time);
  return out;
}

gint64 nowSeconds() { return g_get_real_time() / G_USEC_PER_SEC; }

std::string header(const DevRequest& request, const std::string& name) {
  auto it = request.headers.find(name);
  return it == request.headers.end() ? std::string() : it->second;
}

bool authorised(const DevRequest& request) {
  const std::string auth = header(request, "authorization");
  return auth.rfind("Bearer ", 0) == 0 && auth.size() > 7 && !header(request, "x-device-token").empty();
}

DevResponse refusal(int status, const std::string& detail) {
  return DevResponse{status, nlohmann::json{{"detail", detail}}.dump()};
}

std::string newId() {
  char* uuid = g_uuid_string_random();
  std::string out(uuid);
  g_free(uuid);
  return out;
}

}  // namespace

void registerHandoffRoutes(DevService& service) {
  auto handoffs = std::make_shared<std::vector<Handoff>>();
  auto find = [handoffs](const std::string& id) -> Handoff* {
    for (auto& h : *handoffs) {
      if (h.record.value("id", "") == id) return &h;
    }
    return nullptr;
  };
  // Pending hand-offs whose two minutes passed end as "expired".
  auto age = [handoffs] {
    for (auto& h : *handoffs) {
      if (h.record["state"] == "pending" && h.expiresAt <= nowSeconds()) h.record["state"] = "expired";
    }
  };

  service.route("POST", kCollection, [handoffs, age](const DevRequest& request) {
    if (!authorised(request)) return refusal(401, "Not authenticated");
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.value("destination_id", nlohmann::json()).is_string() ||
        !body.value("media_id", nlohmann::json()).is_string() || !body.value("generation", nlohmann::json()).is_string())
      return refusal(422, "destination_id, media_id and generation are required");
    const std::string kind = body.value("kind", "");
    const auto position = body.value("position_ms", nlohmann::json());
    if ((kind != "audio" && kind != "video") || !position.is_number_integer() || position.get<std::int64_t>() < 0 ||
        position.get<std::int64_t>() > 604800000)
      return refusal(422, "Invalid kind or position");
    age();
    Handoff h;
    h.senderToken = header(request, "x-device-token");
    h.expiresAt = nowSeconds() + kLifetimeSeconds;
    h.record = {{"id", newId()},
                {"destination_id", body["destination_id"]},
                {"media_id", body["media_id"]},
                {"kind", kind},
                {"position_ms", position},
                {"state", "pending"},
                {"generation", body["generation"]},
                {"expires_at", isoUtc(h.expiresAt)}};
    handoffs->push_back(h);
    return DevResponse{201, h.record.dump()};
  });

  service.route("GET", std::string(kCollection) + "/inbox", [handoffs, age](const DevRequest& request) {
    if (!authorised(request)) return refusal(401, "Not authenticated");
    age();
    const std::string token = header(request, "x-device-token");
    for (const auto& h : *handoffs) {
      if (h.record["state"] == "pending" && h.senderToken != token) return DevResponse{200, h.record.dump()};
    }
    return DevResponse{200, "null"};
  });

  service.route("GET", std::string(kCollection) + "/*", [find, age](const DevRequest& request) {
    if (!authorised(request)) return refusal(401, "Not authenticated");
    age();
    const std::string id = request.path.substr(std::string(kCollection).size() + 1);
    const Handoff* h = find(id);
    if (!h) return refusal(404, "Unknown hand-off");
    return DevResponse{200, h->record.dump()};
  });

  service.route("POST", std::string(kCollection) + "/*", [find, age](const DevRequest& request) {
    if (!authorised(request)) return refusal(401, "Not authenticated");
    const std::string rest = request.path.substr(std::string(kCollection).size() + 1);
    const std::string suffix = "/decision";
    if (rest.size() <= suffix.size() || rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0)
      return refusal(404, "Not found");
    age();
    Handoff* h = find(rest.substr(0, rest.size() - suffix.size()));
    if (!h) return refusal(404, "Unknown hand-off");
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    const std::string action = body.is_object() ? body.value("action", "") : "";
    const std::string key = body.is_object() ? body.value("key", "") : "";
    if (key.empty()) return refusal(422, "A decision needs a key");
    std::string next;
    if (action == "accept") next = "accepted";
    if (action == "reject") next = "rejected";
    if (action == "started") next = "started";
    if (next.empty()) return refusal(422, "Unknown action");
    bool changed = false;
    for (const auto& used : h->keys) {
      if (used == key + "/" + action) return DevResponse{200, nlohmann::json{{"changed", false}}.dump()};
    }
    const std::string state = h->record["state"];
    const bool allowed = (state == "pending" && (next == "accepted" || next == "rejected")) ||
                         (state == "accepted" && next == "started");
    if (allowed) {
      h->record["state"] = next;
      h->keys.push_back(key + "/" + action);
      changed = true;
    }
    return DevResponse{200, nlohmann::json{{"changed", changed}}.dump()};
  });
}

}  // namespace corvanta::dev
