// Both ends of "corvanta/mpris" in one process: the application's media bridge over a real audio
// handler, and the runner's channel code with its cached MPRIS state.

#include <gtest/gtest.h>

#include "features/playback/application/media_bridge.h"
#include "runner/tray/tray.h"
#include "tests/features/playback/application/media_bridge_test_support.h"
#include "tests/runner/app_fixture.h"

namespace corvanta::playback {
namespace {

// Takes the entry by value because a coroutine keeps its own copy of such a parameter; a reference
// could dangle once the caller returns. The log is a pointer and must outlive the task.
async::Task<void> note(std::vector<std::string>* log, std::string entry) {
  log->push_back(std::move(entry));
  co_return;
}

class MediaBridgeWithRunnerTest : public corvanta::test::RunnerAppTest {
 protected:
  MediaBridgeWithRunnerTest() {
    // The runner's end is registered first, so the state sent during initialize already finds a
    // handler and fills the cached fields of `app_`.
    mpris_channel_create(app_, messengers_.platform());
    bridge_.attachMessenger(&messengers_.application());
    bool done = false;
    async::spawn(scope_, bridge_.initialize(*harness_.handler, harness_.session),
                 [&done](async::Outcome<void>) { done = true; });
    corvanta::test::runUntil([&] { return done; });
  }
  ~MediaBridgeWithRunnerTest() override {
    // The bridge is disposed before its tasks are cancelled, and both happen while the harness and
    // its handler are still alive.
    bridge_.dispose();
    scope_.cancelAll();
  }

  static void settle() { test::HandlerHarness::settle(); }

  test::HandlerHarness harness_;
  LinuxMprisBridge bridge_;
  std::vector<std::string> actions_;
  async::TaskScope scope_;
};

TEST_F(MediaBridgeWithRunnerTest, TheRunnerReadsEveryFieldTheBridgeSends) {
  EXPECT_FALSE(app_->has_media);
  harness_.playQueue({test::bridgeAudio("a"), test::bridgeAudio("b")}, test::bridgeAudio("a"));
  settle();
  EXPECT_TRUE(app_->has_media);
  EXPECT_TRUE(app_->playing);
  EXPECT_STREQ(app_->title, "Song a");
  EXPECT_STREQ(app_->artist, "Band");
  // The runner turns the media id into a track id of its own, so the expected value comes from the
  // same function; g_autofree releases the string.
  g_autofree char* track = mpris_track_id_for("a");
  EXPECT_STREQ(app_->track_id, track);
  // The item lasts 180 seconds, which is 180 * 1,000,000 microseconds on the channel.
  EXPECT_EQ(app_->duration_us, 180000000);
  EXPECT_TRUE(app_->can_go_next);
  // "a" is the first of two items, so there is a next one but no previous one.
  EXPECT_FALSE(app_->can_go_previous);
  EXPECT_STREQ(app_->loop_status, "None");

  auto tray = std::make_shared<TrayBinding>();
  tray->labels = {{"play", "Spielen"}};
  tray->isFavorite = [] { return true; };
  tray->shuffle = [] { return true; };
  tray->repeat = [] { return PlaybackRepeatMode::all; };
  bridge_.bindTray(tray);
  settle();
  EXPECT_TRUE(app_->is_favorite);
  EXPECT_TRUE(app_->shuffle);
  EXPECT_STREQ(app_->loop_status, "Playlist");
  EXPECT_STREQ(tray_label(app_, "play"), "Spielen");

  // A seek the application makes is a seek for the runner, even to the same place.
  const gint64 revision = app_->seek_revision;
  // The revision is what marks a jump: a position alone could not tell a seek from ordinary
  // progress. 30 seconds arrive as 30,000,000 microseconds.
  harness_.run(harness_.handler->seek(std::chrono::seconds(30)));
  settle();
  EXPECT_EQ(app_->seek_revision, revision + 1);
  EXPECT_EQ(app_->position_us, 30000000);
}

TEST_F(MediaBridgeWithRunnerTest, TheRunnersCommandsReachTheHandlerAndTheTray) {
  harness_.playQueue({test::bridgeAudio("a"), test::bridgeAudio("b")}, test::bridgeAudio("a"));
  // Just the command side of the binding is filled in; the readings stay empty, and states are
  // still sent with it.
  auto tray = std::make_shared<TrayBinding>();
  tray->setShuffle = [this](bool on) { return note(&actions_, on ? "shuffle on" : "shuffle off"); };
  tray->setRepeat = [this](PlaybackRepeatMode m) { return note(&actions_, loopStatusName(m)); };
  tray->toggleFavorite = [this] { return note(&actions_, "favourite"); };
  bridge_.bindTray(tray);
  settle();

  mpris_send(app_, "next");
  settle();
  EXPECT_EQ(harness_.handler->queueIndex(), 1);
  mpris_send(app_, "playPause");
  settle();
  EXPECT_FALSE(harness_.handler->wantsPlay());

  // The bus owns the values it hands to a property write; the test holds them the same way.
  GError* error = nullptr;
  // A new GVariant has a floating reference. Sinking it makes the test the owner, and g_autoptr
  // then drops that reference at the end of the scope.
  g_autoptr(GVariant) volume = g_variant_ref_sink(g_variant_new_double(0.5));
  g_autoptr(GVariant) loop = g_variant_ref_sink(g_variant_new_string("Track"));
  g_autoptr(GVariant) shuffle = g_variant_ref_sink(g_variant_new_boolean(TRUE));
  EXPECT_TRUE(mpris_player_set_property(app_, "Volume", volume, &error));
  EXPECT_TRUE(mpris_player_set_property(app_, "LoopStatus", loop, &error));
  EXPECT_TRUE(mpris_player_set_property(app_, "Shuffle", shuffle, &error));
  mpris_send(app_, "toggleFavorite");
  tray_scroll(nullptr, 0, GDK_SCROLL_UP, app_);
  settle();
  // Fatal, because the next line computes size() - 2, which would wrap around for a shorter list.
  ASSERT_GE(harness_.player->volumes.size(), 2u);
  // The bus volume 0.5 becomes 50 on the player's scale of 0 to 100. The entry after it, 45, is
  // the result of the tray scroll, and returns to the runner as 0.45.
  EXPECT_EQ(harness_.player->volumes[harness_.player->volumes.size() - 2], 50.0);
  EXPECT_EQ(harness_.player->volumes.back(), 45.0);
  EXPECT_EQ(actions_, (std::vector<std::string>{"Track", "shuffle on", "favourite"}));
  // The volume the runner shows came back from the player's report.
  EXPECT_DOUBLE_EQ(app_->volume, 0.45);
}

}  // namespace
}  // namespace corvanta::playback
