/*
 * Exercises the playback preference controllers end to end: a provider container is built over a
 * temporary JSON store, a controller is driven through it, and then the published value, the
 * stored key and the pushed account change are checked. Containers made within a test share a
 * single recording sink, and those built on the fixture's cached store also see each other's
 * writes. Controllers load asynchronously, so a test first waits for a value or drains the main
 * loop, then makes its change. Resume positions are saved in the background, which is why their
 * stored text is polled for instead of being read right after a call.
 */
#include "features/playback/application/playback_preference_controllers.h"

#include <gtest/gtest.h>

#include "core/storage/preferences.h"
#include "core/storage/storage_error.h"
#include "features/library/domain/media_item.h"
#include "features/playback/data/local_settings_exception.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The user is taken by value because a coroutine copies its parameters into its own frame; a
// reference could dangle by the time the task runs.
async::Task<std::optional<std::string>> userIs(std::optional<std::string> user) { co_return user; }

// Records the pushed changes in call order and finishes without suspending, so tests can check
// them by index.
class RecordingSink final : public AccountSettingsSink {
 public:
  async::Task<void> push(AccountSettingsChange change) override {
    pushes.push_back(change);
    co_return;
  }
  std::vector<AccountSettingsChange> pushes;
};

// Lets a test hold the positions read until it chooses to answer.
class GatedPreferences final : public PlaybackPreferences {
 public:
  // Every call except the positions read goes straight to the inner preferences, so writes still
  // reach the real store while that read is held.
  explicit GatedPreferences(std::shared_ptr<PlaybackPreferences> inner) : inner_(std::move(inner)) {}
  async::Task<std::optional<bool>> readSkipDuplicates() override { return inner_->readSkipDuplicates(); }
  async::Task<void> writeSkipDuplicates(bool on) override { return inner_->writeSkipDuplicates(on); }
  async::Task<std::optional<std::int64_t>> readMinimumDurationSeconds() override {
    return inner_->readMinimumDurationSeconds();
  }
  async::Task<void> writeMinimumDurationSeconds(std::optional<std::int64_t> s) override {
    return inner_->writeMinimumDurationSeconds(s);
  }
  async::Task<std::optional<bool>> readShuffle() override { return inner_->readShuffle(); }
  async::Task<void> writeShuffle(bool on) override { return inner_->writeShuffle(on); }
  async::Task<std::optional<std::string>> readRepeatMode() override { return inner_->readRepeatMode(); }
  async::Task<void> writeRepeatMode(std::string m) override { return inner_->writeRepeatMode(std::move(m)); }
  async::Task<std::optional<std::string>> readQueue() override { return inner_->readQueue(); }
  async::Task<void> writeQueue(std::optional<std::string> j) override { return inner_->writeQueue(std::move(j)); }
  async::Task<void> forgetQueueOf(std::string u) override { return inner_->forgetQueueOf(std::move(u)); }
  async::Task<std::optional<std::string>> readPositions() override { return gatedRead(this); }
  async::Task<void> writePositions(std::optional<std::string> j) override { return inner_->writePositions(std::move(j)); }
  async::Task<std::optional<bool>> readLoudnessNormalization() override { return inner_->readLoudnessNormalization(); }
  async::Task<void> writeLoudnessNormalization(bool on) override { return inner_->writeLoudnessNormalization(on); }
  async::Task<std::optional<std::string>> readEqualiser() override { return inner_->readEqualiser(); }
  async::Task<void> writeEqualiser(std::string p) override { return inner_->writeEqualiser(std::move(p)); }
  async::Task<void> eraseExcept(storage::KeptUsers kept) override { return inner_->eraseExcept(std::move(kept)); }

  // Polled by the waiting read, so setting it to true is enough to release it; nothing else has to
  // be signalled.
  bool open = false;

