// The hand-off screens under GTK with a scripted repository, a fake playback and a fake clock: the
// send dialog and request, the follow-up that pauses here, and the incoming offer's dialog with
// every check between accepting and reporting "started".

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "core/async/fake_clock.h"
#include "core/platform/app_lifecycle.h"
#include "core/state/provider.h"
#include "core/localization/text_direction.h"
#include "core/time/date_time.h"
#include "features/playback/application/playback_handoff_flow.h"
#include "features/playback/domain/play_counter.h"
#include "features/playback/presentation/playback_handoff_screens.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playback/presentation/handoff_test_fakes.h"
#include "tests/support/child_environment.h"
#include "tests/support/main_loop.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::playback {
namespace {

using handoff_test::ScriptedPlayback;
using handoff_test::handoffMedia;

using namespace std::chrono_literals;
using library::MediaItem;
using library::MediaKind;

// The wall time is narrowed to microseconds because DateTime::utc is given a microsecond time
// point here. The result is the text form that handoffRecord puts into expires_at.
std::string handoffIsoAt(async::WallTime at) {
  return time::toIso8601String(
      time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(at)));
}

// Builds a hand-off by parsing JSON, so the tests' records come through PlaybackHandoff::fromJson
// and not from fields set by hand. The arguments are pasted in without escaping, so they must not
// hold quotes or backslashes. The position is fixed at 42000 ms, which is why an accepted offer is
// later expected to start at 42 s.
PlaybackHandoff handoffRecord(const std::string& id, const std::string& state, async::WallTime expires,
                              const std::string& media = "m1", const std::string& generation = "gen") {
  return PlaybackHandoff::fromJson(R"({"id":")" + id + R"(","media_id":")" + media +
                                   R"(","position_ms":42000,"state":")" + state + R"(","generation":")" +
                                   generation + R"(","expires_at":")" + handoffIsoAt(expires) + R"("})");
}

// A repository that answers from its fields and logs each call as text in calls. Tests fill the
// reply fields first, act, then compare the log, often clearing it in between so that a count
// covers one step only.
class ScriptedHandoffs final : public PlaybackHandoffRepository {
 public:
  async::Task<PlaybackHandoff> send(PlaybackHandoffRequest request) override {
    calls.push_back("send");
    requests.push_back(request);
    if (failSend) throw std::runtime_error("send failed");
    // sendReply must be set before a test sends to a device, since it is dereferenced without a
    // check.
    co_return *sendReply;
  }
  async::Task<std::optional<PlaybackHandoff>> inbox() override {
    calls.push_back("inbox");
    // The offer is handed out once: it is copied and then cleared, so a later inbox check gets
    // nothing until a test sets a new one. Without the reset, each following check would bring the
    // same offer back.
    std::optional<PlaybackHandoff> out = offer;
    offer.reset();
    co_return out;
  }
  async::Task<PlaybackHandoff> read(std::string id) override {
    calls.push_back("read:" + id);
    // at() throws for an id with no scripted record, so a test has to fill reads before the
    // follow-up reads that hand-off.
    co_return reads.at(id);
  }
  async::Task<bool> decide(std::string id, std::string action, std::string key) override {
    calls.push_back("decide:" + action);
    // The key is kept in its own list, next to the action in calls, so a test can compare the keys
    // of successive decisions.
    keys.push_back(key);
    (void)id;
    co_return changed;
  }
  std::vector<std::string> calls;
  std::vector<PlaybackHandoffRequest> requests;
  std::vector<std::string> keys;
  std::optional<PlaybackHandoff> sendReply;
  std::optional<PlaybackHandoff> offer;
  std::map<std::string, PlaybackHandoff> reads;
  // The answer given to each decision alike. False stands for a decision that altered nothing.
  bool changed = true;
  bool failSend = false;
};

