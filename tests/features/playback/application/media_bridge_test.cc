// The media bridge against a real audio handler (over a scripted player) and the engine's messenger,
// with the runner's side played by a channel that records what it receives.

#include "features/playback/application/media_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "tests/features/playback/application/media_bridge_test_support.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using library::MediaItem;
using library::MediaKind;

MediaItem audio(const std::string& id) { return test::bridgeAudio(id); }

// A missing key yields a null value, so a comparison fails cleanly instead of dereferencing a null
// pointer. The fallback is static to keep the returned reference valid. A found value points into
// `map`: with a temporary map, use it within the same expression.
const EncodableValue& field(const EncodableValue& map, const char* key) {
  static const EncodableValue missing;
  const EncodableValue* v = map.find(key);
  return v ? *v : missing;
}

// Needs a map whose keys are all strings; both dereferences are unchecked. The keys come out in
// the map's own order, which the payload tests rely on.
std::vector<std::string> keysOf(const EncodableValue& map) {
  std::vector<std::string> out;
  for (const auto& [k, v] : *map.getIf<EncodableMap>()) out.push_back(*k.getIf<std::string>());
  return out;
}

// The runner's end of "corvanta/mpris": records every call and answers it (or fails it when told).
class RunnerSide {
 public:
  explicit RunnerSide(engine::BinaryMessenger& messenger) : channel_(messenger, kMediaBridgeChannel) {
    channel_.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
      // Stored before answering, so calls that are failed on purpose are counted too.
      calls.push_back(call);
      if (failWith.empty()) {
        r->success();
      } else {
        r->error(failWith, "refused");
      }
    });
  }
  // From here on the application's calls are answered as not implemented, which is a different
  // reply from the error that `failWith` produces.
  void unhandle() { channel_.setMethodCallHandler({}); }

  // Sends a command to the application and waits for its answer.
  MethodResponse command(const std::string& method, EncodableValue argument = {}) {
    std::optional<MethodResponse> answer;
    channel_.invokeMethod(method, std::move(argument), [&](const MethodResponse& r) { answer = r; });
    corvanta::test::runUntil([&] { return answer.has_value(); });
    // If the wait ends without a reply, an error is returned, so a check for success or
    // notImplemented fails rather than crashes.
    return answer.value_or(MethodResponse::error("no_answer"));
  }

  // Sends a command without waiting; its answer is noted in `answered`.
  void post(const std::string& method, EncodableValue argument = {}) {
    // Names are added as the replies arrive, so `answered` shows the order of completion, not the
    // order of sending.
    channel_.invokeMethod(method, std::move(argument), [this, method](const MethodResponse&) { answered.push_back(method); });
  }

  std::vector<EncodableValue> states() const {
    std::vector<EncodableValue> out;
    for (const auto& c : calls) {
      if (c.method == "updateState") out.push_back(c.arguments);
    }
    return out;
  }
  EncodableValue lastState() const {
    auto all = states();
    // Before the first update this is a null value, not an empty map.
    return all.empty() ? EncodableValue() : all.back();
  }
  int count(const std::string& method) const {
    int n = 0;
    for (const auto& c : calls) n += c.method == method ? 1 : 0;
    return n;
  }

  std::vector<engine::MethodCall> calls;
  std::vector<std::string> answered;
  // While empty, calls succeed; otherwise the text is used as the error code of the reply.
  std::string failWith;

 private:
  engine::MethodChannel channel_;
};

async::Task<void> noteAction(std::vector<std::string>* log, std::string entry) {
  log->push_back(std::move(entry));
  co_return;
}

// Holds its caller until the test opens the gate.
async::Task<void> afterGate(std::optional<async::Completion<void>>* gate, std::vector<std::string>* log,
                            std::string entry) {
  // Puts the completion into the caller's optional and leaves the coroutine suspended. The log
  // entry is written after the test resolves the gate, so its absence proves that the action is
  // still waiting.
  auto start = [gate](async::Completion<void> c) { gate->emplace(std::move(c)); };
  co_await async::fromCallback<void>(start);
  log->push_back(std::move(entry));
}

class MediaBridgeTest : public ::testing::Test {
 protected:
  // Attaching gives the bridge its messenger and no more; commands are handled once initialize has
  // bound a handler, and a test below depends on that gap.
  MediaBridgeTest() { bridge_.attachMessenger(&messengers_.application()); }
  ~MediaBridgeTest() override {
    // Disposing first stops the bridge from listening to the handler and the channel before the
    // remaining tasks are cancelled and the members go away.
    bridge_.dispose();
    scope_.cancelAll();
  }