 private:
  // The coroutine keeps a raw pointer to the object, so the test must hold on to its
  // GatedPreferences until the read has ended.
  static async::Task<std::optional<std::string>> gatedRead(GatedPreferences* self) {
    // Reading happens before the wait, so the answer is a snapshot from before the gate opened.
    // Changes made in the meantime are missing from it, which is the situation the merge test
    // needs.
    auto value = co_await self->inner_->readPositions();
    while (!self->open) co_await async::delay(1ms);
    co_return value;
  }
  std::shared_ptr<PlaybackPreferences> inner_;
};

// An empty duration stands for an item whose length is unknown, which the resume rules treat
// differently for audio and video.
library::MediaItem itemOf(std::string id, library::MediaKind kind, std::optional<std::int64_t> seconds) {
  library::MediaItem::Fields fields;
  fields.id = std::move(id);
  fields.kind = kind;
  fields.durationSeconds = seconds;
  return library::MediaItem(std::move(fields));
}

class PreferenceControllersTest : public ::testing::Test {
 protected:
  // Opened on first use and then reused, so values written by one container can be read by the
  // next or checked directly.
  std::shared_ptr<storage::Preferences> store() {
    if (!store_) store_ = storage::Preferences::openSync(dir_.file("support/preferences.json"));
    return store_;
  }
  // A regular file takes the place of the parent folder, so the preferences file cannot be created
  // and writes fail. Reads still find nothing stored, which lets controllers load their defaults
  // first. The result is not cached in the fixture.
  std::shared_ptr<storage::Preferences> brokenStore() {
    dir_.write("blocker", "a file where the store's folder should be");
    return storage::Preferences::openSync(dir_.file("blocker/preferences.json"));
  }
  std::unique_ptr<state::ProviderContainer> containerFor(std::optional<std::string> user,
                                                          std::shared_ptr<storage::Preferences> prefs,
                                                          std::shared_ptr<PlaybackPreferences> wrapper = nullptr) {
    // The id is captured by value, so the user lookup does not depend on this function's parameter
    // after it returns.
    auto shared = std::make_shared<SharedPlaybackPreferences>([user] { return userIs(user); }, std::move(prefs));
    // A given wrapper replaces the preferences built here altogether; it must therefore bring its
    // own inner object over the same store.
    std::shared_ptr<PlaybackPreferences> used = wrapper ? wrapper : shared;
    return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        playbackPreferencesProvider.overrideWithValue(used),
        accountSettingsSinkProvider.overrideWithValue(sink_),
    });
  }
  template <typename C>
  auto loaded(state::ProviderContainer& container, const state::ControllerProvider<C>& provider) {
    // Waits for the load to finish, not for a non-empty value: the minimum duration can be loaded
    // and still be nullopt, meaning no minimum. The value is returned as a copy.
    corvanta::test::runUntil([&] { return container.read(provider).hasValue(); });
    return *container.read(provider).valueOrNull();
  }

  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> store_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

TEST_F(PreferenceControllersTest, DefaultsApplyWhenNothingIsStoredOrNobodyIsSignedIn) {
  // Two routes lead to the same defaults: a signed-in user with an empty store, and no user at
  // all.
  for (std::optional<std::string> user : {std::optional<std::string>("42"), std::optional<std::string>()}) {
    auto container = containerFor(user, store());
    EXPECT_TRUE(loaded(*container, skipDuplicatesControllerProvider));
    EXPECT_EQ(loaded(*container, minimumDurationControllerProvider), 60);
    EXPECT_FALSE(loaded(*container, loudnessNormalizationControllerProvider));
    EXPECT_EQ(loaded(*container, equaliserControllerProvider), EqualiserPreset::off);
  }
  // Without a session a change is published but nothing is written.
  auto container = containerFor(std::nullopt, store());
  loaded(*container, loudnessNormalizationControllerProvider);
  // Skip-duplicates has not been loaded in this new container, so the change also has to survive
  // the controller's first load; the later check would otherwise see the default of true.
  ASSERT_TRUE(corvanta::test::runTask(container->controller(skipDuplicatesControllerProvider).setEnabled(false)).ok());
  ASSERT_TRUE(corvanta::test::runTask(container->controller(loudnessNormalizationControllerProvider).setEnabled(true)).ok());
  EXPECT_FALSE(loaded(*container, skipDuplicatesControllerProvider));
  EXPECT_TRUE(loaded(*container, loudnessNormalizationControllerProvider));
  EXPECT_TRUE(store()->keys().empty());
}