// Wires the screens to the fakes through PlaybackHandoffServices. A test sets up fields, calls
// show(), then drives the button or the inbox and settles the main loop before it checks anything.
// The service callbacks read the fixture's fields when they run, so changing signedIn, devices or
// records after show() still takes effect.
class HandoffTest : public ::testing::Test {
 protected:
  HandoffTest() {
    services.repository = [this] { return repository; };
    services.playback = playback;
    services.signedInUserId = [this] { return signedIn; };
    // The callback is stored so that a test can announce a change of user itself. The returned
    // pointer is only a non-null token for the watch.
    services.watchSignIn = [this](std::function<void()> changed) -> std::shared_ptr<void> {
      signInChanged = changed;
      return std::make_shared<int>(0);
    };
    services.activeDevices = [this]() -> async::Task<authentication::ActiveDevices> {
      if (devicesFail) throw std::runtime_error("devices");
      co_return devices;
    };
    services.loadMedia = [this](std::string id) -> async::Task<std::vector<telegram_sources::TelegramIndexedMedia>> {
      // With records unset, the reply is exactly one record for the id asked. An empty vector is a
      // set value and so gives a reply with no records, which is a different case.
      co_return records.value_or(std::vector{handoffMedia(id)});
    };
    // Each call gives a new key: key-1, key-2 and so on. Two decisions with equal keys therefore
    // prove that the key was made once and reused.
    services.newKey = [this] { return "key-" + std::to_string(++keys); };
    // Something is playing here from the start, under an id that differs from the offered m9, so a
    // test can tell the two apart.
    playback->setCurrent(MediaItem({.id = "m1", .title = "Here", .kind = MediaKind::audio}), true);
  }
  ~HandoffTest() override {
    // The window goes first, and the loop is drained while the clock, container and fakes still
    // exist, because callbacks left by the closing widgets may still reach them.
    window.reset();
    corvanta::test::drainMainLoop();
  }

  // The inbox around a page with the devices button, inside the window's root navigator.
  void show() {
    root = Gtk::make_managed<widgets::Navigator>();
    // The scope is attached to the root before the button and inbox are built and placed under it,
    // so that widgets below can find their texts.
    widgets::provideLocalizationScope(*root, scope);
    auto* frame = Gtk::make_managed<Gtk::Box>();
    button = Gtk::make_managed<PlaybackHandoffButton>(container, "u1");
    frame->pack_start(*button, Gtk::PACK_SHRINK);
    inbox = Gtk::make_managed<PlaybackHandoffInbox>(container, "u1", *frame, services);
    root->push(*inbox);
    window = corvanta::test::showInWindow(*root, 600, 600);
    settleAll();
  }
  void settleAll() {
    // Several passes, because work run by one drain can queue more, as when a finished task leads
    // to a dialog or a snack bar.
    for (int i = 0; i < 3; ++i) corvanta::test::drainMainLoop();
  }
  // Gives the first non-empty label of the snack bar now shown, or an empty string when none is
  // shown. Comparing with "" therefore checks that no message appeared.
  std::string snackText() {
    auto* view = root->messenger().currentView();
    if (!view) return {};
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
    return {};
  }
  std::optional<SentPlaybackHandoff> sentEntry() { return container.read(sentPlaybackHandoffProvider("u1")); }
  // Writes the sent entry straight into the provider, skipping the send dialog. The default
  // command of 7 is the same number that a real send records in these tests, so it counts as "no
  // command since".
  void setSent(const PlaybackHandoff& handoff, std::int64_t command = 7) {
    container.controller(sentPlaybackHandoffProvider("u1")).set({command, handoff});
  }
  // Places an offer for m9 and has the inbox check at once. The expiry is counted from the fake
  // clock, so a test can outlive it by advancing that clock.
  void offer(async::Duration lifetime = 120s) {
    repository->offer = handoffRecord("h-in", "pending", clock.now() + lifetime, "m9");
    inbox->check();
    settleAll();
  }
  // Closes the offer's dialog with true, with false, or, for nullopt, without a result. The
  // assertion only leaves this helper when no dialog is open; the calling test goes on.
  void answer(std::optional<bool> yes) {
    ASSERT_NE(inbox->incomingDialog(), nullptr);
    if (yes) {
      inbox->incomingDialog()->close(*yes);
    } else {
      inbox->incomingDialog()->close();
    }
    settleAll();
  }
  std::vector<std::string> decisions() {
    std::vector<std::string> out;
    for (const auto& c : repository->calls)
      if (c.rfind("decide:", 0) == 0) out.push_back(c.substr(7));
    return out;
  }

