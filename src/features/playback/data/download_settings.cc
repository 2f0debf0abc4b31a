/*
 * Keeps the download settings in the preferences, one key per user, and publishes the Wi-Fi-only
 * switch as state that screens can watch. Calls for the signed-in user get their key from keyFor
 * and then go through store(); the playlist calls build it from the id they are handed. The
 * controller starts a read when it is built and publishes the result. Changes go through
 * setEnabled, which stores first, then publishes, then pushes to the account, while changed_ keeps
 * a slow first read from overwriting a newer choice.
 */
#include "features/playback/data/download_settings.h"

#include <glib.h>

#include "core/storage/preferences.h"
#include "features/authentication/data/session_store.h"
#include "features/playback/application/account_settings_sink.h"
#include "features/playback/data/local_settings_exception.h"

namespace corvanta::playback {

SharedDownloadSettings::SharedDownloadSettings(storage::UserIdResolver resolver,
                                               std::shared_ptr<storage::Preferences> store)
    : resolver_(std::move(resolver)), store_(std::move(store)) {}

// The provider below passes no store, so its instance opens the preferences here and keeps the
// pointer for later calls.
std::shared_ptr<storage::Preferences> SharedDownloadSettings::store() {
  if (!store_) store_ = storage::Preferences::shared();
  return store_;
}

// For user id "42" the Wi-Fi-only key is "downloads.wifi_only.42". The id is settled before the
// caller touches the preferences, so a write goes to the user found at this moment.
async::Task<std::optional<std::string>> SharedDownloadSettings::keyFor(std::string prefix) {
  if (!resolver_) co_return std::nullopt;
  auto user = co_await resolver_();
  if (!user) co_return std::nullopt;
  co_return prefix + *user;
}

// Gives nothing both without a session and without a stored value; load() and downloadsAllowedOn
// treat either case as switched on.
async::Task<std::optional<bool>> SharedDownloadSettings::readWifiOnly() {
  auto key = co_await keyFor(kWifiOnlyPrefix);
  if (!key) co_return std::nullopt;
  co_return store()->getBool(*key);
}

async::Task<void> SharedDownloadSettings::writeWifiOnly(bool on) {
  auto key = co_await keyFor(kWifiOnlyPrefix);
  if (!key) co_return;
  auto write = store()->setBool(std::move(*key), on);
  co_await write;
}

async::Task<std::optional<std::int64_t>> SharedDownloadSettings::readLimitBytes() {
  auto key = co_await keyFor(kLimitBytesPrefix);
  if (!key) co_return std::nullopt;
  co_return store()->getInt(*key);
}

async::Task<void> SharedDownloadSettings::writeLimitBytes(std::int64_t bytes) {
  auto key = co_await keyFor(kLimitBytesPrefix);
  if (!key) co_return;
  auto write = store()->setInt(std::move(*key), bytes);
  co_await write;
}

async::Task<bool> SharedDownloadSettings::readEvictionUnread() {
  auto key = co_await keyFor(kEvictionUnreadPrefix);
  if (!key) co_return false;
  co_return store()->getBool(*key).value_or(false);
}

async::Task<void> SharedDownloadSettings::writeEvictionUnread(bool unread) {
  auto key = co_await keyFor(kEvictionUnreadPrefix);
  if (!key) co_return;
  auto write = store()->setBool(std::move(*key), unread);
  co_await write;
}

async::Task<std::set<std::string>> SharedDownloadSettings::readPlaylists(std::string userId) {
  auto list = store()->getStringList(kPlaylistUpdatesPrefix + userId);
  if (!list) co_return std::set<std::string>{};
  co_return std::set<std::string>(list->begin(), list->end());
}

async::Task<void> SharedDownloadSettings::writePlaylists(std::string userId, std::set<std::string> playlistIds) {
  // An empty set is stored as an empty list, which reads back the same as a missing key.
  std::vector<std::string> list(playlistIds.begin(), playlistIds.end());
  auto write = store()->setStringList(kPlaylistUpdatesPrefix + userId, std::move(list));
  co_await write;
}

async::Task<void> SharedDownloadSettings::eraseExcept(storage::KeptUsers kept) {
  // Each per-user prefix has to be in this list, or its keys stay behind for users who are not
  // kept. An exception ends the loop before the remaining prefixes.
  for (const char* prefix : {kPlaylistUpdatesPrefix, kLimitBytesPrefix, kEvictionUnreadPrefix, kWifiOnlyPrefix}) {
    co_await storage::erasePrefixedKeys(prefix, kept, store());
  }
}

// ---- the Wi-Fi-only switch -----------------------------------------------------------------------

DownloadsWifiOnlyController::DownloadsWifiOnlyController(state::Ref& ref, std::shared_ptr<DownloadSettings> settings)
    : Controller(state::AsyncValue<bool>::loading()),
      settings_(std::move(settings)),
      sink_(ref.read(accountSettingsSinkProvider)) {
  async::spawn(scope_, load(this));
}

async::Task<void> DownloadsWifiOnlyController::load(DownloadsWifiOnlyController* self) {
  bool on = true;
  try {
    on = (co_await self->settings_->readWifiOnly()).value_or(true);
  } catch (const std::exception& e) {
    g_warning("Cannot read the Wi-Fi-only switch: %s", e.what());
  }
  // If the user switched to off while the read was still pending, publishing the old stored value
  // here would flip the switch back.
  if (!self->changed_) self->setState(state::AsyncValue<bool>::data(on));
}

async::Task<void> DownloadsWifiOnlyController::setEnabled(bool on) {
  // The controller can be destroyed while the write is pending. These copies live in the coroutine
  // frame, so the code after the await can test alive before touching members and can still reach
  // the sink.
  auto alive = alive_;
  auto settings = settings_;
  auto sink = sink_;
  const bool previous = state().valueOrNull() ? *state().valueOrNull() : true;
  std::string failure;
  try {
    co_await settings->writeWifiOnly(on);
  } catch (const std::exception& e) {
    failure = e.what();
    // An empty text means success below, so an exception with an empty message needs a substitute.
    if (failure.empty()) failure = "unknown error";
  }
  if (!failure.empty()) {
    if (*alive) {
      changed_ = true;
      setState(state::AsyncValue<bool>::data(previous));
    }
    throw LocalSettingsException("Cannot store the Wi-Fi-only switch: " + failure);
  }
  if (*alive) {
    changed_ = true;
    setState(state::AsyncValue<bool>::data(on));
  }
  // Runs even when the controller is gone. A failed push is not caught here: the local value stays
  // stored and published.
  AccountSettingsChange change{.downloadsWifiOnly = on};
  co_await sink->push(change);
}

const state::Provider<std::shared_ptr<DownloadSettings>> downloadSettingsProvider(
    [](state::Ref& ref) -> std::shared_ptr<DownloadSettings> {
      return std::make_shared<SharedDownloadSettings>(ref.watch(authentication::signedInUserIdResolverProvider));
    },
    state::Lifetime::keepAlive);

const state::ControllerProvider<DownloadsWifiOnlyController> downloadsWifiOnlyControllerProvider(
    [](state::Ref& ref) {
      return std::make_unique<DownloadsWifiOnlyController>(ref, ref.watch(downloadSettingsProvider));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::playback
