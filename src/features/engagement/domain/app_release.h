#pragma once

// The newest release of the program for this platform, as the engagement service announces it.

#include <optional>
#include <string>

namespace corvanta::engagement {

struct AppRelease {
  std::string version;  // empty when the service sends none
  std::string title;
  std::string body;
  std::optional<std::string> downloadUrl;
  std::optional<std::string> minSupportedVersion;  // the lowest version the service still supports
  std::optional<std::string> nudgeBelow;           // an update is offered only below this version
  friend bool operator==(const AppRelease&, const AppRelease&) = default;
};

}  // namespace corvanta::engagement
