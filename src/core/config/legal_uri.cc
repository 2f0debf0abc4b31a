/*
 * Builds addresses of site pages and Telegram links. legalUri puts a language segment in front of
 * the path for the listed codes and otherwise returns the address as it came. supportContactUri
 * prefers a Telegram link and falls back to the contact page, built by sitePage and passed through
 * legalUri.
 */
#include "core/config/legal_uri.h"

#include <glib.h>

#include <array>
#include <regex>

#include "core/config/build_constants.h"

namespace corvanta::config {
namespace {

constexpr std::array<std::string_view, 4> kPrefixedLanguages = {"ar", "fa", "ru", "tr"};

bool isPrefixed(std::string_view code) {
  for (auto p : kPrefixedLanguages)
    if (p == code) return true;
  return false;
}

}  // namespace

std::string legalUri(std::string_view pageAddress, std::string_view languageCode) {
  std::string address(pageAddress);
  // The flag keeps percent escapes as written, so rebuilding the address does not alter them. Text
  // that does not parse is returned unchanged.
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return address;
  std::string path = g_uri_get_path(uri);
  for (auto p : kPrefixedLanguages) {
    // The closing slash makes this match a whole segment: "/fa/terms" counts as prefixed, "/fast"
    // does not.
    std::string prefix = "/" + std::string(p) + "/";
    if (path.compare(0, prefix.size(), prefix) == 0) {
      g_uri_unref(uri);
      return address;
    }
  }
  if (!isPrefixed(languageCode)) {
    g_uri_unref(uri);
    return address;
  }
  // For "ru", "/terms?a=1" becomes "/ru/terms?a=1": only the path changes, the other parts are
  // copied from the parsed address.
  std::string newPath = "/" + std::string(languageCode) + path;
  GUri* changed = g_uri_build(g_uri_get_flags(uri), g_uri_get_scheme(uri), g_uri_get_userinfo(uri), g_uri_get_host(uri),
                              g_uri_get_port(uri), newPath.c_str(), g_uri_get_query(uri), g_uri_get_fragment(uri));
  char* text = g_uri_to_string(changed);
  std::string out = text;
  g_free(text);
  g_uri_unref(changed);
  g_uri_unref(uri);
  return out;
}

std::string sitePage(std::string_view path) { return std::string(BuildConstants::siteOrigin()) + std::string(path); }

bool isTelegramUserName(std::string_view name) {
  static const std::regex kUserName("^[A-Za-z0-9_]{3,32}$");
  return std::regex_match(name.begin(), name.end(), kUserName);
}

std::string telegramUserLink(std::string_view name) {
  return "https://" + std::string(BuildConstants::telegramLinkHost()) + "/" + std::string(name);
}

std::string supportContactUri(const std::optional<std::string>& telegramUserName, std::string_view languageCode) {
  if (telegramUserName && isTelegramUserName(*telegramUserName)) return telegramUserLink(*telegramUserName);
  return legalUri(sitePage("/contact"), languageCode);
}

}  // namespace corvanta::config
