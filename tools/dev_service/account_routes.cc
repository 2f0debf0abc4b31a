// The account's settings and the client configuration of the stand-in service. Each account has its
// own settings object; a PATCH merges the keys it knows, refusing a value of the wrong type, and
// answers the whole object.

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {

namespace {

// Whether `value` fits `key`; unknown keys are refused.
bool fits(const std::string& key, const nlohmann::json& value) {
  static const std::set<std::string> kBooleans = {"playback_skip_duplicates", "playback_shuffle", "downloads_wifi_only",
                                                  "discoverable_by_contacts"};
  if (kBooleans.count(key)) return value.is_boolean();
  // Null passes as well as text, and the form of the text isn't checked, so any string is stored.
  if (key == "locale" || key == "home_new_seen_at") return value.is_null() || value.is_string();
  // A fraction such as 1.5 is refused; sign and size are not checked.
  if (key == "playback_minimum_duration_seconds") return value.is_null() || value.is_number_integer();
  // Comparing a JSON value with a text is false for other types, so a number or null is refused
  // without a type test.
  if (key == "playback_repeat") return value == "off" || value == "all" || value == "one";
  return false;
}

nlohmann::json localized(const char* en, const char* tr, const char* ar, const char* ru, const char* fa) {
  return {{"en", en}, {"tr", tr}, {"ar", ar}, {"ru", ru}, {"fa", fa}};
}

// The account's settings, the defaults until it changes them.
nlohmann::json& settingsOf(DevUserData& account) {
  // Null marks settings not yet touched, so the defaults are written once and later calls return
  // the stored object. The result refers into the account: writing to it changes the settings.
  if (account.settings.is_null()) {
    account.settings = {
        {"locale", nullptr},
        {"playback_shuffle", false},
        {"playback_repeat", "off"},
        {"playback_skip_duplicates", true},
        {"playback_minimum_duration_seconds", 60},
        {"downloads_wifi_only", true},
        {"discoverable_by_contacts", true},
    };
  }
  return account.settings;
}

}  // namespace

void registerAccountRoutes(DevService& service, DevServiceState& state) {
  service.route("GET", "/account/settings", state.forUser([](const DevRequest&, DevUserData& account) {
    return jsonAnswer(200, settingsOf(account));
  }));
  service.route("PATCH", "/account/settings", state.forUser([](const DevRequest& request, DevUserData& account) {
    // With exceptions off, malformed text yields a discarded value, which is no object and so gets
    // the 422 below.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return refusal(422, "The body must be a JSON object");
    // All keys are checked before one is stored, so a bad or unknown key leaves the settings
    // untouched: a valid locale sent with playback_repeat "twice" is not kept.
    for (const auto& [key, value] : body.items()) {
      if (!fits(key, value)) return refusal(422, "Invalid value for " + key);
    }
    // Defaults must be in place before merging; writing to null settings would make an object of
    // just the sent keys, and the defaults would then never be added.
    auto& settings = settingsOf(account);
    // A null is stored as the key's value and doesn't remove the key.
    for (const auto& [key, value] : body.items()) settings[key] = value;
    return jsonAnswer(200, settings);
  }));

  // Registered without forUser, so the handler gets no account and its answer doesn't depend on
  // one.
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
    return jsonAnswer(200, config);
  });
}

}  // namespace corvanta::dev