  static void settle() { test::HandlerHarness::settle(); }

  void initialize() {
    bool done = false;
    async::spawn(scope_, bridge_.initialize(*handler_, session_), [&done](async::Outcome<void>) { done = true; });
    corvanta::test::runUntil([&] { return done; });
    // Lets messages that are already queued arrive, so tests can count states from a known
    // starting point.
    settle();
  }

  void playQueue(std::vector<MediaItem> items, const MediaItem& selected) { harness_.playQueue(std::move(items), selected); }

  // A tray binding whose readings the test sets and whose actions it records.
  std::shared_ptr<TrayBinding> trayBinding() {
    auto tray = std::make_shared<TrayBinding>();
    tray->labels = {{"play", "Abspielen"}, {"quit", "Beenden"}};
    // The readings look at the fixture's fields when they are called, so a test can change a field
    // after binding and see it in the next state that is sent.
    tray->isFavorite = [this] { return favourite_; };
    tray->shuffle = [this] { return shuffle_; };
    tray->repeat = [this] { return repeat_; };
    tray->toggleFavorite = [this] { return noteAction(&actions_, "favourite"); };
    tray->setShuffle = [this](bool on) { return noteAction(&actions_, on ? "shuffle on" : "shuffle off"); };
    tray->setRepeat = [this](PlaybackRepeatMode mode) {
      return noteAction(&actions_, std::string("repeat ") + loopStatusName(mode));
    };
    return tray;
  }

  // Comes first because the references below are bound to its members, and it has to outlive them
  // and the bridge.
  test::HandlerHarness harness_;
  SystemMediaSession& session_ = harness_.session;
  std::shared_ptr<test::FakePlayer>& player_ = harness_.player;
  std::unique_ptr<CorvantaAudioHandler>& handler_ = harness_.handler;
  engine::MessengerPair messengers_;
  // Needs `messengers_` to be constructed already, so the order of these two declarations matters.
  RunnerSide runner_{messengers_.platform()};
  LinuxMprisBridge bridge_;
  bool favourite_ = false;
  bool shuffle_ = false;
  PlaybackRepeatMode repeat_ = PlaybackRepeatMode::off;
  std::vector<std::string> actions_;
  async::TaskScope scope_;
};

// ---- the state map ---------------------------------------------------------------------------------

TEST(MprisPayload, BeforeAnyItemTheTextsAreEmptyAndWithoutTrayTheTrayFieldsAreOff) {
  SystemPlaybackState state;
  state.updatePosition = 1500ms;
  // The first two flags are next and previous, 7 is the seek revision, and the volume of 1.7 lies
  // above the range on purpose: it has to come out as 1.0.
  auto map = mprisPayload(false, true, std::nullopt, 7, state, nullptr, 1.7);
  // Pins the order of the keys as well as their names. "trayLabels" is left out altogether without
  // a tray, not sent empty.
  EXPECT_EQ(keysOf(map), (std::vector<std::string>{"title", "mediaId", "artist", "album", "hasMedia", "playing",
                                                   "positionMicros", "durationMicros", "volume", "seekRevision",
                                                   "artUrl", "canGoNext", "canGoPrevious", "isFavorite", "shuffle",
                                                   "loopStatus"}));
  EXPECT_EQ(field(map, "title"), EncodableValue(""));
  EXPECT_EQ(field(map, "mediaId"), EncodableValue(""));
  EXPECT_EQ(field(map, "artist"), EncodableValue(""));
  EXPECT_EQ(field(map, "album"), EncodableValue(""));
  EXPECT_EQ(field(map, "hasMedia"), EncodableValue(false));
  EXPECT_EQ(field(map, "playing"), EncodableValue(false));
  // 1500 ms is 1,500,000 microseconds.
  EXPECT_EQ(field(map, "positionMicros"), EncodableValue(int64_t{1500000}));
  EXPECT_EQ(field(map, "durationMicros"), EncodableValue(int64_t{0}));
  EXPECT_EQ(field(map, "volume"), EncodableValue(1.0));
  EXPECT_EQ(field(map, "seekRevision"), EncodableValue(int64_t{7}));
  EXPECT_EQ(field(map, "artUrl"), EncodableValue(""));
  EXPECT_EQ(field(map, "canGoNext"), EncodableValue(false));
  EXPECT_EQ(field(map, "canGoPrevious"), EncodableValue(true));
  EXPECT_EQ(field(map, "isFavorite"), EncodableValue(false));
  EXPECT_EQ(field(map, "shuffle"), EncodableValue(false));
  EXPECT_EQ(field(map, "loopStatus"), EncodableValue("None"));
  EXPECT_EQ(map.find("trayLabels"), nullptr);
}

