/*
 * Decodes the service's client configuration from JSON into plain values and answers questions
 * about it. RemoteConfig::fromJson reads the answer section by section, and a section that is
 * absent leaves its default in place. Texts shown to the user pass through localizedText, which
 * picks the language while decoding, so a change of language needs a new decode. issuesFor and
 * isDisabled then search the stored values without going back to the JSON.
 */
#include "core/config/remote_config.h"

#include <algorithm>

#include "core/config/build_constants.h"
#include "core/json/json_reader.h"

namespace corvanta::config {

std::string_view remoteFeatureKey(RemoteFeature feature) {
  switch (feature) {
    case RemoteFeature::directoryJoin:
      return "directory_join";
    case RemoteFeature::partnerPlaylists:
      return "partner_playlists";
    case RemoteFeature::prefetch:
      return "prefetch";
    case RemoteFeature::sharing:
      return "sharing";
    case RemoteFeature::telegramSearch:
      return "telegram_search";
  }
  return "";
}

namespace {

// An empty text counts as absent, so the caller can go on to its next choice.
std::optional<std::string> nonEmptyText(const json::JsonObject& object, std::string_view key) {
  auto text = object.tryString(key);
  if (text && !text->empty()) return text;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> localizedText(const json::JsonValue& value, std::string_view languageCode) {
  if (!value.isObject()) return std::nullopt;
  const json::JsonObject texts = value.asObject();
  // With {"de": "", "en": "Down"} and the code "de", the empty text is passed over and "Down" is
  // returned.
  if (auto own = nonEmptyText(texts, languageCode)) return own;
  return nonEmptyText(texts, "en");
}

std::optional<RemoteIssue> RemoteIssue::fromJson(const json::JsonObject& item, std::string_view languageCode) {
  auto id = item.find("id");
  // The id is checked but not kept: a RemoteIssue carries just the message and the versions.
  if (!id || !id->isString()) return std::nullopt;
  auto messageValue = item.find("message");
  std::optional<std::string> message = messageValue ? localizedText(*messageValue, languageCode) : std::nullopt;
  if (!message) return std::nullopt;
  RemoteIssue issue;
  issue.message = std::move(*message);
  // Without "versions" the list stays empty, which issuesFor takes as a match for whatever version
  // is running.
  if (auto versions = item.optionalArray("versions")) issue.versions = versions->strings();
  return issue;
}

RemoteConfig RemoteConfig::fromJson(const json::JsonObject& answer, std::string_view languageCode) {
  RemoteConfig config;
  if (auto maintenance = answer.optionalObject("maintenance")) {
    maintenance->optionalBool("active");  // checked for its type only
    if (auto message = maintenance->find("message")) config.maintenanceMessage = localizedText(*message, languageCode);
  }
  if (auto visibility = answer.optionalObject("engagement_visibility")) {
    config.comments = visibility->boolOr("comments", false);
    config.trending = visibility->boolOr("trending", false);
  }
  if (auto disabled = answer.optionalArray("disabled_features")) {
    for (auto& key : disabled->strings()) config.disabledFeatures.insert(std::move(key));
  }
  if (auto issues = answer.optionalArray("known_issues")) {
    for (const json::JsonValue item : *issues) {
      // An item that yields no issue is skipped, and the items after it are still read.
      if (auto issue = RemoteIssue::fromJson(item.asObject(), languageCode)) config.knownIssues.push_back(*issue);
    }
  }
  return config;
}

std::vector<RemoteIssue> RemoteConfig::issuesFor(std::optional<std::string_view> version) const {
  const std::string_view running = version.value_or(BuildConstants::clientVersion());
  std::vector<RemoteIssue> concerned;
  for (const auto& issue : knownIssues) {
    // Versions are compared as whole texts, with no ordering or prefix rule: "1.2" does not match
    // "1.2.0".
    if (issue.versions.empty() || std::find(issue.versions.begin(), issue.versions.end(), running) != issue.versions.end()) {
      concerned.push_back(issue);
    }
  }
  return concerned;
}

bool RemoteConfig::isDisabled(RemoteFeature feature) const {
  // The set is keyed by std::string without a transparent comparator, so the view has to become a
  // string for the lookup.
  return disabledFeatures.count(std::string(remoteFeatureKey(feature))) != 0;
}

}  // namespace corvanta::config