// Keys end in the user id. Preset names are matched exactly, so "Bass" falls back to off just as
// the unknown "loud" does.
TEST_F(PreferenceControllersTest, StoredValuesAreReadAndUnknownOnesFallBack) {
  struct Case {
    const char* equaliser;
    EqualiserPreset expected;
  };
  for (const Case& c : {Case{"bass", EqualiserPreset::bass}, Case{"treble", EqualiserPreset::treble},
                        Case{"voice", EqualiserPreset::voice}, Case{"loud", EqualiserPreset::off},
                        Case{"Bass", EqualiserPreset::off}}) {
    store()->setString("playback.equaliser.42", c.equaliser);
    auto container = containerFor("42", store());
    EXPECT_EQ(loaded(*container, equaliserControllerProvider), c.expected) << c.equaliser;
  }
  // Each stored value differs from its default, so falling back to 60, true or false would fail
  // the checks. A stored 0 means no minimum and loads as nullopt, whereas a missing key gives 60.
  store()->setInt("playback.minimum_duration.42", 0);
  store()->setBool("playback.skip_duplicates.42", false);
  store()->setBool("playback.loudness.42", true);
  auto container = containerFor("42", store());
  EXPECT_EQ(loaded(*container, minimumDurationControllerProvider), std::nullopt);
  EXPECT_FALSE(loaded(*container, skipDuplicatesControllerProvider));
  EXPECT_TRUE(loaded(*container, loudnessNormalizationControllerProvider));
  store()->setInt("playback.minimum_duration.42", 30);
  // The controller has already loaded its value; invalidating it makes the next read go back to
  // the store and pick up 30.
  container->invalidate(minimumDurationControllerProvider);
  EXPECT_EQ(loaded(*container, minimumDurationControllerProvider), 30);
}

TEST_F(PreferenceControllersTest, SyncedChangesAreStoredThenPushed) {
  auto container = containerFor("42", store());
  loaded(*container, skipDuplicatesControllerProvider);
  loaded(*container, minimumDurationControllerProvider);
  ASSERT_TRUE(corvanta::test::runTask(container->controller(skipDuplicatesControllerProvider).setEnabled(false)).ok());
  // Both nullopt and 0 switch the minimum off. Either way the store holds 0, because removing the
  // key would bring back the default of 60 on the next load.
  ASSERT_TRUE(corvanta::test::runTask(container->controller(minimumDurationControllerProvider).setSeconds(std::nullopt)).ok());
  ASSERT_TRUE(corvanta::test::runTask(container->controller(minimumDurationControllerProvider).setSeconds(0)).ok());
  ASSERT_TRUE(corvanta::test::runTask(container->controller(equaliserControllerProvider).choose(EqualiserPreset::voice)).ok());
  EXPECT_EQ(store()->getBool("playback.skip_duplicates.42"), false);
  EXPECT_EQ(store()->getInt("playback.minimum_duration.42"), 0);
  EXPECT_EQ(loaded(*container, minimumDurationControllerProvider), std::nullopt);
  EXPECT_EQ(store()->getString("playback.equaliser.42"), "voice");
  ASSERT_EQ(sink_->pushes.size(), 3u);  // the equaliser stays local
  // The field is optional and an empty one does not equal false, so this also proves that it was
  // set. A change carries just the setting that was altered and leaves the other field empty.
  EXPECT_EQ(sink_->pushes[0].skipDuplicates, false);
  EXPECT_FALSE(sink_->pushes[0].minimumDurationSeconds.has_value());
  EXPECT_EQ(sink_->pushes[1].minimumDurationSeconds, 0);
  EXPECT_FALSE(sink_->pushes[1].skipDuplicates.has_value());
}