TEST(MprisPayload, AnItemAndATrayBindingFillEveryField) {
  // The missing artist has to become an empty text, so the runner receives a string for that key
  // in either case.
  SystemMediaItem item{.id = "m1", .title = "Song", .album = "Chat title", .artist = std::nullopt,
                       .duration = std::chrono::seconds(200), .artworkUri = "file:///cache/art/m1.jpg"};
  SystemPlaybackState state;
  state.playing = true;
  TrayBinding tray;
  tray.labels = {{"play", "Play it"}};
  tray.isFavorite = [] { return true; };
  tray.shuffle = [] { return true; };
  const struct {
    PlaybackRepeatMode mode;
    const char* loop;
  } cases[] = {{PlaybackRepeatMode::off, "None"}, {PlaybackRepeatMode::all, "Playlist"}, {PlaybackRepeatMode::one, "Track"}};
  for (const auto& c : cases) {
    // The mode is copied into the lambda, so the reading does not depend on the loop variable.
    tray.repeat = [mode = c.mode] { return mode; };
    // A volume below the range is raised to 0.0, the counterpart of the upper limit checked above.
    auto map = mprisPayload(true, false, item, 0, state, &tray, -0.5);
    EXPECT_EQ(field(map, "loopStatus"), EncodableValue(c.loop));
    // Parsing has to undo the naming for each mode, since the runner sends back the same words it
    // is given.
    EXPECT_EQ(parseLoopStatus(c.loop), c.mode);
    EXPECT_EQ(field(map, "title"), EncodableValue("Song"));
    EXPECT_EQ(field(map, "mediaId"), EncodableValue("m1"));
    EXPECT_EQ(field(map, "artist"), EncodableValue(""));
    EXPECT_EQ(field(map, "album"), EncodableValue("Chat title"));
    EXPECT_EQ(field(map, "hasMedia"), EncodableValue(true));
    EXPECT_EQ(field(map, "playing"), EncodableValue(true));
    EXPECT_EQ(field(map, "durationMicros"), EncodableValue(int64_t{200000000}));
    EXPECT_EQ(field(map, "volume"), EncodableValue(0.0));
    EXPECT_EQ(field(map, "artUrl"), EncodableValue("file:///cache/art/m1.jpg"));
    EXPECT_EQ(field(map, "isFavorite"), EncodableValue(true));
    EXPECT_EQ(field(map, "shuffle"), EncodableValue(true));
    EXPECT_EQ(field(map, "trayLabels"), EncodableValue(EncodableMap{{"play", "Play it"}}));
    EXPECT_EQ(keysOf(map).back(), "trayLabels");
  }
  // Names match exactly, including case; anything else gives no mode rather than a default.
  EXPECT_EQ(parseLoopStatus("track"), std::nullopt);
  EXPECT_EQ(parseLoopStatus(""), std::nullopt);
}

TEST(SystemControlsBinding, GivesTheHandlerTheShellsReadings) {
  bool favourite = true;
  SystemControlsBinding binding{.shuffle = [] { return false; }, .isFavorite = [&favourite] { return favourite; }};
  auto reading = binding.reading();
  EXPECT_TRUE(reading().favourite);
  EXPECT_FALSE(reading().shuffle);
  // The change must show through the `reading` obtained earlier: it asks the callbacks on each
  // call and keeps no snapshot.
  favourite = false;
  EXPECT_FALSE(reading().favourite);
}

TEST_F(MediaBridgeTest, TheControlsBindingGivesThePublishedStateItsFavouriteAndModeControls) {
  playQueue({audio("a")}, audio("a"));
  // Without a controls binding the mode actions are not offered; this is the baseline for the
  // count of 1 below.
  EXPECT_EQ(session_.state().systemActions.count(SystemAction::setShuffleMode), 0u);
  SystemControlsBinding binding{.shuffle = [] { return true; }, .isFavorite = [] { return true; }};
  handler_->controlsBinding = binding.reading();
  // Publishes a fresh state, so the new binding is taken into account without waiting for the
  // player to change.
  handler_->notifySystem();
  const auto& state = session_.state();
  ASSERT_FALSE(state.controls.empty());
  EXPECT_EQ(state.controls.back().action, "favorite");
  EXPECT_EQ(state.shuffleMode, SystemShuffleMode::all);
  EXPECT_EQ(state.systemActions.count(SystemAction::setShuffleMode), 1u);
  EXPECT_EQ(state.systemActions.count(SystemAction::setRepeatMode), 1u);
}

