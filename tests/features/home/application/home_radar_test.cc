/*
 * Checks two parts of Home: the radar, which follows the service's update stream while Home is
 * visible, and the list of media ready offline. For the radar, the fixture, the repository and the
 * streams it opens share one RadarScript: the test pushes updates, the open stream takes them out,
 * and the radar's state follows. The time until a reconnection is moved by hand with advance(),
 * and the main loop is run so that the effects of a step can be seen. The list is tested on its
 * own with a cache and a separate container.
 */
#include "features/home/application/home_radar.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/async/awaiters.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/telegram_sources/application/telegram_sources_providers.h"
#include "tests/core/async/run_task.h"
#include "tests/features/offline_media/offline_media_test_support.h"
#include "tests/features/home/application/home_shelves_fixture.h"

namespace corvanta::home {
namespace {

using telegram_sources::TelegramMediaUpdate;

// The service's update stream as the test scripts it: queued updates in order, none for the end of
// a stream; with nothing queued, `next` waits.
struct RadarScript {
  std::deque<std::optional<TelegramMediaUpdate>> queued;
  // Set while a reader is suspended on an empty queue; it holds one reader, and a second would
  // take its place.
  std::optional<async::Completion<void>> waiting;
  int opens = 0;

  void push(std::optional<TelegramMediaUpdate> update) {
    queued.push_back(std::move(update));
    if (waiting) {
      // Moved out and cleared before the reader is woken, as it may run on inside resolve() and
      // wait again; clearing afterwards would lose that new wait. The update is already queued by
      // then, so the reader finds it.
      auto w = std::move(*waiting);
      waiting.reset();
      w.resolve();
    }
  }
};

class ScriptedRadarStream final : public telegram_sources::MediaUpdateStream {
 public:
  explicit ScriptedRadarStream(std::shared_ptr<RadarScript> script) : script_(std::move(script)) {}
  async::Task<std::optional<TelegramMediaUpdate>> next() override { return nextOf(script_); }
  void cancel() override {}

 private:
  // Static with its own shared_ptr, so a reader still waiting keeps the script alive even when its
  // stream has been destroyed.
  static async::Task<std::optional<TelegramMediaUpdate>> nextOf(std::shared_ptr<RadarScript> script) {
    while (script->queued.empty()) {
      auto start = [script](async::Completion<void> done) { script->waiting.emplace(std::move(done)); };
      co_await async::fromCallback<void>(start);
    }
    auto update = script->queued.front();
    script->queued.pop_front();
    co_return update;
  }
  std::shared_ptr<RadarScript> script_;
};

class ScriptedRadarRepository final : public telegram_sources::HomeTelegramSourcesRepository {
 public:
  explicit ScriptedRadarRepository(std::shared_ptr<RadarScript> script) : script_(std::move(script)) {}
  std::unique_ptr<telegram_sources::MediaUpdateStream> watchMediaUpdates(std::string) override {
    // A reconnection gets a new stream on the same queue, so this counts connections, and updates
    // left over go to the next one.
    ++script_->opens;
    return std::make_unique<ScriptedRadarStream>(script_);
  }
  async::Task<telegram_sources::ChannelRadioPage> loadChannelRadioPage(std::string, std::optional<std::string>,
                                                                      std::int64_t, std::int64_t) override {
    throw std::logic_error("not used");
  }

 private:
  std::shared_ptr<RadarScript> script_;
};

class HomeRadarTest : public test::HomeShelvesTest {
 protected:
  void startRadar(bool visible) {
    startShelves({telegram_sources::homeTelegramSourcesRepositoryProvider.overrideWithValue(
        std::shared_ptr<telegram_sources::HomeTelegramSourcesRepository>(
            std::make_shared<ScriptedRadarRepository>(script_)))});
    // Set before the radar is first listened to, so that its first state is built with the right
    // visibility.
    container_->controller(homeActivityProvider(kUser)).setVisible(visible);
    listening_.push_back(container_->listen(homeRadarControllerProvider(kUser), [this](const auto& value) {
      if (const auto* radar = value.valueOrNull()) states_.push_back(radar->state);
    }));
    corvanta::test::drainMainLoop();
  }
  HomeRadarState radar() {
    const auto* value = container_->read(homeRadarControllerProvider(kUser)).valueOrNull();
    // While there is no value, a text that matches no expected state is returned, which lets
    // runUntil poll without a null check.
    return value ? *value : HomeRadarState{"(loading)", std::nullopt};
  }
  std::size_t scansAsked() const { return count("POST", "/telegram/sources/sync"); }

