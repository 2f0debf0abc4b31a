#include "app/shell/shell_restoration.h"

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

}  // namespace corvanta::shell
