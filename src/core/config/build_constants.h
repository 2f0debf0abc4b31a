#pragma once

#include <string_view>

namespace corvanta::config {

// Compile-time settings of this build.
struct BuildConstants {
  static std::string_view serviceBaseUrl();  // ends in "/api/v1"
  static std::string_view siteOrigin();
  static std::string_view clientVersion();
  static std::string_view buildNumber();
  static std::string_view clientPlatform();
  static std::string_view commit();
  static std::string_view applicationId();
  static std::string_view telegramLinkHost();  // public host of Telegram message and share links
};

}  // namespace corvanta::config
