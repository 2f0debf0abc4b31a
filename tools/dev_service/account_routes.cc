// The account's settings and the client configuration of the stand-in service. The settings are one
// object for the whole stand-in (it serves one demo account); a PATCH merges the keys it knows,
// refusing a value of the wrong type, and answers the whole object.

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>

#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {

namespace {

bool authorised(const DevRequest& request) {
  auto it = request.headers.find("authorization");
  return it != request.headers.end() && it->second.rfind("Bearer ", 0) == 0 && it->second.size() > 7;
}

DevResponse refusal(int status, const std::string& detail) {
  return DevResponse{status, nlohmann::json{{"detail", detail}}.dump()};
}

// Whether `value` fits `key`; unknown keys are refused.
bool fits(const std::string& key, const nlohmann::json& value) {
  static const std::set<std::string> kBooleans = {"playback_skip_duplicates", "playback_shuffle", "downloads_wifi_only",
                                                  "discoverable_by_contacts"};
  if (kBooleans.count(key)) return value.is_boolean();
  if (key == "locale" || key == "home_new_seen_at") return value.is_null() || value.is_string();
  if (key == "playback_minimum_duration_seconds") return value.is_null() || value.is_number_integer();
  if (key == "playback_repeat") return value == "off" || value == "all" || value == "one";
  return false;
}

nlohmann::json localized(const char* en, const char* tr, const char* ar, const char* ru, const char* fa) {
  return {{"en", en}, {"tr", tr}, {"ar", ar}, {"ru", ru}, {"fa", fa}};
}

}  // namespace

void registerAccountRoutes(DevService& service) {
  auto settings = std::make_shared<nlohmann::json>(nlohmann::json{
      {"locale", nullptr},
      {"playback_shuffle", false},
      {"playback_repeat", "off"},
      {"playback_skip_duplicates", true},
      {"playback_minimum_duration_seconds", 60},
      {"downloads_wifi_only", true},
      {"discoverable_by_contacts", true},
  });
  service.route("GET", "/account/settings", [settings](const DevRequest& request) {
    if (!authorised(request)) return refusal(401, "Not authenticated");
    return DevResponse{200, settings->dump()};
  });
  service.route("PATCH", "/account/settings", [settings](const DevRequest& request) {
    if (!authorised(request)) return refusal(401, "Not authenticated");
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return refusal(422, "The body must be a JSON object");
    for (const auto& [key, value] : body.items()) {
      if (!fits(key, value)) return refusal(422, "Invalid value for " + key);
    }
    for (const auto& [key, value] : body.items()) (*settings)[key] = value;
    return DevResponse{200, settings->dump()};
  });

  service.route("GET", "/client-config", [](const DevRequest&) {
    nlohmann::json config = {
        {"maintenance", {{"active", false}, {"message", nlohmann::json::object()}}},
        {"engagement_visibility", {{"comments", true}, {"trending", true}}},
        {"disabled_features", nlohmann::json::array()},
        {"known_issues",
         nlohmann::json::array(
             {{{"id", "demo-artwork-delay"},
               {"message", localized("Artwork of new chats can take a few minutes to appear.",
                                     "Yeni sohbetlerin kapak görselleri birkaç dakika içinde görünür.",
                                     "قد يستغرق ظهور صور المحادثات الجديدة بضع دقائق.",
                                     "Обложки новых чатов появляются через несколько минут.",
                                     "نمایش تصویر گفت‌وگوهای تازه ممکن است چند دقیقه طول بکشد.")},
               {"versions", nlohmann::json::array({"1.0.0"})}}})},
    };
    return DevResponse{200, config.dump()};
  });
}

}  // namespace corvanta::dev