// Storing comes before pushing: when the write throws, the account is not told of a value that the
// device failed to keep.
TEST_F(PreferenceControllersTest, AFailedWritePutsThePreviousValueBackAndPushesNothing) {
  auto container = containerFor("42", brokenStore());
  loaded(*container, skipDuplicatesControllerProvider);
  std::vector<bool> loudness;
  // Loaded before listening, so the list starts with the change itself and the listener can
  // dereference the value it is handed.
  loaded(*container, loudnessNormalizationControllerProvider);
  auto sub = container->listen(loudnessNormalizationControllerProvider,
                               [&loudness](const state::AsyncValue<bool>& v) { loudness.push_back(*v.valueOrNull()); });

  auto skip = corvanta::test::runTask(container->controller(skipDuplicatesControllerProvider).setEnabled(false));
  EXPECT_THROW(skip.get(), LocalSettingsException);
  EXPECT_TRUE(loaded(*container, skipDuplicatesControllerProvider));

  auto loud = corvanta::test::runTask(container->controller(loudnessNormalizationControllerProvider).setEnabled(true));
  EXPECT_THROW(loud.get(), LocalSettingsException);
  EXPECT_EQ(loudness, (std::vector<bool>{true, false}));  // published at once, then put back

  loaded(*container, minimumDurationControllerProvider);
  auto minimum = corvanta::test::runTask(container->controller(minimumDurationControllerProvider).setSeconds(300));
  // The failure surfaces here as StorageError, while the two switches above report
  // LocalSettingsException; code that catches one type must not assume it covers the other
  // settings.
  EXPECT_THROW(minimum.get(), storage::StorageError);
  EXPECT_EQ(loaded(*container, minimumDurationControllerProvider), 60);

  loaded(*container, equaliserControllerProvider);
  auto equaliser = corvanta::test::runTask(container->controller(equaliserControllerProvider).choose(EqualiserPreset::bass));
  EXPECT_THROW(equaliser.get(), storage::StorageError);
  EXPECT_EQ(loaded(*container, equaliserControllerProvider), EqualiserPreset::off);
  EXPECT_TRUE(sink_->pushes.empty());
}

// ---- resume positions ----------------------------------------------------------------------------

TEST_F(PreferenceControllersTest, OnlyLongAudioAndVideosBetween30sAnd95PercentAreRemembered) {
  auto container = containerFor("42", store());
  auto& positions = container->controller(resumePositionsControllerProvider);
  // Lets the initial restore finish, so the cases below work on a settled, empty map.
  corvanta::test::drainMainLoop();
  using library::MediaKind;
  // Positions go in as microseconds and are compared as milliseconds; an empty expectation means
  // the position must not be kept.
  struct Case {
    const char* name;
    library::MediaItem item;
    std::chrono::microseconds at;
    std::optional<std::int64_t> remembered;
  };
  // Audio must be longer than 600 s, while a video may have any or no known length. The lower
  // bound of 30 s is inclusive. For a 100 s video the upper limit is 95 s, so 94900 ms is kept and
  // 95400 ms is not. A duration of 0 has to count as unknown, since 95% of it would reject every
  // position.
  const std::vector<Case> cases = {
      {"audio of exactly 600 s", itemOf("a1", MediaKind::audio, 600), 45s, std::nullopt},
      {"audio of 601 s", itemOf("a2", MediaKind::audio, 601), 45s, 45000},
      {"audio without duration", itemOf("a3", MediaKind::audio, std::nullopt), 45s, std::nullopt},
      {"video under 30 s", itemOf("v1", MediaKind::video, std::nullopt), 29900ms, std::nullopt},
      {"video at 30 s", itemOf("v2", MediaKind::video, std::nullopt), 30s, 30000},
      {"video at 95 whole seconds of 100", itemOf("v3", MediaKind::video, 100), 95400ms, std::nullopt},
      {"video at 94.9 s of 100", itemOf("v4", MediaKind::video, 100), 94900ms, 94900},
      {"fractions of a millisecond are cut", itemOf("v5", MediaKind::video, 0), std::chrono::microseconds(31'000'999),
       31000},
  };
  // Ids are distinct, so the kept entries pile up in one map: a2, v2, v4 and v5 remain after the
  // loop.
  for (const Case& c : cases) {
    positions.remember(c.item, c.at);
    auto found = positions.positionFor(c.item.id());
    EXPECT_EQ(found ? std::optional<std::int64_t>(found->count()) : std::nullopt, c.remembered) << c.name;
  }
  // A short position forgets what was remembered before.
  positions.remember(itemOf("a2", MediaKind::audio, 601), 10s);
  EXPECT_EQ(positions.positionFor("a2"), std::nullopt);
  // With a2 dropped, three entries are left. The text is compared literally, so the ids must be
  // written in sorted order and without spaces.
  corvanta::test::runUntil([this] { return store()->getString("playback.positions.42") == "{\"v2\":30000,\"v4\":94900,\"v5\":31000}"; });

  // Forgetting the last positions removes the key.
  for (const char* id : {"v2", "v4", "v5"}) positions.forget(id);
  corvanta::test::runUntil([this] { return !store()->contains("playback.positions.42"); });
  EXPECT_TRUE(container->read(resumePositionsControllerProvider).empty());
}

