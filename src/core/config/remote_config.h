#pragma once

// The service's client configuration: features it switched off, engagement visibility, a
// maintenance notice and known issues, with their texts in the application language.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::json {
class JsonObject;
class JsonValue;
}  // namespace corvanta::json

namespace corvanta::config {

// The features the service can switch off, in declared order.
enum class RemoteFeature { directoryJoin, partnerPlaylists, prefetch, sharing, telegramSearch };

inline constexpr std::array<RemoteFeature, 5> kRemoteFeatures = {
    RemoteFeature::directoryJoin, RemoteFeature::partnerPlaylists, RemoteFeature::prefetch, RemoteFeature::sharing,
    RemoteFeature::telegramSearch};

// "directory_join", "partner_playlists", "prefetch", "sharing", "telegram_search".
std::string_view remoteFeatureKey(RemoteFeature feature);

// A known problem announced by the service.
struct RemoteIssue {
  std::string message;                // in the application language
  std::vector<std::string> versions;  // the client versions concerned; empty: every version

  // One item of "known_issues"; none when its "id" is not a text or it has no usable message. A
  // "versions" of the wrong shape raises JsonFormatError.
  static std::optional<RemoteIssue> fromJson(const json::JsonObject& item, std::string_view languageCode);

  bool operator==(const RemoteIssue&) const = default;
};

struct RemoteConfig {
  bool comments = false;
  bool trending = false;
  std::optional<std::string> maintenanceMessage;
  // Keys as the service sent them; a key that names no feature stays and matches nothing.
  std::set<std::string> disabledFeatures;
  std::vector<RemoteIssue> knownIssues;

  // The decoded answer of "/client-config". A member of the wrong type makes the whole answer
  // unusable: JsonFormatError.
  static RemoteConfig fromJson(const json::JsonObject& answer, std::string_view languageCode);

  // The known issues that concern `version` (default: this build's), in their order.
  std::vector<RemoteIssue> issuesFor(std::optional<std::string_view> version = std::nullopt) const;
  bool isDisabled(RemoteFeature feature) const;

  bool operator==(const RemoteConfig&) const = default;
};

// A text per language: the member named by the language code when it is a non-empty text, else
// "en" when it is one, else none. A value that is not an object gives none.
std::optional<std::string> localizedText(const json::JsonValue& value, std::string_view languageCode);

}  // namespace corvanta::config
