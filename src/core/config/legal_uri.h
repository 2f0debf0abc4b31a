#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanta::config {

// The page of the service's site in the given language: "/terms" becomes "/fa/terms" in Persian.
// English pages (and unknown languages) have no prefix; an address already prefixed stays as it is.
std::string legalUri(std::string_view pageAddress, std::string_view languageCode);

// A page of the site, e.g. sitePage("/terms"): the site origin followed by the path.
std::string sitePage(std::string_view path);

// Where the sign-in screen's contact-support button leads: the support account on Telegram when a
// valid user name is known, else the site's contact page in the given language.
std::string supportContactUri(const std::optional<std::string>& telegramUserName, std::string_view languageCode);

}  // namespace corvanta::config