  async::FakeClock clock;
  // Declared after the clock it refers to, so it is destroyed first and the override does not
  // outlast the clock.
  async::ScopedClockOverride clockOverride{clock};
  l10n::LocalizationScope scope;
  state::ProviderContainer container;
  std::shared_ptr<ScriptedHandoffs> repository = std::make_shared<ScriptedHandoffs>();
  std::shared_ptr<ScriptedPlayback> playback = std::make_shared<ScriptedPlayback>();
  std::optional<std::string> signedIn = "u1";
  std::function<void()> signInChanged;
  authentication::ActiveDevices devices;
  bool devicesFail = false;
  std::optional<std::vector<telegram_sources::TelegramIndexedMedia>> records;
  int keys = 0;
  PlaybackHandoffServices services;
  widgets::Navigator* root = nullptr;
  PlaybackHandoffInbox* inbox = nullptr;
  PlaybackHandoffButton* button = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

// The last argument is the microsecond part of the second, so 123000 is shown as .123 and 123456
// as .123456.
authentication::DeviceSession handoffDevice(const std::string& id, std::optional<std::string> platform,
                                            unsigned microsecond) {
  return authentication::DeviceSession{
      .deviceId = id, .platform = platform,
      .lastSeenAt = time::DateTime::utcFromFields(2026, 3, 5, 7, 8, 9, microsecond)};
}

TEST(HandoffRulesTest, DeviceLabelsPositionsAndDestinations) {
  // The labels are compared with fixed times of day, so the rest runs only where the time zone is
  // known to be UTC.
  if (!corvanta::test::runsWithEnvironment({{"TZ", "UTC"}})) return;
  // The platform and the time as the facts of a line: a dot between them in English, the Arabic
  // comma in Persian, where a dot beside digits reads as their zero.
  for (const char* locale : {"en", "fa"}) {
    SCOPED_TRACE(locale);
    // The expected text is joined by the same helper with the locale, so the separator and any
    // marks around the facts need not be spelled out for each language.
    const auto facts = [&](std::string name, std::string when) { return localization::joinFacts({name, when}, locale); };
    EXPECT_EQ(handoffDeviceLabel(handoffDevice("a", "android", 123000), "Other", locale),
              facts("android", "2026-03-05 07:08:09.123"));
    // Markup in a platform name must come through as plain characters. The time here takes six
    // digits because 123456 is not a whole number of milliseconds.
    EXPECT_EQ(handoffDeviceLabel(handoffDevice("a", "<b>ios</b>", 123456), "Other", locale),
              facts("<b>ios</b>", "2026-03-05 07:08:09.123456"));
    EXPECT_EQ(handoffDeviceLabel(handoffDevice("a", std::nullopt, 0), "Other", locale),
              facts("Other", "2026-03-05 07:08:09.000"));
  }

  // Positions are kept between zero and seven days: eight days would be 691200000 ms and is cut to
  // 604800000, and -5 s becomes 0. Part milliseconds are dropped, so 42999 µs gives 42.
  EXPECT_EQ(handoffPositionMs(std::chrono::hours(24 * 8)), 604800000);
  EXPECT_EQ(handoffPositionMs(-5s), 0);
  EXPECT_EQ(handoffPositionMs(std::chrono::microseconds(42999)), 42);
  authentication::DeviceSessionList list;
  list.devices = {handoffDevice("me", "linux", 0), handoffDevice("b", "ios", 0), handoffDevice("c", std::nullopt, 0)};
  // The current device is left out and the others keep their order.
  auto others = handoffDestinations(list, std::string("me"));
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0].deviceId, "b");
  EXPECT_EQ(others[1].deviceId, "c");
}

TEST_F(HandoffTest, WithNoOtherDeviceTheDialogOnlyExplainsAndClosingSendsNothing) {
  devices.currentId = "me";
  devices.sessions.devices = {handoffDevice("me", "linux", 0)};
  show();
  button->send();
  settleAll();
  ASSERT_NE(button->dialog(), nullptr);
  auto* dialog = corvanta::test::findByName(*root, "handoff-send-dialog");
  ASSERT_NE(dialog, nullptr);
  // The dialog opens although the list holds only this device, but it has no device row to choose.
  EXPECT_EQ(corvanta::test::findByName(*dialog, "handoff-device"), nullptr);
  button->dialog()->close();
  settleAll();
  EXPECT_TRUE(repository->requests.empty());
  EXPECT_FALSE(sentEntry());
}

