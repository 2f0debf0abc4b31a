#pragma once

// The signed-in user's playback choices, one preference key per choice and user: the prefix below
// followed by the user id of the stored session, looked up at every call. Without a stored session
// reads give nothing and writes do nothing. Raw values only: the state holders apply the defaults.
//
//   auto prefs = container.read(playbackPreferencesProvider);
//   auto shuffle = co_await prefs->readShuffle();        // nothing when never stored
//   co_await prefs->writeQueue(std::nullopt);            // removes the saved queue

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "core/storage/user_id_resolver.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::playback {

class PlaybackPreferences : public storage::LocalUserData {
 public:
  virtual async::Task<std::optional<bool>> readSkipDuplicates() = 0;
  virtual async::Task<void> writeSkipDuplicates(bool on) = 0;
  virtual async::Task<std::optional<std::int64_t>> readMinimumDurationSeconds() = 0;
  // Nothing (no minimum) is stored as 0.
  virtual async::Task<void> writeMinimumDurationSeconds(std::optional<std::int64_t> seconds) = 0;
  virtual async::Task<std::optional<bool>> readShuffle() = 0;
  virtual async::Task<void> writeShuffle(bool on) = 0;
  virtual async::Task<std::optional<std::string>> readRepeatMode() = 0;
  virtual async::Task<void> writeRepeatMode(std::string modeName) = 0;
  virtual async::Task<std::optional<std::string>> readQueue() = 0;
  // Nothing removes the key. Queue writes reach the store one after another, in call order.
  virtual async::Task<void> writeQueue(std::optional<std::string> json) = 0;
  // Removes the stored queue of `userId`, signed in or not (a sign-in forgets the queue of the user
  // signing in before their session is stored), after the queue writes asked for before it.
  virtual async::Task<void> forgetQueueOf(std::string userId) = 0;
  virtual async::Task<std::optional<std::string>> readPositions() = 0;
  // Nothing removes the key.
  virtual async::Task<void> writePositions(std::optional<std::string> json) = 0;
  virtual async::Task<std::optional<bool>> readLoudnessNormalization() = 0;
  virtual async::Task<void> writeLoudnessNormalization(bool on) = 0;
  virtual async::Task<std::optional<std::string>> readEqualiser() = 0;
  virtual async::Task<void> writeEqualiser(std::string presetName) = 0;
};

class SharedPlaybackPreferences final : public PlaybackPreferences {
 public:
  static constexpr const char* kSkipDuplicatesPrefix = "playback.skip_duplicates.";
  static constexpr const char* kMinimumDurationPrefix = "playback.minimum_duration.";
  static constexpr const char* kShufflePrefix = "playback.shuffle.";
  static constexpr const char* kRepeatPrefix = "playback.repeat.";
  static constexpr const char* kQueuePrefix = "playback.queue.";
  static constexpr const char* kPositionsPrefix = "playback.positions.";
  static constexpr const char* kLoudnessPrefix = "playback.loudness.";
  static constexpr const char* kEqualiserPrefix = "playback.equaliser.";

  // No resolver: nobody is signed in. No store: the process-wide preferences, opened on first use.
  explicit SharedPlaybackPreferences(storage::UserIdResolver resolver, std::shared_ptr<storage::Preferences> store = nullptr);

  async::Task<std::optional<bool>> readSkipDuplicates() override;
  async::Task<void> writeSkipDuplicates(bool on) override;
  async::Task<std::optional<std::int64_t>> readMinimumDurationSeconds() override;
  async::Task<void> writeMinimumDurationSeconds(std::optional<std::int64_t> seconds) override;
  async::Task<std::optional<bool>> readShuffle() override;
  async::Task<void> writeShuffle(bool on) override;
  async::Task<std::optional<std::string>> readRepeatMode() override;
  async::Task<void> writeRepeatMode(std::string modeName) override;
  async::Task<std::optional<std::string>> readQueue() override;
  async::Task<void> writeQueue(std::optional<std::string> json) override;
  async::Task<void> forgetQueueOf(std::string userId) override;
  async::Task<std::optional<std::string>> readPositions() override;
  async::Task<void> writePositions(std::optional<std::string> json) override;
  async::Task<std::optional<bool>> readLoudnessNormalization() override;
  async::Task<void> writeLoudnessNormalization(bool on) override;
  async::Task<std::optional<std::string>> readEqualiser() override;
  async::Task<void> writeEqualiser(std::string presetName) override;
  // Removes the eight keys of every user not kept.
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  async::Task<std::optional<std::string>> keyFor(std::string prefix);
  async::Task<std::optional<bool>> readBool(std::string prefix);
  async::Task<std::optional<std::string>> readString(std::string prefix);
  async::Task<void> writeBool(std::string prefix, bool value);
  async::Task<void> writeString(std::string prefix, std::optional<std::string> value);
  static async::Task<void> storeText(std::shared_ptr<storage::Preferences> store, std::string key,
                                     std::optional<std::string> value);
  std::shared_ptr<storage::Preferences> store();

  storage::UserIdResolver resolver_;
  std::shared_ptr<storage::Preferences> store_;
  async::SerialChain queueChain_;
};

// The one SharedPlaybackPreferences, following the stored session; kept for the process.
extern const state::Provider<std::shared_ptr<PlaybackPreferences>> playbackPreferencesProvider;

}  // namespace corvanta::playback
