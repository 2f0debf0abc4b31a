#pragma once

// Where the settings kept on the account go after a successful local write. The account settings
// controller plugs in here; until then changes stay local (the default sink drops them).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"

namespace corvanta::playback {

// Only the given settings travel.
struct AccountSettingsChange {
  std::optional<bool> skipDuplicates{};
  // 0: no minimum (sent as null).
  std::optional<std::int64_t> minimumDurationSeconds{};
  std::optional<bool> downloadsWifiOnly{};
  std::optional<bool> shuffle{};
  // The name of a PlaybackRepeatMode ("off", "all", "one").
  std::optional<std::string> repeatMode{};
};

class AccountSettingsSink {
 public:
  virtual ~AccountSettingsSink() = default;
  // Never fails: a failed send stays pending with the account settings.
  virtual async::Task<void> push(AccountSettingsChange change) = 0;
};

extern const state::Provider<std::shared_ptr<AccountSettingsSink>> accountSettingsSinkProvider;

}  // namespace corvanta::playback
