/*
 * Works out whether an update should be put to the user, remembers an offer that was put aside,
 * and checks the links that may be opened. pendingUpdateProvider passes its dependencies to
 * findPendingUpdate, which fetches the latest release and consults UpdateSnoozeStore only for an
 * optional update. The store keeps a version and an end time as two preference entries that count
 * only together. Links are parsed with GLib and must be https with a host.
 */
#include "features/engagement/application/app_update.h"

#include <glib.h>

#include "app/appearance/appearance_controller.h"
#include "core/async/clock.h"
#include "core/config/build_constants.h"
#include "core/storage/preferences.h"
#include "core/time/date_time.h"
#include "features/engagement/data/http_engagement_repository.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::engagement {

namespace {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

UriPtr parsedUri(std::string_view text, GUriFlags flags) {
  // g_uri_parse needs a null-terminated string, which a string_view does not promise. A text that
  // does not parse gives an empty pointer, so callers test it before use.
  const std::string copy(text);
  return UriPtr(g_uri_parse(copy.c_str(), flags, nullptr));
}

bool isHttps(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  return scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host;
}

time::Instant instantOf(async::WallTime wall) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(wall);
}

async::Task<std::optional<PendingUpdate>> findPendingUpdate(
    std::shared_ptr<telegram_sources::AccessTokenResolver> resolver, std::shared_ptr<EngagementRepository> repository,
    std::shared_ptr<UpdateSnoozeStore> snoozes, std::string language) {
  std::optional<std::string> token;
  try {
    token = co_await resolver->current();
  } catch (...) {
    // Nobody signed in (the sign-in screen): the release is asked for without a token.
  }
  const std::string running(config::BuildConstants::clientVersion());
  try {
    std::optional<AppRelease> release =
        co_await repository->latestRelease(std::move(token), std::move(language), std::string(config::BuildConstants::clientPlatform()));
    if (!release) co_return std::nullopt;
    // Tested before the snooze, so a forced update is returned without reading the store.
    if (release->leavesBehind(running)) co_return PendingUpdate{*release, true};
    // The snooze is looked up by this release's version, so putting one version aside does not
    // hide a later one.
    if (release->shouldOfferTo(running) && !co_await snoozes->isSnoozed(release->version))
      co_return PendingUpdate{*release, false};
  } catch (...) {
    // Whatever went wrong, the program goes on as if there were no update.
  }
  co_return std::nullopt;
}

async::Task<void> nothingToAsk() { co_return; }

}  // namespace

UpdateSnoozeStore::UpdateSnoozeStore(std::shared_ptr<storage::Preferences> preferences)
    : preferences_(std::move(preferences)) {}

std::shared_ptr<storage::Preferences> UpdateSnoozeStore::preferences() const {
  // Looked up at each call rather than in the constructor, so a store built without preferences
  // does not touch the shared ones until it is used.
  return preferences_ ? preferences_ : storage::Preferences::shared();
}

async::Task<bool> UpdateSnoozeStore::isSnoozed(std::string version) {
  auto prefs = preferences();
  const auto stored = prefs->getString(kVersionKey);
  const auto until = prefs->getString(kUntilKey);
  if (!stored || *stored != version || !until) co_return false;
  const auto end = time::parseIso8601(*until);
  if (!end) co_return false;
  const time::Instant now = instantOf(async::currentClock().now());
  // A snooze set on day 0 ends on day 7. On day 3 there are 4 days left and it holds; at the very
  // end now < end fails; with the clock set back to a day before day 0, 8 days are left and it is
  // ignored.
  co_return end->instant() - now <= std::chrono::microseconds(kSnooze) && now < end->instant();
}

async::Task<void> UpdateSnoozeStore::snooze(std::string version) {
  auto prefs = preferences();
  const time::Instant end = instantOf(async::currentClock().now()) + std::chrono::microseconds(kSnooze);
  // Both writes are requested before the first wait. They overwrite the previous entries, so only
  // one version is remembered at a time.
  storage::PreferenceWrite versionWrite = prefs->setString(std::string(kVersionKey), std::move(version));
  storage::PreferenceWrite endWrite = prefs->setString(std::string(kUntilKey), time::toIso8601String(time::DateTime::utc(end)));
  co_await versionWrite;
  co_await endWrite;
}

const state::Provider<std::shared_ptr<UpdateSnoozeStore>> updateSnoozeStoreProvider(
    [](state::Ref&) { return std::make_shared<UpdateSnoozeStore>(); }, state::Lifetime::keepAlive);

const state::FutureProvider<std::optional<PendingUpdate>> pendingUpdateProvider([](state::Ref& ref) {
  // These are read, not watched, so a later language change does not by itself ask for the release
  // again.
  return findPendingUpdate(ref.read(telegram_sources::accessTokenResolverProvider), ref.read(engagementRepositoryProvider),
                           ref.read(updateSnoozeStoreProvider), ref.read(appearance::appLanguageCodeProvider));
});

std::vector<std::string> updateDestinations(const AppRelease& release) {
  if (!release.downloadUrl) return {};
  // GLib lets blanks and control characters through; no link holds them.
  for (unsigned char c : *release.downloadUrl)
    if (c <= 0x20 || c == 0x7f) return {};
  UriPtr uri = parsedUri(*release.downloadUrl, G_URI_FLAGS_NONE);
  if (!uri || !isHttps(uri.get())) return {};
  return {*release.downloadUrl};
}

StoreReviewService::StoreReviewService(std::string configuredLink, std::string storeId, std::string platform)
    : storeLink_(validPlayLink(configuredLink, storeId)), platform_(std::move(platform)) {}

std::optional<std::string> StoreReviewService::validPlayLink(std::string_view link, std::string_view storeId) {
  if (link.empty()) return std::nullopt;
  UriPtr uri = parsedUri(link, G_URI_FLAGS_ENCODED);
  if (!uri || !isHttps(uri.get())) return std::nullopt;
  if (g_ascii_strcasecmp(g_uri_get_host(uri.get()), std::string(kStoreHost).c_str()) != 0) return std::nullopt;
  if (g_uri_get_path(uri.get()) != kDetailsPath) return std::nullopt;
  if (g_uri_get_fragment(uri.get()) || g_uri_get_userinfo(uri.get())) return std::nullopt;
  // GLib gives -1 when the link names no port, so a link without a port and one with ":443" pass,
  // and ":8443" does not.
  const int port = g_uri_get_port(uri.get());
  if (port != -1 && port != 443) return std::nullopt;
  const char* query = g_uri_get_query(uri.get());
  if (!query) return std::nullopt;
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (!params) return std::nullopt;
  const auto* id = static_cast<const char*>(g_hash_table_lookup(params, "id"));
  // id points into the table, so the comparison has to be done before the table is released.
  const bool matches = id && storeId == id;
  g_hash_table_unref(params);
  if (!matches) return std::nullopt;
  return std::string(link);
}

async::Task<void> StoreReviewService::requestAtMoment() { return nothingToAsk(); }

// This build has no store link; the store identifier is the application id.
const state::Provider<std::shared_ptr<StoreReviewService>> storeReviewServiceProvider([](state::Ref&) {
  return std::make_shared<StoreReviewService>(std::string(), std::string(config::BuildConstants::applicationId()),
                                              std::string(config::BuildConstants::clientPlatform()));
});

}  // namespace corvanta::engagement
