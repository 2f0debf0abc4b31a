/*
 * Prepares comment text, author names and report links from plain strings, and provides the
 * signed-in user's name. Text is trimmed before its length or emptiness is tested, so blanks alone
 * count as nothing. The report link is taken apart and rebuilt with GLib, which keeps the other
 * parts of the page address.
 */
#include "features/engagement/application/comment_rules.h"

#include <glib.h>

#include "core/config/legal_uri.h"
#include "core/localization/unicode_text.h"
#include "features/authentication/application/auth_controller.h"

namespace corvanta::engagement {

namespace {

std::string escaped(std::string_view value) {
  std::string text(value);
  gchar* out = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string result(out);
  g_free(out);
  return result;
}

}  // namespace

std::optional<std::string> sendableComment(std::string_view text) {
  std::string trimmed(localization::trimWhiteSpace(text));
  // Counts characters, not bytes: "é" takes two bytes in UTF-8 but is one character, so it is
  // refused.
  if (g_utf8_strlen(trimmed.c_str(), static_cast<gssize>(trimmed.size())) < kCommentMinLength) return std::nullopt;
  return trimmed;
}

std::string commentAuthorName(std::string_view firstName, const std::optional<std::string>& lastName) {
  std::string name(localization::trimWhiteSpace(firstName));
  std::string last(lastName ? localization::trimWhiteSpace(*lastName) : std::string_view());
  if (!last.empty()) name = name.empty() ? last : name + " " + last;
  return name;
}

std::string commentReportUri(std::string_view languageCode, std::string_view commentId) {
  const std::string page = config::legalUri(config::sitePage("/report"), languageCode);
  GUri* uri = g_uri_parse(page.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  // A page address that does not parse is returned without the report parameters.
  if (!uri) return page;
  std::string query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
  if (!query.empty()) query += "&";
  // With a page query of "lang=de" and the id "a/b" this gives
  // "lang=de&reason=comment&entry=a%2Fb". The encoded flag given to g_uri_build keeps the escapes
  // from being escaped again.
  query += "reason=comment&entry=" + escaped(commentId);
  // The getters lend strings owned by uri, so it is released only after the new address is built.
  GUri* built = g_uri_build(G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri), g_uri_get_userinfo(uri), g_uri_get_host(uri),
                            g_uri_get_port(uri), g_uri_get_path(uri), query.c_str(), g_uri_get_fragment(uri));
  gchar* text = g_uri_to_string(built);
  std::string result(text);
  g_free(text);
  g_uri_unref(built);
  g_uri_unref(uri);
  return result;
}

const state::Provider<std::string> commentAuthorNameProvider([](state::Ref& ref) {
  const auto* state = ref.watch(authentication::authControllerProvider).valueOrNull();
  if (!state || !state->session) return std::string();
  return commentAuthorName(state->session->firstName, state->session->lastName);
});

}  // namespace corvanta::engagement