// ---- sending ------------------------------------------------------------------------------------------

TEST_F(MediaBridgeTest, BindingSendsTheCurrentStateAndEveryPublicationSendsAgain) {
  // Set before binding, so the very first state has to carry it: 40 on the player's scale is sent
  // as 0.4.
  player_->setVolume(40.0, {});
  initialize();
  ASSERT_EQ(runner_.states().size(), 1u);
  EXPECT_EQ(field(runner_.lastState(), "hasMedia"), EncodableValue(false));
  EXPECT_EQ(field(runner_.lastState(), "volume"), EncodableValue(0.4));

  playQueue({audio("a"), audio("b")}, audio("a"));
  auto state = runner_.lastState();
  EXPECT_EQ(field(state, "mediaId"), EncodableValue("a"));
  EXPECT_EQ(field(state, "title"), EncodableValue("Song a"));
  EXPECT_EQ(field(state, "playing"), EncodableValue(true));
  EXPECT_EQ(field(state, "durationMicros"), EncodableValue(int64_t{180000000}));
  EXPECT_EQ(field(state, "canGoNext"), EncodableValue(true));
  EXPECT_EQ(field(state, "canGoPrevious"), EncodableValue(false));

  // The player's volume is reported on its own scale of 0 to 100.
  const auto before = runner_.states().size();
  player_->setVolume(25.0, {});
  settle();
  // One volume report leads to exactly one more state; a higher count would mean that the bridge
  // listens twice.
  EXPECT_EQ(runner_.states().size(), before + 1);
  EXPECT_EQ(field(runner_.lastState(), "volume"), EncodableValue(0.25));

  // Binding the same handler again changes nothing.
  initialize();
  EXPECT_EQ(runner_.states().size(), before + 1);
}

TEST_F(MediaBridgeTest, TheTrayBindingJoinsTheStateUntilItIsUnbound) {
  initialize();
  auto tray = trayBinding();
  // Both readings are set before bindTray, because binding sends a state at once and takes the
  // values then.
  favourite_ = true;
  repeat_ = PlaybackRepeatMode::one;
  bridge_.bindTray(tray);
  settle();
  EXPECT_EQ(field(runner_.lastState(), "isFavorite"), EncodableValue(true));
  EXPECT_EQ(field(runner_.lastState(), "loopStatus"), EncodableValue("Track"));
  EXPECT_EQ(field(runner_.lastState(), "trayLabels"),
            EncodableValue(EncodableMap{{"play", "Abspielen"}, {"quit", "Beenden"}}));

  // A favourite toggled from the tray shows only after refreshTray.
  favourite_ = false;
  // Nothing watches `favourite_`, so the bridge has to be told to read it again and send.
  bridge_.refreshTray();
  settle();
  EXPECT_EQ(field(runner_.lastState(), "isFavorite"), EncodableValue(false));

  // Another binding does not unbind this one; unbinding sends nothing.
  const auto sent = runner_.states().size();
  // Bindings are compared by identity: this one has the same contents but is another object, so
  // the current one stays.
  bridge_.unbindTray(trayBinding());
  EXPECT_EQ(bridge_.trayBinding(), tray);
  bridge_.unbindTray(tray);
  settle();
  EXPECT_EQ(runner_.states().size(), sent);
  bridge_.refreshTray();
  settle();
  // `repeat_` is still "one", yet the loop status falls back to "None", because without a binding
  // there is nothing to ask.
  EXPECT_EQ(runner_.lastState().find("trayLabels"), nullptr);
  EXPECT_EQ(field(runner_.lastState(), "loopStatus"), EncodableValue("None"));
}

// ---- commands -----------------------------------------------------------------------------------------

