// Crash reports, product events and the account's consent registry of the stand-in service. Reports
// and events are accepted (202) and counted in the log; consents live in memory for the process.

#include <glib.h>

#include <map>
#include <optional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {
namespace {

struct ConsentRecord {
  bool granted = false;
  std::optional<int> textVersion;
};

// Each scope's text is on version 1 in the stand-in.
constexpr int kCurrentTextVersion = 1;

const std::set<std::string>& knownScopes() {
  static const std::set<std::string> scopes = {"terms",         "playlist_forward", "media_forward", "directory_join",
                                               "saved_messages_archive", "analytics",  "crash_reports"};
  return scopes;
}

bool authorised(const DevRequest& request) {
  auto it = request.headers.find("authorization");
  return it != request.headers.end() && it->second.rfind("Bearer ", 0) == 0 && it->second.size() > 7;
}

DevResponse refusal(int status, const std::string& detail) {
  return DevResponse{status, nlohmann::json{{"detail", detail}}.dump()};
}

DevResponse consentAnswer(const ConsentRecord& record) {
  nlohmann::json body = {{"granted", record.granted}, {"current_text_version", kCurrentTextVersion}};
  body["text_version"] = record.textVersion ? nlohmann::json(*record.textVersion) : nlohmann::json();
  body["decided_at"] = nullptr;
  return DevResponse{200, body.dump()};
}

DevResponse acceptList(const DevRequest& request, const char* member, const char* what) {
  if (!authorised(request)) return refusal(401, "Not signed in");
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains(member) || !(*body.find(member)).is_array())
    return refusal(422, std::string("Expected an object with an array \"") + member + "\"");
  g_message("Received %zu %s", body[member].size(), what);
  return DevResponse{202, "{}"};
}

}  // namespace

void registerDiagnosticsRoutes(DevService& service) {
  service.route("POST", "/crash-reports", [](const DevRequest& r) { return acceptList(r, "reports", "crash reports"); });
  service.route("POST", "/telemetry/events", [](const DevRequest& r) { return acceptList(r, "events", "product events"); });

  auto consents = std::make_shared<std::map<std::string, ConsentRecord>>();
  auto handler = [consents](const DevRequest& request) {
    if (!authorised(request)) return refusal(401, "Not signed in");
    auto scope = request.query.find("scope");
    if (scope == request.query.end() || !knownScopes().count(scope->second)) return refusal(422, "Unknown scope");
    auto& record = (*consents)[scope->second];
    if (request.method == "POST") {
      auto body = nlohmann::json::parse(request.body, nullptr, false);
      if (!body.is_object() || !body.contains("text_version") || !body["text_version"].is_number_integer())
        return refusal(422, "Expected {\"text_version\": integer}");
      if (body["text_version"].get<int>() != kCurrentTextVersion) return refusal(409, "The consent text changed");
      record = {true, kCurrentTextVersion};
    } else if (request.method == "DELETE") {
      record.granted = false;
    }
    return consentAnswer(record);
  };
  for (const char* method : {"GET", "POST", "DELETE"}) service.route(method, "/account/forward-consent", handler);
}

}  // namespace corvanta::dev
