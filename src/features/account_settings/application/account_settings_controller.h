#pragma once

// The settings that live on the account (language, shuffle, repeat, duplicate skipping, minimum
// duration, Wi-Fi-only downloads, Home's new-since mark). Their owners store a change locally and
// push it here; the change is recorded as pending for the user, sent with a PATCH of
// "/account/settings" and forgotten once the service accepted it. A build (at first use, and again
// after every invalidation) first sends what is still pending, then reads the account and writes its
// values into the owners' stores, except for keys with unsent or newer local changes.
//
//   co_await container.controller(accountSettingsControllerProvider).push({.shuffle = true});

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

namespace corvanta::json {
class JsonDocument;
class JsonObject;
}  // namespace corvanta::json

namespace corvanta::account_settings {

// The wire keys, in the order a push writes them.
inline constexpr const char* kLocaleKey = "locale";
inline constexpr const char* kSkipDuplicatesKey = "playback_skip_duplicates";
inline constexpr const char* kMinimumDurationKey = "playback_minimum_duration_seconds";
inline constexpr const char* kShuffleKey = "playback_shuffle";
inline constexpr const char* kRepeatKey = "playback_repeat";
inline constexpr const char* kHomeNewSeenAtKey = "home_new_seen_at";
inline constexpr const char* kWifiOnlyKey = "downloads_wifi_only";
inline constexpr const char* kDiscoverableKey = "discoverable_by_contacts";

// Only the given settings travel. For `locale` and `minimumDurationSeconds` an inner nothing is a
// value (follow the system's languages; no minimum) and differs from leaving the field out.
struct AccountSettingsPush {
  std::optional<std::optional<std::string>> locale;  // a language code
  std::optional<bool> skipDuplicates;
  std::optional<std::optional<std::int64_t>> minimumDurationSeconds;  // 0 travels as no minimum
  std::optional<bool> shuffle;
  std::optional<std::string> repeatMode;     // "off", "all" or "one"
  std::optional<std::string> homeNewSeenAt;  // ISO 8601
  std::optional<bool> downloadsWifiOnly;
};

// One value on the wire; std::monostate is JSON null.
using SettingValue = std::variant<std::monostate, bool, std::int64_t, std::string>;
using SettingsBody = std::vector<std::pair<std::string, SettingValue>>;

// The body as JSON text, keys in order.
std::string encodeSettings(const SettingsBody& body);

class AccountSettingsController : public state::Controller<state::AsyncValue<std::monostate>> {
 public:
  explicit AccountSettingsController(state::Ref& ref);
  ~AccountSettingsController() override;

  // Records and sends the change; nothing happens when nobody is signed in. Ends when the change was
  // sent or given up (it stays pending then); fails only when recording it as pending failed.
  async::Task<void> push(AccountSettingsPush change);
  // Sends {"discoverable_by_contacts": value} at once, outside the pending list; fails with the
  // request's error.
  async::Task<void> pushDiscoverable(bool value);
  // The account's settings as the service holds them (a JSON object).
  async::Task<json::JsonDocument> read();

 private:
  struct Shared;
  static async::Task<void> build(std::shared_ptr<Shared> shared);
  static async::Task<void> flush(std::shared_ptr<Shared> shared, std::string userId);
  static async::Task<void> pushForCurrentUser(std::shared_ptr<Shared> shared, SettingsBody body);
  static async::Task<void> pushInTurn(std::shared_ptr<Shared> shared, std::string userId, SettingsBody body);
  static async::Task<void> sendPush(std::shared_ptr<Shared> shared, std::string userId, SettingsBody body);
  static async::Task<void> adopt(std::shared_ptr<Shared> shared, json::JsonDocument answer,
                                 std::vector<std::string> skipped);
  static async::Task<void> adoptHomeWatermark(std::shared_ptr<Shared> shared, const json::JsonObject& answer,
                                              const std::vector<std::string>& skipped);

  std::shared_ptr<Shared> shared_;
  async::TaskScope tasks_;
};

extern const state::ControllerProvider<AccountSettingsController> accountSettingsControllerProvider;

// What a refresh of stale data does for the account settings: builds them again, which sends what is
// still pending and reads the account.
void refreshAccountSettings(state::ProviderContainer& container);

}  // namespace corvanta::account_settings
