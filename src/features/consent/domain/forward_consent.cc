/*
 * Maps consent scopes and failures to their text forms and parses the service's reply into a
 * ForwardConsent. The names come from constant tables indexed by the enum value, so tables and
 * enums must keep the same order. The parser is strict about types but lenient about absence: a
 * missing or null member leaves the struct's default, while a wrong type fails the whole reply.
 */
#include "features/consent/domain/forward_consent.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json/json_format_error.h"

namespace corvanta::consent {
namespace {

// ForwardConsentScope::mediaForward has index 2 and so gives media_forward here and mediaForward
// in the next table. A new scope needs an entry at the same position in both.
constexpr std::string_view kWireNames[] = {"terms",          "playlist_forward",       "media_forward", "directory_join",
                                           "saved_messages_archive", "analytics", "crash_reports"};
constexpr std::string_view kMemberNames[] = {"terms",      "playlistForward",      "mediaForward", "directoryJoin",
                                             "savedMessagesArchive", "analytics", "crashReports"};
constexpr std::string_view kFailureNames[] = {"connection", "textOutdated", "unexpected"};

}  // namespace

std::string_view wireName(ForwardConsentScope scope) { return kWireNames[static_cast<int>(scope)]; }

std::string toString(ForwardConsentScope scope) {
  return "ForwardConsentScope." + std::string(kMemberNames[static_cast<int>(scope)]);
}

std::string toString(ForwardConsentFailure failure) {
  return "ForwardConsentFailure." + std::string(kFailureNames[static_cast<int>(failure)]);
}

ForwardConsent forwardConsentFromJson(std::string_view body) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    throw json::JsonFormatError("", std::string("not JSON: ") + e.what());
  }
  if (!value.is_object()) throw json::JsonFormatError("", "expected an object");
  // The pointer returned points into value, so it is usable only while value lives.
  auto member = [&value](const char* key) -> const nlohmann::json* {
    auto it = value.find(key);
    return it == value.end() || it->is_null() ? nullptr : &*it;
  };
  ForwardConsent consent;
  if (const auto* granted = member("granted")) {
    if (!granted->is_boolean()) throw json::JsonFormatError("granted", "expected a boolean");
    consent.granted = granted->get<bool>();
  }
  if (const auto* version = member("current_text_version")) {
    if (!version->is_number()) throw json::JsonFormatError("current_text_version", "expected a number");
    // Truncated first, so 3.9 gives 3. The range test must come before the cast, since converting
    // a double that int cannot hold is undefined.
    const double v = std::trunc(version->get<double>());
    if (!std::isfinite(v) || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
      throw json::JsonFormatError("current_text_version", "out of range");
    consent.currentTextVersion = static_cast<int>(v);
  }
  // text_version and decided_at are checked for their type only; their values do not reach the
  // result.
  if (const auto* version = member("text_version"); version && !version->is_number())
    throw json::JsonFormatError("text_version", "expected a number");
  if (const auto* decided = member("decided_at"); decided && !decided->is_string())
    throw json::JsonFormatError("decided_at", "expected a text");
  return consent;
}

}  // namespace corvanta::consent