TEST_F(MediaBridgeTest, TransportCommandsReachTheHandler) {
  initialize();
  playQueue({audio("a"), audio("b"), audio("c")}, audio("a"));

  // The reply comes after the command has taken effect, so the handler can be checked straight
  // away.
  EXPECT_EQ(runner_.command("pause").kind, MethodResponse::Kind::success);
  EXPECT_FALSE(handler_->wantsPlay());
  EXPECT_EQ(runner_.command("play").kind, MethodResponse::Kind::success);
  EXPECT_TRUE(handler_->wantsPlay());
  runner_.command("next");
  EXPECT_EQ(handler_->queueIndex(), 1);
  runner_.command("previous");
  EXPECT_EQ(handler_->queueIndex(), 0);

  // playPause follows the published state: playing → pause, paused → play.
  settle();
  runner_.command("playPause");
  EXPECT_FALSE(handler_->wantsPlay());
  settle();
  runner_.command("playPause");
  EXPECT_TRUE(handler_->wantsPlay());

  // Two seeks to the same place bump the revision twice.
  const auto revision = handler_->seekRevision();
  // The argument is in microseconds: 42,000,000 is the 42 seconds that the player is asked for.
  runner_.command("seek", int64_t{42000000});
  runner_.command("seek", int64_t{42000000});
  settle();
  EXPECT_EQ(player_->seeks.back(), 42s);
  EXPECT_EQ(handler_->seekRevision(), revision + 2);
  EXPECT_EQ(field(runner_.lastState(), "seekRevision"), EncodableValue(int64_t{revision + 2}));

  runner_.command("stop");
  settle();
  EXPECT_EQ(field(runner_.lastState(), "hasMedia"), EncodableValue(false));
  EXPECT_FALSE(handler_->wantsPlay());
}

TEST_F(MediaBridgeTest, PlayPauseGoesByThePublishedStateNotByThePlayer) {
  initialize();
  playQueue({audio("a")}, audio("a"));
  // A failed or throttled item is published as not playing while the player may still run.
  SystemPlaybackState notPlaying = session_.state();
  notPlaying.playing = false;
  session_.publishState(notPlaying);
  settle();
  ASSERT_EQ(field(runner_.lastState(), "playing"), EncodableValue(false));
  runner_.command("playPause");
  // No pause reached the player, so the command took the play branch although the player was
  // running.
  EXPECT_EQ(player_->pauses, 0);
  EXPECT_TRUE(handler_->wantsPlay());
}

TEST_F(MediaBridgeTest, VolumeCommandsAreClampedAndMalformedArgumentsAreDropped) {
  initialize();
  // 1.5 is cut to 1.0 and then scaled, giving 100 for the player.
  runner_.command("setVolume", 1.5);
  EXPECT_EQ(player_->volumes.back(), 100.0);
  runner_.command("setVolume", 0.3);
  EXPECT_DOUBLE_EQ(player_->volumes.back(), 30.0);
  player_->setVolume(3.0, {});
  // Adjustments are points on the player's scale: 3 - 5 = -2, which is raised to 0. The next steps
  // give 0 + 2.5 = 2.5, and 2.5 + 500, cut to 100. Both whole and fractional numbers are accepted.
  runner_.command("adjustVolume", int64_t{-5});
  EXPECT_EQ(player_->volumes.back(), 0.0);
  runner_.command("adjustVolume", 2.5);
  EXPECT_EQ(player_->volumes.back(), 2.5);
  runner_.command("adjustVolume", int64_t{500});
  EXPECT_EQ(player_->volumes.back(), 100.0);

  // Taken after the valid commands, so any effect of the malformed ones below shows up as a
  // difference.
  const auto volumes = player_->volumes.size();
  const auto seeks = player_->seeks.size();
  const auto revision = handler_->seekRevision();
  for (const auto& [method, argument] : std::vector<std::pair<std::string, EncodableValue>>{
           {"setVolume", "loud"}, {"setVolume", EncodableValue()}, {"adjustVolume", true},
           {"seek", EncodableValue()}, {"seek", "10"}, {"noSuchCommand", 1}}) {
    // A dropped command is still answered with success; an argument of the wrong type and an
    // unknown method look the same to the runner.
    EXPECT_EQ(runner_.command(method, argument).kind, MethodResponse::Kind::success) << method;
  }
  EXPECT_EQ(player_->volumes.size(), volumes);
  EXPECT_EQ(player_->seeks.size(), seeks);
  EXPECT_EQ(handler_->seekRevision(), revision);
}