  std::shared_ptr<RadarScript> script_ = std::make_shared<RadarScript>();
  std::vector<std::string> states_;
};

TEST_F(HomeRadarTest, AwayFromHomeTheRadarIsPausedWithoutAConnection) {
  startRadar(false);
  EXPECT_EQ(radar().state, "paused");
  EXPECT_EQ(radar().updatedAt, std::nullopt);
  EXPECT_EQ(script_->opens, 0);
}

TEST_F(HomeRadarTest, FollowsTheStreamAndReconnectsSixtySecondsAfterItEnds) {
  startRadar(true);
  // An empty list: the connection is reported, but nothing new came with it, so neither the time
  // nor the library's pages change.
  script_->push(TelegramMediaUpdate{"connected", {}});
  corvanta::test::runUntil([&] { return radar().state == "connected"; });
  EXPECT_EQ(script_->opens, 1);
  const auto pagesBefore = searchesSorted("recent");
  // Lets an unwanted refresh show itself before its absence is checked.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(radar().updatedAt, std::nullopt);
  EXPECT_EQ(searchesSorted("recent"), pagesBefore);

  script_->push(TelegramMediaUpdate{"connected", {5}});
  corvanta::test::runUntil([&] { return radar().updatedAt.has_value(); });
  EXPECT_GT(searchesSorted("recent"), pagesBefore);  // the library's first page again

  // A clean end is a disconnection: 60 s later a refresh without a scan and a new connection.
  const auto scans = scansAsked();
  script_->push(std::nullopt);
  corvanta::test::runUntil([&] { return radar().state == "disconnected"; });
  EXPECT_TRUE(radar().updatedAt.has_value());
  // 59 s must change nothing; the next second makes 60 and opens the second connection.
  advance(std::chrono::seconds(59));
  EXPECT_EQ(script_->opens, 1);
  advance(std::chrono::seconds(1));
  corvanta::test::runUntil([&] { return script_->opens == 2; });
  EXPECT_EQ(script_->opens, 2);
  EXPECT_EQ(scansAsked(), scans);
}

TEST_F(HomeRadarTest, LeavingHomeDuringTheWaitPausesAtOnceAndDoesNotReconnect) {
  startRadar(true);
  script_->push(std::nullopt);
  corvanta::test::runUntil([&] { return radar().state == "disconnected"; });
  container_->controller(homeActivityProvider(kUser)).setVisible(false);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(radar().state, "paused");
  // One second past the 60 s wait: a timer left running would have opened a second stream by now.
  advance(std::chrono::seconds(61));
  EXPECT_EQ(script_->opens, 1);
}

TEST_F(HomeRadarTest, SettingTheSameVisibilityDoesNotRebuildTheRadar) {
  startRadar(true);
  script_->push(TelegramMediaUpdate{"connected", {}});
  corvanta::test::runUntil([&] { return radar().state == "connected"; });
  const auto seen = states_.size();
  container_->controller(homeActivityProvider(kUser)).setVisible(true);
  corvanta::test::drainMainLoop();
  // An unchanged count shows that the listener got no further value, not even one with the same
  // text.
  EXPECT_EQ(states_.size(), seen);
  EXPECT_EQ(script_->opens, 1);
}

}  // namespace
}  // namespace corvanta::home

namespace corvanta::home {
namespace {

TEST(OfflineReadyList, FollowsTheAccountsCachedFilesAndIgnoresOtherAccounts) {
  offline_media::test::CacheFolder folder;
  auto library = std::make_shared<offline_media::test::FakeLibrary>();
  library->items = {library::MediaItem({.id = "m1", .chatId = 1, .title = "t"})};
  auto cache = std::make_shared<offline_media::OfflineMediaCache>(
      offline_media::OfflineMediaCache::Options{nullptr, nullptr, library});
  int emissions = 0;
  {
    // Lives in its own block: it is gone before the last drain, so leftover work runs while the
    // cache, its folder and the counter still exist.
    state::ProviderContainer container({offline_media::offlineMediaCacheProvider.overrideWithValue(cache)});
    auto subscription = container.listen(offlineReadyControllerProvider("u1"), [&](const auto& value) {
      if (value.hasValue()) ++emissions;
    });
    corvanta::test::runUntil([&] { return container.read(offlineReadyControllerProvider("u1")).hasValue(); });
    ASSERT_TRUE(container.read(offlineReadyControllerProvider("u1")).hasValue());
    const int first = emissions;

    // Same media id, other account: the change must not reach the list of "u1".
    corvanta::test::runTask(cache->deleteMedia({"u2", "m1"})).get();
    corvanta::test::drainMainLoop();
    EXPECT_EQ(emissions, first);

    corvanta::test::runTask(cache->deleteMedia({"u1", "m1"})).get();
    corvanta::test::runUntil([&] { return emissions == first + 1; });
    EXPECT_EQ(emissions, first + 1);
  }
  corvanta::test::drainMainLoop();
}

}  // namespace
}  // namespace corvanta::home
