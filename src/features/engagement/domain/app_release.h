#pragma once

// The newest release of the program for this platform, as the engagement service announces it, and
// the update it means for the running version.

#include <optional>
#include <string>
#include <string_view>

namespace corvanta::engagement {

// 1 when version `a` is higher than `b`, -1 when it is lower, 0 when they are equal. Surrounding
// white space is dropped, a "+" counts as a ".", and each piece between dots is a decimal integer
// (anything else counts as 0), compared from the left; missing places count as 0. So "1.0" equals
// "1.0.0", "1.0.0+5" is higher than "1.0.0" and "1.2.x" equals "1.2.0".
int compareVersions(std::string_view a, std::string_view b);

struct AppRelease {
  std::string version;  // empty when the service sends none
  std::string title;
  std::string body;
  std::optional<std::string> downloadUrl;
  std::optional<std::string> minSupportedVersion;  // the lowest version the service still supports
  std::optional<std::string> nudgeBelow;           // an update is offered only below this version

  // Against the running version: the release is higher; the running version is below the lowest
  // supported one; the release is newer and the running version is below the nudge threshold (when
  // there is one).
  bool isNewerThan(std::string_view running) const;
  bool leavesBehind(std::string_view running) const;
  bool shouldOfferTo(std::string_view running) const;

  friend bool operator==(const AppRelease&, const AppRelease&) = default;
};

// An update the user must (forced) or may take.
struct PendingUpdate {
  AppRelease release;
  bool forced = false;
  friend bool operator==(const PendingUpdate&, const PendingUpdate&) = default;
};

}  // namespace corvanta::engagement
