#pragma once

// The id under which this installation signs in, remembered per user in the preferences
// ("auth.device_id." followed by the user id).

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::authentication {

class DeviceIdentityStore final : public storage::LocalUserData {
 public:
  static constexpr char kKeyPrefix[] = "auth.device_id.";

  // `preferences` null: the process-wide preferences, taken on first use.
  explicit DeviceIdentityStore(std::shared_ptr<storage::Preferences> preferences = nullptr);

  // A random version-4 UUID in its 36-character text form.
  static std::string newDeviceId();

  std::optional<std::string> read(const std::string& userId);
  async::Task<void> write(std::string userId, std::string deviceId);
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  std::shared_ptr<storage::Preferences> preferences();
  std::shared_ptr<storage::Preferences> preferences_;
};

extern const state::Provider<std::shared_ptr<DeviceIdentityStore>> deviceIdentityStoreProvider;

}  // namespace corvanta::authentication
