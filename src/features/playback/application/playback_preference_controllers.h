#pragma once

// The playback choices that screens and the playback controller watch and change. Each holder reads
// its key once when built (a failed read gives the default) and publishes every change.
//
//   bool skip = container.read(skipDuplicatesControllerProvider).valueOrNull() ...;
//   co_await container.controller(skipDuplicatesControllerProvider).setEnabled(false);
//   auto start = container.controller(resumePositionsControllerProvider).positionFor(item.id());

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/playback/application/account_settings_sink.h"
#include "features/playback/domain/equaliser_preset.h"
#include "features/playback/data/playback_preferences.h"

namespace corvanta::library {
class MediaItem;
}

namespace corvanta::playback {

inline constexpr std::int64_t kDefaultMinimumDurationSeconds = 60;

// One stored preference as an asynchronous value; a change made before the first read ended wins
// over that read.
template <typename T>
class StoredPreferenceController : public state::Controller<state::AsyncValue<T>> {
 public:
  ~StoredPreferenceController() override { *alive_ = false; }

  // The published value, or nothing while loading.
  std::optional<T> current() const {
    const T* value = this->state().valueOrNull();
    return value ? std::optional<T>(*value) : std::nullopt;
  }

 protected:
  StoredPreferenceController(state::Ref& ref, std::shared_ptr<PlaybackPreferences> preferences)
      : state::Controller<state::AsyncValue<T>>(state::AsyncValue<T>::loading()),
        preferences_(std::move(preferences)),
        sink_(ref.read(accountSettingsSinkProvider)) {}

  // `read` never fails (it gives the default instead).
  void startLoading(async::Task<T> read) { async::spawn(scope_, load(this, std::move(read))); }
  void publish(T value) {
    changed_ = true;
    this->setState(state::AsyncValue<T>::data(std::move(value)));
  }

  std::shared_ptr<PlaybackPreferences> preferences_;
  std::shared_ptr<AccountSettingsSink> sink_;
  // Commands run in their callers' tasks and may outlive the holder (invalidated meanwhile).
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 private:
  static async::Task<void> load(StoredPreferenceController* self, async::Task<T> read) {
    T value = co_await std::move(read);
    if (!self->changed_) self->setState(state::AsyncValue<T>::data(std::move(value)));
  }

  bool changed_ = false;
  async::TaskScope scope_;
};

// Skip duplicates; true unless stored otherwise. Kept on the account.
class SkipDuplicatesController : public StoredPreferenceController<bool> {
 public:
  SkipDuplicatesController(state::Ref& ref, std::shared_ptr<PlaybackPreferences> preferences);
  // Stores, then publishes and pushes. A failed write raises LocalSettingsException.
  async::Task<void> setEnabled(bool on);
};

// The shortest media the library offers, in seconds; nothing: no minimum. 60 unless stored. Kept on the
// account.
class MinimumDurationController : public StoredPreferenceController<std::optional<std::int64_t>> {
 public:
  MinimumDurationController(state::Ref& ref, std::shared_ptr<PlaybackPreferences> preferences);
  // Stores (nothing as 0), then publishes and pushes. A failed write raises the store's error.
  async::Task<void> setSeconds(std::optional<std::int64_t> seconds);
};

// Loudness normalisation; off unless stored. Local only.
class LoudnessNormalizationController : public StoredPreferenceController<bool> {
 public:
  LoudnessNormalizationController(state::Ref& ref, std::shared_ptr<PlaybackPreferences> preferences);
  // Publishes at once, then stores. A failed write raises LocalSettingsException.
  async::Task<void> setEnabled(bool on);
};

// The equaliser preset; `off` unless a known one is stored. Local only.
class EqualiserController : public StoredPreferenceController<EqualiserPreset> {
 public:
  EqualiserController(state::Ref& ref, std::shared_ptr<PlaybackPreferences> preferences);
  // Publishes at once, then stores. A failed write raises the store's error.
  async::Task<void> choose(EqualiserPreset preset);
};

// Where the user left long items: media id → position in milliseconds. Starts empty and restores the
// stored map in the background; positions remembered or forgotten meanwhile win over the stored ones.
// Storage and JSON errors are swallowed: the map in memory stays valid.
class ResumePositionsController : public state::Controller<std::map<std::string, std::int64_t>> {
 public:
  ResumePositionsController(state::Ref& ref, std::shared_ptr<PlaybackPreferences> preferences);
  ~ResumePositionsController() override { *alive_ = false; }

  std::optional<std::chrono::milliseconds> positionFor(const std::string& mediaId) const;
  // Audio is remembered only when longer than 10 minutes; a position under 30 s, or at 95 % of the
  // item or later, forgets the item instead.
  void remember(const library::MediaItem& item, std::chrono::microseconds position);
  void forget(const std::string& mediaId);

 private:
  static async::Task<void> restore(ResumePositionsController* self);
  void write();
  static async::Task<void> writeMap(std::shared_ptr<PlaybackPreferences> preferences, std::optional<std::string> json);

  state::Ref& ref_;
  std::shared_ptr<PlaybackPreferences> preferences_;
  std::set<std::string> changedIds_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;
};

extern const state::ControllerProvider<SkipDuplicatesController> skipDuplicatesControllerProvider;
extern const state::ControllerProvider<MinimumDurationController> minimumDurationControllerProvider;
extern const state::ControllerProvider<LoudnessNormalizationController> loudnessNormalizationControllerProvider;
extern const state::ControllerProvider<EqualiserController> equaliserControllerProvider;
extern const state::ControllerProvider<ResumePositionsController> resumePositionsControllerProvider;

}  // namespace corvanta::playback