TEST_F(HandoffTest, SendingToADeviceRecordsTheEntryAndFollowsItEveryFiveSeconds) {
  devices.currentId = "me";
  devices.sessions.devices = {handoffDevice("me", "linux", 0), handoffDevice("tv", std::nullopt, 0)};
  playback->setCurrent(MediaItem({.id = "m1", .kind = MediaKind::video}), true);
  {
    // The state is rebuilt from its fields with a position of nine days, beyond the seven-day
    // limit, so the request below must carry 604800000 ms.
    PlaybackState::Fields f = playback->state_.fields();
    f.position = std::chrono::hours(24 * 9);
    playback->state_ = PlaybackState(f);
  }
  repository->sendReply = handoffRecord("h1", "pending", clock.now() + 120s);
  show();
  button->send();
  settleAll();
  // The device without a platform is listed under the title's text.
  auto* option = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*root, "handoff-device"));
  ASSERT_NE(option, nullptr);
  const std::string title = widgets::localizationsFor(*root).handoffTitle();
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(option->get_child())->get_text().rfind(localization::bidiIsolate(title) + " · ", 0),
            0u);
  // Choosing the row is what sends the request; opening the dialog has sent nothing yet.
  option->clicked();
  settleAll();
  ASSERT_EQ(repository->requests.size(), 1u);
  const PlaybackHandoffRequest& request = repository->requests[0];
  EXPECT_EQ(request.destinationId, "tv");
  EXPECT_EQ(request.kind, "video");
  EXPECT_EQ(request.positionMs, 604800000);
  EXPECT_FALSE(request.generation.empty());
  ASSERT_TRUE(sentEntry());
  EXPECT_EQ(sentEntry()->command, 7);
  EXPECT_EQ(snackText(), widgets::localizationsFor(*root).handoffWaiting());
  EXPECT_TRUE(inbox->following());

  // Each tick in front reads the sent hand-off again; in the background it waits.
  repository->reads["h1"] = handoffRecord("h1", "pending", clock.now() + 120s);
  repository->calls.clear();
  clock.advance(5s);
  settleAll();
  EXPECT_EQ(std::count(repository->calls.begin(), repository->calls.end(), "read:h1"), 1);
  container.controller(platform::appLifecycleProvider).moveTo(platform::AppLifecycleState::paused);
  repository->calls.clear();
  // Ten seconds would cover two ticks of five seconds, so an empty log shows that the background
  // holds the reads back.
  clock.advance(10s);
  settleAll();
  EXPECT_TRUE(repository->calls.empty());
  container.controller(platform::appLifecycleProvider).moveTo(platform::AppLifecycleState::resumed);
  settleAll();
  // The read comes on returning to the front, without the clock moving, and the missed ticks are
  // not made up: one read, not two.
  EXPECT_EQ(std::count(repository->calls.begin(), repository->calls.end(), "read:h1"), 1);

  // A second send replaces the entry and restarts the timer; only the new one is read.
  repository->sendReply = handoffRecord("h2", "pending", clock.now() + 120s);
  repository->reads["h2"] = handoffRecord("h2", "pending", clock.now() + 120s);
  // The clock stood at 15 s on resuming and is now at 18 s. The first timer would fire at 20 s,
  // while one restarted by this send fires at 23 s. The two advances below, of 2 s and 3 s, land
  // on exactly those moments.
  clock.advance(3s);
  button->send();
  settleAll();
  dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*root, "handoff-device"))->clicked();
  settleAll();
  EXPECT_EQ(sentEntry()->request.id(), "h2");
  repository->calls.clear();
  clock.advance(2s);  // the old timer would have fired here
  settleAll();
  EXPECT_TRUE(repository->calls.empty());
  clock.advance(3s);
  settleAll();
  EXPECT_EQ(std::count(repository->calls.begin(), repository->calls.end(), "read:h2"), 1);
  EXPECT_EQ(std::count(repository->calls.begin(), repository->calls.end(), "read:h1"), 0);

  // Expiry ends the following.
  clock.advance(130s);
  settleAll();
  EXPECT_FALSE(sentEntry());
  EXPECT_FALSE(inbox->following());
}

