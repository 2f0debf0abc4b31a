#include "app/shell/shell_restoration.h"

#include "features/authentication/application/user_parts.h"

namespace corvanta::shell {

std::optional<ShellRestorationData> ShellRestorationStore::read(const std::string& restorationId) const {
  auto it = buckets_.find(restorationId);
  if (it == buckets_.end()) return std::nullopt;
  return it->second;
}

void ShellRestorationStore::write(const std::string& restorationId, ShellRestorationData data) {
  buckets_[restorationId] = std::move(data);
}

const state::Provider<std::shared_ptr<ShellRestorationStore>> shellRestorationStoreProvider(
    [](state::Ref&) { return std::make_shared<ShellRestorationStore>(); }, state::Lifetime::keepAlive);

namespace {

// Where a session left its shell goes with the session: a user who signs in again starts on Home
// with an empty Search field, as the sign-out promised.
const authentication::UserPartRegistration kRestorationPart(
    {"ShellRestorationStore", authentication::nothingOnDisk(),
     [](state::ProviderContainer& container, const storage::KeptUsers&) {
       container.invalidate(shellRestorationStoreProvider);
     }});

}  // namespace

}  // namespace corvanta::shell
