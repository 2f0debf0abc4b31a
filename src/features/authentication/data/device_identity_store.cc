/*
 * Reads, writes and erases device ids through one Preferences object, under a key joined from
 * kKeyPrefix and the user id: user "42" has "auth.device_id.42".
 */
#include "features/authentication/data/device_identity_store.h"

#include <utility>

#include "core/storage/preferences.h"
#include "core/time/secure_random.h"

namespace corvanta::authentication {

namespace {
// Adapts the preference write to a Task; the by-value parameter keeps it in the coroutine frame
// until it ends.
async::Task<void> awaitWrite(storage::PreferenceWrite write) { co_await write; }
}  // namespace

DeviceIdentityStore::DeviceIdentityStore(std::shared_ptr<storage::Preferences> preferences)
    : preferences_(std::move(preferences)) {}

std::shared_ptr<storage::Preferences> DeviceIdentityStore::preferences() {
  if (!preferences_) preferences_ = storage::Preferences::shared();
  return preferences_;
}

std::string DeviceIdentityStore::newDeviceId() { return time::randomUuidV4(); }

std::optional<std::string> DeviceIdentityStore::read(const std::string& userId) {
  return preferences()->getString(kKeyPrefix + userId);
}

async::Task<void> DeviceIdentityStore::write(std::string userId, std::string deviceId) {
  // Not a coroutine: setString is called as soon as write is, and the returned task just waits for
  // the outcome.
  return awaitWrite(preferences()->setString(kKeyPrefix + userId, std::move(deviceId)));
}

async::Task<void> DeviceIdentityStore::eraseExcept(storage::KeptUsers kept) {
  // Relies on read and write using this same prefix.
  return storage::erasePrefixedKeys(kKeyPrefix, std::move(kept), preferences());
}

const state::Provider<std::shared_ptr<DeviceIdentityStore>> deviceIdentityStoreProvider(
    [](state::Ref&) { return std::make_shared<DeviceIdentityStore>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::authentication
