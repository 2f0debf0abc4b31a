#pragma once

// How many plays the signed-in user counted on this device during the last 7 days, up to 25. The
// plays are kept per user in the preferences ("weekly_listening_v1_<user id>", UTC ISO 8601 texts,
// oldest first); the count goes down by itself as plays age out of the window.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/async/clock.h"
#include "core/async/serial_chain.h"
#include "core/async/shared_result.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "core/time/date_time.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::engagement {

struct WeeklyListening {
  std::int64_t count = 0;
  std::optional<time::DateTime> expiresAt;  // the oldest play kept plus 7 days
  friend bool operator==(const WeeklyListening&, const WeeklyListening&) = default;
};

// One for the process: every operation, for every user, runs on one serial chain, so that each
// read-prune-write is whole.
class WeeklyListeningStore final : public storage::LocalUserData {
 public:
  static constexpr const char* kKeyPrefix = "weekly_listening_v1_";
  static constexpr std::size_t kMaxPlays = 25;
  static constexpr std::chrono::seconds kWindow{7 * 24 * 3600};

  // Without preferences, the process-wide ones are used.
  explicit WeeklyListeningStore(std::shared_ptr<storage::Preferences> preferences = nullptr);

  // Prunes the user's plays to the window and writes them back.
  async::Task<WeeklyListening> read(std::string userId);
  // Adds a play at the current time first. A failed write fails with "Could not save listening week".
  async::Task<WeeklyListening> record(std::string userId);
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  static async::Task<WeeklyListening> update(std::shared_ptr<storage::Preferences> preferences, std::string userId,
                                             bool addPlay);
  std::shared_ptr<storage::Preferences> preferences() const;

  std::shared_ptr<storage::Preferences> preferences_;
  async::SerialChain chain_;
};

extern const state::Provider<std::shared_ptr<WeeklyListeningStore>> weeklyListeningStoreProvider;

// The signed-in user's id while the sign-in state holds a settled session; none while it loads, after
// it failed and while nobody is signed in.
extern const state::Provider<std::optional<std::string>> weeklyListeningAccountProvider;

// The count of one user: 0 while that user is not the one signed in.
class WeeklyListeningController : public state::Controller<state::AsyncValue<std::int64_t>> {
 public:
  WeeklyListeningController(state::Ref& ref, std::string userId, std::optional<std::string> signedIn,
                            std::shared_ptr<WeeklyListeningStore> store);
  ~WeeklyListeningController() override;

  // Records one counted play of this controller's user, while that user is signed in.
  async::Task<void> record();

 private:
  bool isCurrentAccount() const;
  void scheduleExpiry(const WeeklyListening& result);
  static async::Task<void> recording(WeeklyListeningController* self, std::shared_ptr<bool> alive,
                                     std::shared_ptr<WeeklyListeningStore> store,
                                     std::shared_ptr<async::SharedResult<void>> built, std::string userId);

  state::Ref& ref_;
  std::string userId_;
  std::shared_ptr<WeeklyListeningStore> store_;
  std::shared_ptr<async::SharedResult<void>> built_ = std::make_shared<async::SharedResult<void>>();
  std::unique_ptr<async::Timer> expiry_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;
};

// Kept alive per user; rebuilt at every change of the sign-in state and at every expiry.
extern const state::Family<state::ControllerProvider<WeeklyListeningController>, std::string>
    weeklyListeningControllerProvider;

}  // namespace corvanta::engagement
