// Playback hand-offs of the stand-in service: one list per account, each hand-off living two
// minutes. A sender is told apart by its "X-Device-Token"; the inbox offers the oldest pending
// hand-off addressed to the asking device that another device sent. Decisions move the state:
// "accept" → "accepted", "reject" → "rejected", "started" → "started"; one key per decision, so a
// repeated decision changes nothing. The account's fake device accepts what is sent to it after
// 2 s and starts it after 4 s; POST "/dev/handoff-offer" makes it offer a demo item to the real
// device seen last.

#include <glib.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

namespace {

// Both the registered routes and the id parsing build on this path. readHandoff and decideHandoff
// cut off its length plus one for the slash, so "/account/playback-handoffs/abc" leaves "abc"; a
// route outside this prefix could not share them.
constexpr char kCollection[] = "/account/playback-handoffs";
// Added to the send time to get expiresAt and subtracted again in ageHandoffs to recover the send
// time, so every hand-off has to be created with this same value.
constexpr gint64 kLifetimeSeconds = 120;
constexpr gint64 kFakeAcceptAfter = 2;
constexpr gint64 kFakeStartAfter = 4;



// Looks the name up exactly as given; the callers pass it in lower case. A missing header and an
// empty one both come back as an empty string, which registerHandoffRoutes refuses for the device
// token.
std::string header(const DevRequest& request, const std::string& name) {
  auto it = request.headers.find(name);
  return it == request.headers.end() ? std::string() : it->second;
}

std::string newId() {
  // GLib hands over ownership of the string, so it is copied before it is freed.
  char* uuid = g_uuid_string_random();
  std::string out(uuid);
  g_free(uuid);
  return out;
}

// The pointer leads into account.handoffs, so use it before anything is appended to that list.
// Null means that no hand-off has this id.
DevHandoff* findHandoff(DevUserData& account, const std::string& id) {
  for (auto& h : account.handoffs) {
    if (h.record.value("id", "") == id) return &h;
  }
  return nullptr;
}

// Pending hand-offs whose two minutes passed end as "expired"; those sent to the fake device move on
// by themselves.
void ageHandoffs(DevUserData& account, gint64 now) {
  for (auto& h : account.handoffs) {
    // No send time is stored, so the age comes from the expiry: with expiresAt 1120 and now 1005
    // it is 1005 - (1120 - 120) = 5 seconds.
    const gint64 age = now - (h.expiresAt - kLifetimeSeconds);
    if (h.record.value("destination_id", "") == kFakeDeviceId) {
      // The two steps run in this order so that one late call can take both: at age 5 a pending
      // hand-off becomes accepted and then started. They also come before the expiry test, so a
      // hand-off to the fake device that nobody looked at for minutes ends as started, not
      // expired.
      if (h.record["state"] == "pending" && age >= kFakeAcceptAfter) h.record["state"] = "accepted";
      if (h.record["state"] == "accepted" && age >= kFakeStartAfter) h.record["state"] = "started";
    }
    // Only a pending hand-off expires; an accepted, rejected or started one keeps its state. The
    // entry stays in the list, so it can still be read by its id.
    if (h.record["state"] == "pending" && h.expiresAt <= now) h.record["state"] = "expired";
  }
}

// Checks the whole body before it touches the account, then appends a pending hand-off under the
// sender's token and answers with its record.
DevResponse sendHandoff(const DevRequest& request, DevUserData& account, gint64 now) {
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object and
  // so ends in the 422 below.
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.value("destination_id", nlohmann::json()).is_string() ||
      !body.value("media_id", nlohmann::json()).is_string() || !body.value("generation", nlohmann::json()).is_string())
    return refusal(422, "destination_id, media_id and generation are required");
  const std::string kind = body.value("kind", "");
  const auto position = body.value("position_ms", nlohmann::json());
  // The position is in milliseconds and may run from 0 to 604800000, which is seven days; both
  // ends are allowed.
  if ((kind != "audio" && kind != "video") || !position.is_number_integer() || position.get<std::int64_t>() < 0 ||
      position.get<std::int64_t>() > 604800000)
    return refusal(422, "Invalid kind or position");
  ageHandoffs(account, now);
  DevHandoff h;
  h.senderToken = header(request, "x-device-token");
  // Expiry is decided by this number; the record's "expires_at" is the same moment as text for the
  // client.
  h.expiresAt = now + kLifetimeSeconds;
  h.record = {{"id", newId()},
              {"destination_id", body["destination_id"]},
              {"media_id", body["media_id"]},
              {"kind", kind},
              {"position_ms", position},
              {"state", "pending"},
              {"generation", body["generation"]},
              {"expires_at", isoUtc(h.expiresAt)}};
  account.handoffs.push_back(h);
  return jsonAnswer(201, h.record);
}

