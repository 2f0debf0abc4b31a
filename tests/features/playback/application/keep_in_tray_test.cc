/*
 * Checks a stored on/off setting that has to reach both the preferences file and the runner. Each
 * test builds the setting over a real store in a temporary folder and a real bridge, whose
 * messages end in a handler that records or refuses them. A change counts when both sides take it;
 * otherwise the old value stays and the caller gets an exception.
 */
#include "features/playback/application/keep_in_tray.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task_scope.h"
#include "core/storage/preferences.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "features/playback/application/media_bridge.h"
#include "features/playback/data/local_settings_exception.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playback {
namespace {

using engine::EncodableValue;

class KeepInTrayTest : public ::testing::Test {
 protected:
  KeepInTrayTest() {
    bridge_.attachMessenger(&messengers_.application());
    runner_.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
      // Recorded before the answer is chosen, so a refused call shows up in `sent_` as well.
      if (call.method == "setKeepInTray") sent_.push_back(call.arguments);
      if (refuse_) {
        r->error("channel-error", "refused");
      } else {
        r->success();
      }
    });
  }
  ~KeepInTrayTest() override {
    // Cancelled and drained in the destructor's body, while the bridge, the channel and `sent_`
    // still exist for late callbacks to touch.
    scope_.cancelAll();
    corvanta::test::drainMainLoop();
  }

  std::shared_ptr<storage::Preferences> store(const std::string& path = "support/preferences.json") {
    return storage::Preferences::openSync(dir_.file(path));
  }

  // Runs the task on the main loop until it ends. If the wait gives up first, the result is an
  // error outcome, so a hang fails the test instead of reading an empty optional.
  async::Outcome<void> set(KeepInTray& keep, bool value) {
    std::optional<async::Outcome<void>> result;
    async::spawn(scope_, keep.set(value), [&result](async::Outcome<void> o) { result = o; });
    corvanta::test::runUntil([&] { return result.has_value(); });
    return result.value_or(async::Outcome<void>{std::make_exception_ptr(std::runtime_error("unfinished"))});
  }

  corvanta::test::TempDir dir_;
  engine::MessengerPair messengers_;
  engine::MethodChannel runner_{messengers_.platform(), kMediaBridgeChannel};
  LinuxMprisBridge bridge_;
  std::vector<EncodableValue> sent_;
  bool refuse_ = false;
  async::TaskScope scope_;
};

TEST_F(KeepInTrayTest, OnUntilStoredOtherwiseAndTheRunnerHearsTheFirstRead) {
  auto prefs = store();
  KeepInTray keep(prefs, bridge_);
  EXPECT_TRUE(keep.state());
  // The first value reaches the runner through the main loop, not within the constructor, so the
  // test has to wait for it.
  corvanta::test::runUntil([&] { return !sent_.empty(); });
  EXPECT_EQ(sent_, std::vector<EncodableValue>{EncodableValue(true)});

  ASSERT_TRUE(set(keep, false).ok());
  EXPECT_FALSE(keep.state());
  EXPECT_EQ(sent_.back(), EncodableValue(false));
  // The key is global: the next start reads it from the file, whoever signs in.
  KeepInTray again(store(), bridge_);
  EXPECT_FALSE(again.state());
  EXPECT_EQ(store()->getBool(KeepInTray::kKey), false);
}

TEST_F(KeepInTrayTest, AFailedWriteOrARefusingRunnerKeepsTheOldValueAndRaises) {
  // A regular file takes the name of the needed folder, so the store cannot create its file and
  // the write fails.
  dir_.write("blocker", "a file where the store's folder should be");
  KeepInTray broken(store("blocker/preferences.json"), bridge_);
  auto outcome = set(broken, false);
  EXPECT_THROW(outcome.get(), LocalSettingsException);
  EXPECT_TRUE(broken.state());

  KeepInTray keep(store(), bridge_);
  refuse_ = true;
  EXPECT_THROW(set(keep, false).get(), LocalSettingsException);
  EXPECT_TRUE(keep.state());

  // A runner that does not handle the channel at all is no failure.
  runner_.setMethodCallHandler({});
  EXPECT_TRUE(set(keep, false).ok());
  EXPECT_FALSE(keep.state());
}

}  // namespace
}  // namespace corvanta::playback