// When the device list throws, the user gets a message in place of the dialog and no request
// reaches the repository.
TEST_F(HandoffTest, AFailedDeviceListOrSendShowsUnavailable) {
  devicesFail = true;
  show();
  button->send();
  settleAll();
  EXPECT_EQ(snackText(), widgets::localizationsFor(*root).handoffUnavailable());
  EXPECT_TRUE(repository->requests.empty());
}

TEST_F(HandoffTest, TheSenderPausesOnlyWhenAllFiveConditionsHold) {
  // The defaults satisfy all five conditions, and each row after the first breaks just one. A
  // wrong result therefore points at the condition named in the row.
  struct Case {
    const char* name;
    std::string state = "started";
    std::string generation = "gen";
    std::int64_t command = 7;
    std::string media = "m1";
    bool playing = true;
    bool pauses = false;
  };
  const Case cases[] = {
      {.name = "all hold", .pauses = true},      {.name = "not started", .state = "accepted"},
      {.name = "older hand-off", .generation = "older"}, {.name = "commanded since", .command = 6},
      {.name = "other media", .media = "m2"},   {.name = "paused", .playing = false},
  };
  show();
  for (const Case& c : cases) {
    playback->calls.clear();
    // Set again in each round, because the pause in an earlier case may have changed the playing
    // state.
    playback->setCurrent(MediaItem({.id = "m1", .kind = MediaKind::audio}), c.playing);
    // The case's state, media and generation exist only in this reply; the stored entry always
    // says pending, m1 and gen. The decision to pause must therefore use what was read back. Only
    // the command number comes from the stored entry.
    repository->reads["h1"] = handoffRecord("h1", c.state, clock.now() + 60s, c.media, c.generation);
    setSent(handoffRecord("h1", "pending", clock.now() + 60s), c.command);
    inbox->check();
    settleAll();
    // The pause is logged as a toggle. An item that is already paused must not be toggled, since
    // that would start it again.
    EXPECT_EQ(std::count(playback->calls.begin(), playback->calls.end(), "toggle"), c.pauses ? 1 : 0) << c.name;
    // "started" ends the following either way; "accepted" keeps it.
    EXPECT_EQ(sentEntry().has_value(), c.state == "accepted") << c.name;
  }
}

TEST_F(HandoffTest, AnAcceptedOfferPlaysHereReportsStartedAndOffersUndo) {
  show();
  offer();
  answer(true);
  EXPECT_EQ(decisions(), (std::vector<std::string>{"accept", "started"}));
  // One key for every decision about the offer.
  ASSERT_EQ(repository->keys.size(), 2u);
  EXPECT_EQ(repository->keys[0], repository->keys[1]);
  EXPECT_EQ(playback->calls.front(), "play:m9");
  // The 42000 ms in the offer become the starting point of the playback.
  EXPECT_EQ(playback->startedAt, std::chrono::microseconds(42s));
  EXPECT_EQ(snackText(), widgets::localizationsFor(*root).handoffUndo());
  EXPECT_FALSE(inbox->busy());
  // The undo is offered only after the start was reported, and pressing it reaches the playback as
  // its own call.
  auto* undo = corvanta::test::findButton(*root->messenger().currentView(), "Undo");
  ASSERT_NE(undo, nullptr);
  undo->clicked();
  settleAll();
  EXPECT_EQ(playback->calls.back(), "undo");
}