// New hand-offs are appended, so the first match from the front is the oldest. Reading changes
// nothing about the offer: the same one comes back until it is decided or expires. With no match
// the answer is still 200, with a JSON null as its body.
DevResponse handoffInbox(const DevRequest& request, DevUserData& account, const std::string& device, gint64 now) {
  ageHandoffs(account, now);
  const std::string token = header(request, "x-device-token");
  for (const auto& h : account.handoffs) {
    if (h.record["state"] == "pending" && h.senderToken != token && h.record.value("destination_id", "") == device)
      return jsonAnswer(200, h.record);
  }
  return jsonAnswer(200, nullptr);
}

// Queues an offer of the account's first demo audio item from the fake device.
DevResponse offerFromFakeDevice(DevServiceState& state, gint64 now) {
  std::string device;
  // Gives the account and fills in the device id that the offer is addressed to; null means there
  // is no account to offer to.
  DevUserData* account = state.latestDevice(&device);
  if (!account) return refusal(409, "Nobody is signed in");
  const DemoMedia* item = nullptr;
  for (const auto& media : account->library.media) {
    if (media.kind == "audio") {
      item = &media;
      break;
    }
  }
  if (!item) return refusal(409, "The demo library has no audio");
  ageHandoffs(*account, now);
  DevHandoff h;
  // The inbox skips hand-offs whose sender token equals the asking one, so the fake device needs a
  // token of its own for the offer to show up.
  h.senderToken = std::string("fake:") + kFakeDeviceId;
  h.expiresAt = now + kLifetimeSeconds;
  h.record = {{"id", newId()},
              {"destination_id", device},
              {"media_id", item->id},
              {"kind", item->kind},
              {"position_ms", 30000},
              {"state", "pending"},
              {"generation", newId()},
              {"expires_at", isoUtc(h.expiresAt)}};
  account->handoffs.push_back(h);
  return jsonAnswer(201, h.record);
}

DevResponse readHandoff(const DevRequest& request, DevUserData& account, gint64 now) {
  ageHandoffs(account, now);
  const DevHandoff* h = findHandoff(account, request.path.substr(std::string(kCollection).size() + 1));
  if (!h) return refusal(404, "Unknown hand-off");
  return jsonAnswer(200, h->record);
}

// Works in a fixed order: find the hand-off, check key and action, look for a repeat, then test
// the transition. A decision that the state does not allow is no error; it answers 200 with
// "changed" false, just as a repeat does.
DevResponse decideHandoff(const DevRequest& request, DevUserData& account, gint64 now) {
  const std::string rest = request.path.substr(std::string(kCollection).size() + 1);
  const std::string suffix = "/decision";
  // The "<=" also turns away a path with no id before "/decision". From "abc/decision", 12
  // characters less 9 leave the id "abc".
  if (rest.size() <= suffix.size() || rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0)
    return refusal(404, "Not found");
  // Aging comes before the decision, so an accept that arrives after the two minutes meets
  // "expired" and changes nothing.
  ageHandoffs(account, now);
  DevHandoff* h = findHandoff(account, rest.substr(0, rest.size() - suffix.size()));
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
  for (const auto& used : h->keys) {
    // Key and action are compared together, so "k1/accept" does not block a later "k1/started".
    if (used == key + "/" + action) return jsonAnswer(200, {{"changed", false}});
  }
  const std::string state = h->record["state"];
  // Accept and reject work only from pending, and started only from accepted. A second accept
  // under a new key is therefore refused too, because the state is already accepted.
  const bool allowed = (state == "pending" && (next == "accepted" || next == "rejected")) ||
                       (state == "accepted" && next == "started");
  if (allowed) {
    h->record["state"] = next;
    // Only a decision that took effect leaves its key behind; one that came too early can be sent
    // again with the same key and still succeed later.
    h->keys.push_back(key + "/" + action);
  }
  return jsonAnswer(200, {{"changed", allowed}});
}

}  // namespace

void registerHandoffRoutes(DevService& service, DevServiceState& state) {
  // Every hand-off request names its device as well as its account.
  using Handler = std::function<DevResponse(const DevRequest&, DevUserData&, gint64)>;
  // Wraps a handler so that it runs only with an account and a non-empty device token, and hands
  // it the current time. The state is captured by reference and must outlive the routes.
  auto fromDevice = [&state](Handler handler) {
    return state.forUser([handler, &state](const DevRequest& request, DevUserData& account) {
      if (header(request, "x-device-token").empty()) return refusal(401, "A device token is required");
      return handler(request, account, state.unixNow());
    });
  };
  service.route("POST", kCollection, fromDevice(sendHandoff));
  service.route("GET", std::string(kCollection) + "/inbox",
                fromDevice([&state](const DevRequest& request, DevUserData& account, gint64 now) {
                  return handoffInbox(request, account, state.deviceOf(request), now);
                }));
  service.route("GET", std::string(kCollection) + "/*", fromDevice(readHandoff));
  service.route("POST", std::string(kCollection) + "/*", fromDevice(decideHandoff));
  // Registered without fromDevice because the request names no account; offerFromFakeDevice takes
  // the one of the device seen last.
  service.route("POST", "/dev/handoff-offer",
                [&state](const DevRequest&) { return offerFromFakeDevice(state, state.unixNow()); });
}

}  // namespace corvanta::dev
