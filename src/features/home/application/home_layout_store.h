#pragma once

// The last Home layout body the service gave each account, exactly as it came, under
// "home-layout.v1." + user id. Storage errors never reach the caller: a failed read is nothing
// stored, a failed write is dropped.

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::home {

class HomeLayoutStore : public storage::LocalUserData {
 public:
  static constexpr const char* kPrefix = "home-layout.v1.";

  // No store: the process-wide preferences, opened on first use.
  explicit HomeLayoutStore(std::shared_ptr<storage::Preferences> store = nullptr);

  async::Task<std::optional<std::string>> read(std::string userId);
  async::Task<void> write(std::string userId, std::string body);
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  std::shared_ptr<storage::Preferences> store();

  std::shared_ptr<storage::Preferences> store_;
};

extern const state::Provider<std::shared_ptr<HomeLayoutStore>> homeLayoutStoreProvider;

}  // namespace corvanta::home