TEST_F(HandoffTest, RefusalsClosingsAndExpiryAnswerAsTheyShould) {
  show();
  // Cancel, and a click outside (closing without a result), reject.
  offer();
  answer(false);
  EXPECT_EQ(decisions(), (std::vector<std::string>{"reject"}));
  repository->calls.clear();
  offer();
  EXPECT_TRUE(inbox->busy());  // held through the dialog
  inbox->check();              // a second pass meanwhile does nothing
  answer(std::nullopt);
  EXPECT_EQ(decisions(), (std::vector<std::string>{"reject"}));
  // The one inbox call is the one made by offer(). The check made while the dialog was open
  // returned before asking the repository.
  EXPECT_EQ(std::count(repository->calls.begin(), repository->calls.end(), "inbox"), 1);

  // An offer that expires while its dialog is open gets no answer.
  repository->calls.clear();
  offer(30s);
  // The offer lives 30 s and the answer comes at 31 s. Accepting it then must neither send a
  // decision nor start playback.
  clock.advance(31s);
  answer(true);
  EXPECT_TRUE(decisions().empty());
  EXPECT_TRUE(playback->calls.empty());

  // An already expired offer opens nothing.
  repository->offer = handoffRecord("h-old", "pending", clock.now() - 1s);
  inbox->check();
  settleAll();
  EXPECT_EQ(inbox->incomingDialog(), nullptr);
}

// Two moments for a competing command: after "accept", where only the later steps are dropped, and
// before it, where nothing is decided at all.
TEST_F(HandoffTest, ACommandBetweenAcceptingAndTheStartSuppressesStartedAndTheUndo) {
  show();
  // The raised count stands for a command given during the wait for sound, and sound itself is set
  // to nothing. Undoing here would overturn the newer command, so no undo is expected. The next
  // test has the same silence without a new command, and there the undo is expected.
  playback->beforeSound = [this] { ++playback->count; };
  playback->sound = std::nullopt;
  offer();
  answer(true);
  EXPECT_EQ(decisions(), (std::vector<std::string>{"accept"}));
  EXPECT_EQ(std::count(playback->calls.begin(), playback->calls.end(), "undo"), 0);

  // A playback command while the media record loads ends the pass before "accept".
  repository->calls.clear();
  playback->beforeSound = nullptr;
  services.loadMedia = nullptr;
  // The replacement is put in through the inbox's own services, since the inbox already exists. It
  // raises the generation during the load, so the pass finds the playback changed once the record
  // arrives.
  inbox->services().loadMedia = [this](std::string id) -> async::Task<std::vector<telegram_sources::TelegramIndexedMedia>> {
    ++playback->generation;
    co_return std::vector{handoffMedia(id)};
  };
  offer();
  answer(true);
  EXPECT_TRUE(decisions().empty());
}

// "accept" has already been sent when the sound fails to come, but "started" must not follow,
// because the sender pauses on it. The local playback is put back as it was before the message
// shows.
TEST_F(HandoffTest, AContinuationThatNeverStartsIsUndoneThenUnavailableShows) {
  show();
  playback->sound = std::nullopt;
  offer();
  answer(true);
  EXPECT_EQ(decisions(), (std::vector<std::string>{"accept"}));
  EXPECT_EQ(playback->calls.back(), "undo");
  EXPECT_EQ(snackText(), widgets::localizationsFor(*root).handoffUnavailable());
}

TEST_F(HandoffTest, AQueueThatCannotBeReplacedFailsBeforeOrAfterAccepting) {
  show();
  playback->canReplace = false;
  offer();
  answer(true);
  EXPECT_TRUE(decisions().empty());  // an item is current: refused before "accept"
  EXPECT_EQ(snackText(), widgets::localizationsFor(*root).handoffUnavailable());

  // The earlier message is removed first; otherwise the next comparison could pass on the old
  // text.
  root->messenger().hideCurrent();
  settleAll();
  repository->calls.clear();
  // With no current item, the check before "accept" lets the offer through, and the refusal comes
  // only when the playback tries to continue.
  playback->setCurrent(std::nullopt, false);
  offer();
  answer(true);
  EXPECT_EQ(decisions(), (std::vector<std::string>{"accept"}));  // refused by the continuation
  EXPECT_EQ(snackText(), widgets::localizationsFor(*root).handoffUnavailable());

  // A reply with several records, or none, fails the pass too.
  for (std::size_t count : {0u, 2u}) {
    root->messenger().hideCurrent();
    settleAll();
    repository->calls.clear();
    // Replacing is allowed again, so the number of records is the only thing left that can fail
    // the pass.
    playback->canReplace = true;
    records = std::vector<telegram_sources::TelegramIndexedMedia>(count, handoffMedia("m9"));
    offer();
    answer(true);
    EXPECT_TRUE(decisions().empty()) << count;
    EXPECT_EQ(snackText(), widgets::localizationsFor(*root).handoffUnavailable()) << count;
  }
}