TEST_F(PreferenceControllersTest, TheRestoreMergesStoredPositionsUnderTheChangesMadeWhileItRead) {
  // Entry c is a string and d a fraction, so neither is restored. Entry a is kept at 1000 ms
  // although remember would refuse it: the 30 s rule is not applied again to stored positions.
  store()->setString("playback.positions.42", R"({"a":1000,"b":2000,"c":"x","d":3.5,"e":4000})");
  auto gated = std::make_shared<GatedPreferences>(
      std::make_shared<SharedPlaybackPreferences>([] { return userIs("42"); }, store()));
  auto container = containerFor("42", store(), gated);
  // Asking for the controller starts the restore, which then hangs at the gate, so the map is
  // still empty on the next line.
  auto& positions = container->controller(resumePositionsControllerProvider);
  EXPECT_TRUE(container->read(resumePositionsControllerProvider).empty());
  // The map does not contain b yet, but the removal has to be noted all the same, or the restore
  // would bring back its 2000.
  positions.forget("b");
  positions.remember(itemOf("e", library::MediaKind::video, std::nullopt), 40s);
  gated->open = true;
  // Before the merge the map holds just e, so a size of 2 shows that a has arrived. For e the
  // newer 40000 wins over the stored 4000.
  corvanta::test::runUntil([&] { return container->read(resumePositionsControllerProvider).size() == 2; });
  EXPECT_EQ(container->read(resumePositionsControllerProvider),
            (std::map<std::string, std::int64_t>{{"a", 1000}, {"e", 40000}}));
  // The merged map is written back, which also clears b, c and d from the store.
  corvanta::test::runUntil([this] { return store()->getString("playback.positions.42") == R"({"a":1000,"e":40000})"; });
}

TEST_F(PreferenceControllersTest, StoredPositionsThatAreNotAnObjectLeaveTheMapAsItWas) {
  store()->setString("playback.positions.42", "[1,2]");
  auto container = containerFor("42", store());
  // The result is ignored; the read is there to start the restore, and draining the loop lets it
  // end before emptiness is checked. Without that, the check would pass merely because nothing had
  // been loaded yet.
  container->read(resumePositionsControllerProvider);
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(container->read(resumePositionsControllerProvider).empty());
  store()->setString("playback.positions.42", R"({"m":61000})");
  // Also shows that the earlier unusable text does not block a later restore once valid positions
  // are stored.
  container->invalidate(resumePositionsControllerProvider);
  corvanta::test::runUntil([&] { return !container->read(resumePositionsControllerProvider).empty(); });
  EXPECT_EQ(container->controller(resumePositionsControllerProvider).positionFor("m"), 61000ms);
}

}  // namespace
}  // namespace corvanta::playback
