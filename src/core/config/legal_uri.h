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

// Whether a user name from the service may go into a Telegram link: letters, digits and "_", 3 to 32.
bool isTelegramUserName(std::string_view name);
// Telegram's public link of a user name; the name must have passed isTelegramUserName.
std::string telegramUserLink(std::string_view name);
// Where the sign-in screen's contact-support button leads: the support account on Telegram when a
// valid user name is known, else the site's contact page in the given language.
std::string supportContactUri(const std::optional<std::string>& telegramUserName, std::string_view languageCode);

}  // namespace corvanta::config
