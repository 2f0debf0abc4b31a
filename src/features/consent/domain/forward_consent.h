#pragma once

// The account's consents as the service keeps them: per scope, granted or not, with the version of
// the consent text current on the service (a grant names the version the user was shown).

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::consent {

// In this order (the index is used by other areas).
enum class ForwardConsentScope { terms, playlistForward, mediaForward, directoryJoin, savedMessagesArchive, analytics, crashReports };

inline constexpr std::array<ForwardConsentScope, 7> kAllForwardConsentScopes = {
    ForwardConsentScope::terms,         ForwardConsentScope::playlistForward,      ForwardConsentScope::mediaForward,
    ForwardConsentScope::directoryJoin, ForwardConsentScope::savedMessagesArchive, ForwardConsentScope::analytics,
    ForwardConsentScope::crashReports};

// The "scope" query value: "playlist_forward", "saved_messages_archive", ...
std::string_view wireName(ForwardConsentScope scope);
// "ForwardConsentScope.mediaForward".
std::string toString(ForwardConsentScope scope);

struct ForwardConsent {
  bool granted = false;
  int currentTextVersion = 1;
  friend bool operator==(const ForwardConsent&, const ForwardConsent&) = default;
};

// Reads a successful reply of the consent resource. A body that is not a JSON object, or a member of
// the wrong type, raises json::JsonFormatError.
ForwardConsent forwardConsentFromJson(std::string_view body);

enum class ForwardConsentFailure { connection, textOutdated, unexpected };

// "ForwardConsentFailure.textOutdated".
std::string toString(ForwardConsentFailure failure);

}  // namespace corvanta::consent