TEST_F(MediaBridgeTest, TrayCommandsReachTheBindingAndDoNothingWithout) {
  initialize();
  runner_.command("toggleFavorite");
  runner_.command("setShuffle", true);
  runner_.command("setLoopStatus", "Track");
  EXPECT_TRUE(actions_.empty());

  bridge_.bindTray(trayBinding());
  runner_.command("toggleFavorite");
  runner_.command("setShuffle", true);
  runner_.command("setShuffle", false);
  // Wrong types and unknown names leave no entry: of the nine commands sent after binding, "yes",
  // "Repeat" and the number 1 are dropped, so six entries remain.
  runner_.command("setShuffle", "yes");
  runner_.command("setLoopStatus", "Track");
  runner_.command("setLoopStatus", "Playlist");
  runner_.command("setLoopStatus", "None");
  runner_.command("setLoopStatus", "Repeat");
  runner_.command("setLoopStatus", int64_t{1});
  EXPECT_EQ(actions_, (std::vector<std::string>{"favourite", "shuffle on", "shuffle off", "repeat Track",
                                                "repeat Playlist", "repeat None"}));
}

TEST_F(MediaBridgeTest, CommandsRunOneAtATimeAndAnswerWhenTheirEffectIsDone) {
  initialize();
  std::optional<async::Completion<void>> gate;
  auto tray = trayBinding();
  tray->toggleFavorite = [this, &gate] { return afterGate(&gate, &actions_, "favourite"); };
  bridge_.bindTray(tray);
  runner_.post("toggleFavorite");
  runner_.post("setShuffle", true);
  corvanta::test::runUntil([&] { return gate.has_value(); });
  // Gives the second command every chance to overtake; the empty lists then show that it waits for
  // the first one.
  settle();
  EXPECT_TRUE(actions_.empty());
  EXPECT_TRUE(runner_.answered.empty());
  // Ends the first action, after which its reply goes out and the queued command may run.
  gate->resolve();
  corvanta::test::runUntil([&] { return runner_.answered.size() == 2; });
  EXPECT_EQ(actions_, (std::vector<std::string>{"favourite", "shuffle on"}));
  EXPECT_EQ(runner_.answered, (std::vector<std::string>{"toggleFavorite", "setShuffle"}));
}

TEST_F(MediaBridgeTest, RaiseAndQuitAreSentBackToTheRunner) {
  initialize();
  runner_.command("raise");
  runner_.command("quit");
  // Each command leads to a separate call in the other direction, which may arrive after the
  // command's own reply.
  settle();
  EXPECT_EQ(runner_.count("raiseWindow"), 1);
  EXPECT_EQ(runner_.count("quitApplication"), 1);
}

TEST_F(MediaBridgeTest, WithoutABoundHandlerCommandsHaveNoEffect) {
  // Before binding nobody handles the channel.
  EXPECT_EQ(runner_.command("raise").kind, MethodResponse::Kind::notImplemented);
  initialize();
  playQueue({audio("a")}, audio("a"));
  bridge_.dispose();
  // Counted after dispose, so the check below concerns the refused command alone.
  const int pauses = player_->pauses;
  EXPECT_EQ(runner_.command("pause").kind, MethodResponse::Kind::notImplemented);
  EXPECT_EQ(player_->pauses, pauses);
  EXPECT_TRUE(handler_->wantsPlay());
  // Nor is anything sent any more.
  const auto sent = runner_.calls.size();
  player_->setVolume(10.0, {});
  bridge_.refreshTray();
  settle();
  EXPECT_EQ(runner_.calls.size(), sent);
}

TEST_F(MediaBridgeTest, KeepInTrayCallsReportOnlyRealRefusals) {
  auto outcome = [this](bool keep) {
    std::optional<async::Outcome<void>> result;
    async::spawn(scope_, bridge_.setKeepInTray(keep), [&result](async::Outcome<void> o) { result = o; });
    corvanta::test::runUntil([&] { return result.has_value(); });
    return *result;
  };
  EXPECT_TRUE(outcome(false).ok());
  ASSERT_EQ(runner_.calls.back().method, "setKeepInTray");
  EXPECT_EQ(runner_.calls.back().arguments, EncodableValue(false));
  // An error reply reaches the caller as an exception, raised when the outcome is read with get().
  runner_.failWith = "broken";
  EXPECT_THROW(outcome(true).get(), MediaBridgeException);
  // A runner without a handler is treated as one that lacks the feature, so the outcome is a
  // success even though `failWith` is still set.
  runner_.unhandle();
  EXPECT_TRUE(outcome(true).ok());
}

}  // namespace
}  // namespace corvanta::playback
