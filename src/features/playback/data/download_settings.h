#pragma once

// The signed-in user's download settings, one preference key per setting and user: the prefix below
// followed by a user id. Wi-Fi only, the size budget and the eviction notice follow the stored
// session (looked up at every call; without one reads give nothing and writes do nothing); the
// playlists whose new items download by themselves take the user id from the caller.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "core/storage/user_id_resolver.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::playback {

class AccountSettingsSink;

class DownloadSettings : public storage::LocalUserData {
 public:
  virtual async::Task<std::optional<bool>> readWifiOnly() = 0;
  virtual async::Task<void> writeWifiOnly(bool on) = 0;
  // The offline cache's budget in bytes; 0: no budget.
  virtual async::Task<std::optional<std::int64_t>> readLimitBytes() = 0;
  virtual async::Task<void> writeLimitBytes(std::int64_t bytes) = 0;
  // The cache evicted downloads and the user has not dismissed the notice yet; false when absent.
  virtual async::Task<bool> readEvictionUnread() = 0;
  virtual async::Task<void> writeEvictionUnread(bool unread) = 0;
  virtual async::Task<std::set<std::string>> readPlaylists(std::string userId) = 0;
  virtual async::Task<void> writePlaylists(std::string userId, std::set<std::string> playlistIds) = 0;
};

class SharedDownloadSettings final : public DownloadSettings {
 public:
  static constexpr const char* kWifiOnlyPrefix = "downloads.wifi_only.";
  static constexpr const char* kLimitBytesPrefix = "downloads.limit_bytes.";
  static constexpr const char* kEvictionUnreadPrefix = "downloads.eviction_unread.";
  static constexpr const char* kPlaylistUpdatesPrefix = "downloads.playlist_updates.";

  // No resolver: nobody is signed in. No store: the process-wide preferences, opened on first use.
  explicit SharedDownloadSettings(storage::UserIdResolver resolver,
                                  std::shared_ptr<storage::Preferences> store = nullptr);

  async::Task<std::optional<bool>> readWifiOnly() override;
  async::Task<void> writeWifiOnly(bool on) override;
  async::Task<std::optional<std::int64_t>> readLimitBytes() override;
  async::Task<void> writeLimitBytes(std::int64_t bytes) override;
  async::Task<bool> readEvictionUnread() override;
  async::Task<void> writeEvictionUnread(bool unread) override;
  async::Task<std::set<std::string>> readPlaylists(std::string userId) override;
  async::Task<void> writePlaylists(std::string userId, std::set<std::string> playlistIds) override;
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  async::Task<std::optional<std::string>> keyFor(std::string prefix);
  std::shared_ptr<storage::Preferences> store();

  storage::UserIdResolver resolver_;
  std::shared_ptr<storage::Preferences> store_;
};

// The Wi-Fi-only switch for the screens: true unless stored as false (a failed read gives true).
// Kept on the account.
class DownloadsWifiOnlyController : public state::Controller<state::AsyncValue<bool>> {
 public:
  DownloadsWifiOnlyController(state::Ref& ref, std::shared_ptr<DownloadSettings> settings);
  ~DownloadsWifiOnlyController() override { *alive_ = false; }
  // Stores, then publishes and pushes. A failed write puts the previous value back and raises
  // LocalSettingsException.
  async::Task<void> setEnabled(bool on);

 private:
  static async::Task<void> load(DownloadsWifiOnlyController* self);

  std::shared_ptr<DownloadSettings> settings_;
  std::shared_ptr<AccountSettingsSink> sink_;
  bool changed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;
};

// The one SharedDownloadSettings, following the stored session; kept for the process.
extern const state::Provider<std::shared_ptr<DownloadSettings>> downloadSettingsProvider;
extern const state::ControllerProvider<DownloadsWifiOnlyController> downloadsWifiOnlyControllerProvider;

}  // namespace corvanta::playback