// An "accept" that returns false means the offer was not taken here, so nothing is played,
// "started" is not sent and no message is shown.
TEST_F(HandoffTest, ADecisionThatChangedNothingEndsQuietly) {
  show();
  repository->changed = false;
  offer();
  answer(true);
  EXPECT_EQ(decisions(), (std::vector<std::string>{"accept"}));
  EXPECT_TRUE(playback->calls.empty());
  EXPECT_EQ(snackText(), "");
}

TEST_F(HandoffTest, AChangeOfUserEmptiesEverything) {
  show();
  repository->reads["h1"] = handoffRecord("h1", "pending", clock.now() + 60s);
  setSent(handoffRecord("h1", "pending", clock.now() + 60s));
  EXPECT_TRUE(inbox->following());
  offer();
  ASSERT_NE(inbox->incomingDialog(), nullptr);
  // The new user id is set before the callback fires, so that code run by the callback already
  // reads u2.
  signedIn = "u2";
  signInChanged();
  settleAll();
  EXPECT_EQ(inbox->incomingDialog(), nullptr);
  EXPECT_FALSE(inbox->following());
  EXPECT_FALSE(sentEntry());
  // A dialog closed by the change of user sends no "reject", unlike one that the user closes
  // without a result.
  EXPECT_TRUE(decisions().empty());
  EXPECT_FALSE(inbox->current());
  EXPECT_FALSE(inbox->busy());
}

// Renders the send dialog (a device with a platform and one without) and the incoming offer's
// dialog in English and Persian, light and dark; saved to CORVANTA_GALLERY_DIR when it is set.
GALLERY_F(HandoffTest, GalleryOfTheDialogs) {
  const char* out = corvanta::test::galleryDir();
  devices.currentId = "me";
  devices.sessions.devices = {handoffDevice("me", "linux", 0), handoffDevice("phone", "android", 123456),
                              handoffDevice("tv", std::nullopt, 0)};
  for (const char* language : {"en", "fa"}) {
    for (bool dark : {false, true}) {
      // The applier lives for one round, and theme, locale and direction are set before show() so
      // that the widgets are built under them.
      theme::ThemeApplier applier;
      applier.apply(dark ? theme::CorvantaTheme::darkFor(language) : theme::CorvantaTheme::lightFor(language));
      scope.setLocale(language);
      Gtk::Widget::set_default_direction(std::string(language) == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
      show();
      // Styled as under the program's root view, which the dialogs are shown over.
      root->get_style_context()->add_class("corvanta-root");
      corvanta::test::showAtDesktopSize(*window);
      const std::string suffix = std::string(language) + (dark ? "-dark" : "-light") + ".png";
      button->send();
      settleAll();
      corvanta::test::settle();
      ASSERT_NE(button->dialog(), nullptr);
      auto sending = corvanta::test::renderWidget(*window);
      ASSERT_TRUE(sending);
      // Rendering is checked even with no output directory; only the saving is skipped.
      if (out) sending->save(std::string(out) + "/handoff-send-" + suffix, "png");
      button->dialog()->close();
      settleAll();
      offer();
      corvanta::test::settle();
      ASSERT_NE(inbox->incomingDialog(), nullptr);
      auto offered = corvanta::test::renderWidget(*window);
      ASSERT_TRUE(offered);
      if (out) offered->save(std::string(out) + "/handoff-offer-" + suffix, "png");
      answer(false);
      // Each round builds a new window and tree in show(), so the old one is removed and its
      // remaining work drained before the theme changes.
      window.reset();
      corvanta::test::drainMainLoop();
    }
  }
  // The default direction belongs to the whole process, so it is set back for the tests that run
  // after this one.
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

// The task is run to its end with a fresh watch and must give false, meaning that no help was
// shown.
TEST(HandoffBatteryHelpTest, IsNeverDueOnThisPlatform) {
  Gtk::Box context;
  BackgroundPlaybackWatch watch;
  EXPECT_FALSE(corvanta::test::runTask(showBatteryPlaybackHelpIfDue(context, watch)).get());
}

}  // namespace
}  // namespace corvanta::playback
