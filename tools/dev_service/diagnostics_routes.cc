// Crash reports, product events and the account's consent registry of the stand-in service. Reports
// and events are accepted (202) and counted in the log; each account's consents live in memory for
// the process.

#include <glib.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {
namespace {

// Each scope's text is on version 1 in the stand-in.
constexpr int kCurrentTextVersion = 1;

// Built once on the first call and shared afterwards. The consent handler checks a scope against
// this set before it touches account.consents, so a misspelt scope gets 422 and leaves no entry
// behind.
const std::set<std::string>& knownScopes() {
  static const std::set<std::string> scopes = {"terms",         "playlist_forward", "media_forward", "directory_join",
                                               "saved_messages_archive", "analytics",  "crash_reports"};
  return scopes;
}

// text_version is null while the record holds no accepted version.
DevResponse consentAnswer(const DevConsent& record) {
  nlohmann::json body = {{"granted", record.granted}, {"current_text_version", kCurrentTextVersion}};
  body["text_version"] = record.textVersion ? nlohmann::json(*record.textVersion) : nlohmann::json();
  body["decided_at"] = nullptr;
  return jsonAnswer(200, body);
}

// Parsing runs with exceptions off: malformed JSON yields a discarded value, which fails
// is_object() and ends in the same 422 as a missing or non-array member. An empty array is
// accepted and logged as 0.
DevResponse acceptList(const DevRequest& request, const char* member, const char* what) {
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains(member) || !(*body.find(member)).is_array())
    return refusal(422, std::string("Expected an object with an array \"") + member + "\"");
  g_message("Received %zu %s", body[member].size(), what);
  return jsonAnswer(202, nlohmann::json::object());
}

}  // namespace

void registerDiagnosticsRoutes(DevService& service, DevServiceState& state) {
  service.route("POST", "/crash-reports", state.forUser([](const DevRequest& r, DevUserData&) {
    return acceptList(r, "reports", "crash reports");
  }));
  service.route("POST", "/telemetry/events", state.forUser([](const DevRequest& r, DevUserData&) {
    return acceptList(r, "events", "product events");
  }));

  auto handler = state.forUser([](const DevRequest& request, DevUserData& account) {
    auto scope = request.query.find("scope");
    if (scope == request.query.end() || !knownScopes().count(scope->second)) return refusal(422, "Unknown scope");
    // operator[] creates a default record on the first request for a scope, so a GET before any
    // decision still has something to answer with. The scope check above has to stay ahead of it.
    auto& record = account.consents[scope->second];
    if (request.method == "POST") {
      auto body = nlohmann::json::parse(request.body, nullptr, false);
      if (!body.is_object() || !body.contains("text_version") || !body["text_version"].is_number_integer())
        return refusal(422, "Expected {\"text_version\": integer}");
      // A mismatch returns before the assignment below, so an earlier decision survives a 409.
      if (body["text_version"].get<int>() != kCurrentTextVersion) return refusal(409, "The consent text changed");
      record = {true, kCurrentTextVersion, utcNow()};
    } else if (request.method == "DELETE") {
      // textVersion is left as it was: after a POST and a DELETE the answer is granted false with
      // text_version still 1.
      record.granted = false;
      record.decidedAt = utcNow();
    }
    // All three methods end here; a GET changes no field and just reports the record.
    return consentAnswer(record);
  });
  for (const char* method : {"GET", "POST", "DELETE"}) service.route(method, "/account/forward-consent", handler);
}

}  // namespace corvanta::dev
