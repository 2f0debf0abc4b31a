// The shell's start-up sequence, its refresh on return and reconnection, its key handler and its
// tray binding, each against fakes that record what they were asked; the refresh runs the real
// stale-data refresh, lifecycle and network status on the fake clock.

#include "app/shell/shell_startup.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "app/shell/shell_keys.h"
#include "app/shell/shell_refresh.h"
#include "app/shell/shell_tray.h"
#include "core/async/fake_clock.h"
#include "core/async/shared_result.h"
#include "core/network/network_providers.h"
#include "core/state/provider.h"
#include "core/network/transport_diagnostics.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"

namespace corvanta::shell {
namespace {

using library::MediaItem;
using navigation::IncomingLink;
using navigation::LinkDestination;
using playback::PlaybackRepeatMode;
using playback::PlaybackState;

// The title is derived from the id: "a7" gives "Song a7", the text that the notice about a skipped
// item is checked against.
MediaItem startupItem(const std::string& id, library::MediaKind kind = library::MediaKind::audio, bool favorite = false) {
  MediaItem::Fields fields;
  fields.id = id;
  fields.title = "Song " + id;
  fields.kind = kind;
  fields.isFavorite = favorite;
  return MediaItem(fields);
}

async::Task<void> startupLogged(std::vector<std::string>* log, std::string entry) {
  log->push_back(std::move(entry));
  co_return;
}

// Logs before it throws, so the log shows that a step was tried even though it failed. The
// `co_return` after the throw is never reached but must stay: it makes this a coroutine. Without
// it the exception would leave the call itself instead of the returned task.
async::Task<void> startupFailing(std::vector<std::string>* log, std::string entry) {
  log->push_back(std::move(entry));
  throw std::runtime_error("service unreachable");
  co_return;
}

template <typename T>
async::Task<T> startupValue(T value) {
  co_return value;
}

// A playback state the test publishes, the rest of the world as a log of calls.
struct StartupWorld {
  std::vector<std::string> log;
  std::vector<std::string> events;  // "name" or "name:key=value"
  PlaybackState state;
  // The listeners are filled in by the listen functions of `deps()` and set back to null by the
  // unlisteners those return. Tests call them directly to play the part of the library or the
  // player.
  std::function<void()> playbackListener;
  std::function<void(const FolderImportFacts&)> libraryListener;
  std::function<void(const std::optional<IncomingLink>&)> linkListener;
  std::optional<IncomingLink> link;
  std::string linkOwner = "u1";
  // Holds the callbacks for the first frame and for the next frame alike. They run when the test
  // calls `runFrames()`, which lets it look at the state before and after a frame.
  std::vector<std::function<void()>> frames;
  std::optional<std::int64_t> coldStart;
  std::vector<std::string> exits;
  bool updateGateShown = false;
  bool mounted = true;
  std::vector<std::function<void()>> retries;
  std::unique_ptr<l10n::AppLocalizations> texts = l10n::lookupAppLocalizations("en");

  // The state is replaced before the listener is called, because the listener gets no argument and
  // reads the new state through `playbackState`. After the unlistener has run, publishing only
  // stores the state.
  void publish(PlaybackState::Fields fields) {
    state = PlaybackState(fields);
    if (playbackListener) playbackListener();
  }
  void runFrames() {
    // The list is emptied before the first callback runs. One that asks for another frame thus
    // adds to the next round and doesn't disturb the vector being walked.
    for (auto& run : std::exchange(frames, {})) run();
  }

  // Nearly all of these functions capture the world by pointer, so it must outlive the
  // `ShellStartup` built from them; the tests declare it first for that reason.
  ShellStartupDeps deps() {
    ShellStartupDeps d;
    d.userId = "u1";
    d.mounted = [this] { return mounted; };
    d.texts = [this]() -> const l10n::AppLocalizations& { return *texts; };
    d.track = [this](const std::string& name, const telemetry::Properties& properties) {
      std::string entry = name;
      // Writes an event as one line: `app_open` with the number 1234 under `ms` becomes
      // "app_open:ms=1234". Only text and 64-bit integers are written; a value of another type
      // would leave "key=" with nothing after it.
      for (const auto& [key, value] : properties) {
        entry += ":" + key + "=";
        if (const auto* text = std::get_if<std::string>(&value)) entry += *text;
        if (const auto* number = std::get_if<std::int64_t>(&value)) entry += std::to_string(*number);
      }
      events.push_back(entry);
    };
    auto step = [this](std::string name) {
      // The name is copied into the inner function, which is called long after `step` has
      // returned. The unlistener has nothing to undo.
      return [this, name] {
        log.push_back(name);
        return ShellUnlisten([] {});
      };
    };
    d.keepPlaylistDownloadWatcher = step("playlist downloads");
    d.ensureFreshSession = [this] { return startupFailing(&log, "fresh session"); };
    // Reports once before it returns, as a listener that starts with the current value does. The
    // facts are the default ones, so the start-up must cope with a library that isn't there yet,
    // and with being called back while it is still subscribing.
    d.listenLibrary = [this](std::function<void(const FolderImportFacts&)> changed) {
      log.push_back("library");
      libraryListener = changed;
      changed({});
      return ShellUnlisten([this] { libraryListener = nullptr; });
    };
    // The import fails each time on purpose. A start-up that tried again after a failure would
    // show more than one "folder import" in the log.
    d.syncTelegramFolders = [this] { return startupFailing(&log, "folder import"); };
    d.installFailureReporter = [this] { log.push_back("failure reporter"); };
    d.keepArtworkReconnect = step("artwork");
    d.watchPlaybackHistory = [this] { log.push_back("playback history"); };
    d.watchRefreshTriggers = [this] { log.push_back("refresh triggers"); };
    d.keepMeteredStatus = step("metered");
    d.playbackState = [this]() -> const PlaybackState& { return state; };
    d.listenPlayback = [this](std::function<void()> changed) {
      log.push_back("playback");
      playbackListener = changed;
      return ShellUnlisten([this] { playbackListener = nullptr; });
    };
    // A dash stands for "no video playing": "video ->v1" is a start and "video v1>-" a stop or
    // pause.
    d.playingVideoChanged = [this](const std::optional<std::string>& previous, const std::optional<std::string>& next) {
      log.push_back("video " + previous.value_or("-") + ">" + next.value_or("-"));
    };
    d.showLastingNotice = [this](const std::string& text, std::function<void()> retry) {
      log.push_back("notice " + text);
      retries.push_back(std::move(retry));
    };
    d.select = [this](MediaItem item) { return startupLogged(&log, "select " + item.id()); };
    d.refreshTrayAndControls = [this] { log.push_back("tray"); };
    d.watchQueuePaging = [this] { log.push_back("queue paging"); };
    d.afterFirstFrame = [this](std::function<void()> run) {
      log.push_back("first frame queued");
      frames.push_back(std::move(run));
    };
    d.coldStartMs = [this] { return coldStart; };
    d.unseenProcessExits = [this] { return startupValue(exits); };
    d.showUpdateGate = [this] {
      log.push_back("update gate");
      return startupValue(updateGateShown);
    };
    d.showBatteryHelp = [this] {
      log.push_back("battery help");
      return startupValue(false);
    };
    d.showWhatsNew = [this] { return startupLogged(&log, "whats new"); };
    d.loadAccountSettings = [this] { log.push_back("account settings"); };
    d.syncRecentPlays = [this] { return startupFailing(&log, "recent plays"); };
    // Calls back at once with the link that is already waiting, so a link set before
    // `watchPendingLink()` is seen too.
    d.listenIncomingLink = [this](std::function<void(const std::optional<IncomingLink>&)> changed) {
      linkListener = changed;
      changed(link);
      return ShellUnlisten([this] { linkListener = nullptr; });
    };
    d.incomingLink = [this] { return link; };
    d.linkBelongsTo = [this](const std::string& user) { return user == linkOwner; };
    d.clearLink = [this] {
      log.push_back("clear");
      link.reset();
    };
    // Shares the queue with `afterFirstFrame` but writes no log entry, so the link tests can
    // expect an empty log until the frame runs.
    d.afterNextFrame = [this](std::function<void()> run) { frames.push_back(std::move(run)); };
    d.openPlaylist = [this](const std::string& id) { log.push_back("playlist " + id); };
    d.openIncomingMedia = [this](const IncomingLink& l) { log.push_back("media " + l.id.value_or("")); };
    d.openRoadmap = [this](std::optional<std::string> id) { log.push_back("roadmap " + id.value_or("")); };
    d.selectTab = [this](int tab) { log.push_back("tab " + std::to_string(tab)); };
    d.showPlatformInterest = [this](const std::string& platform) { log.push_back("interest " + platform); };
    return d;
  }
};

TEST(ShellStartupTest, TheStepsRunInOrderAndEveryFailingStepLeavesTheRestRunning) {
  StartupWorld world;
  world.coldStart = 1234;
  world.exits = {"crash", "killed"};
  ShellStartup startup(world.deps());
  startup.initializeShell();
  // The exact list below would show each step twice if the second call did anything.
  startup.initializeShell();  // once only
  // "fresh session" throws and the steps after it still follow. The sheets and the events are
  // missing from this list because they wait for the first frame.
  EXPECT_EQ(world.log, (std::vector<std::string>{"playlist downloads", "fresh session", "library", "failure reporter",
                                                 "artwork", "playback history", "refresh triggers", "metered",
                                                 "playback", "queue paging", "first frame queued"}));
  world.log.clear();
  world.runFrames();
  // The frame callback only starts the work; draining the main loop lets its tasks finish. "recent
  // plays" fails in there, which must stay without effect on the others.
  test::drainMainLoop();
  EXPECT_EQ(world.events, (std::vector<std::string>{"app_open:ms=1234", "process_exit:reason=crash",
                                                     "process_exit:reason=killed"}));
  EXPECT_EQ(world.log, (std::vector<std::string>{"update gate", "battery help", "whats new", "account settings",
                                                 "recent plays"}));
}

TEST(ShellStartupTest, AnUnknownColdStartLeavesOutTheMillisecondsAndAnUnmountedShellReportsNothing) {
  StartupWorld world;
  ShellStartup startup(world.deps());
  startup.initializeShell();
  world.runFrames();
  test::drainMainLoop();
  EXPECT_EQ(world.events, std::vector<std::string>{"app_open"});

  StartupWorld gone;
  ShellStartup later(gone.deps());
  later.initializeShell();
  // The shell goes away after its set-up but before the first frame, so the callback has to ask
  // `mounted` when it runs and not when it is queued.
  gone.mounted = false;
  gone.runFrames();
  test::drainMainLoop();
  EXPECT_TRUE(gone.events.empty());
}

TEST(ShellStartupTest, AShownUpdateGateKeepsTheOtherSheetsAway) {
  StartupWorld world;
  world.updateGateShown = true;
  ShellStartup startup(world.deps());
  // Calls the sheets directly, without the rest of the start-up, so the log holds nothing but
  // them. The gate answers true, and neither the battery help nor the news may follow.
  ASSERT_TRUE(test::runTask(startup.showStartupSheets()).ok());
  EXPECT_EQ(world.log, std::vector<std::string>{"update gate"});
}

TEST(ShellStartupTest, TheFolderImportStartsOnceWhenTheLibraryCanTakeIt) {
  struct Case {
    const char* name;
    std::vector<FolderImportFacts> states;
    int imports;
  };
  // Going by the cases, the first flag says that there is a library, the second that it is
  // unavailable at the moment, and the third that a folder has been imported. An import needs the
  // first without the other two.
  const FolderImportFacts none{};
  const FolderImportFacts online{true, false, false};
  const FolderImportFacts offline{true, true, false};
  const FolderImportFacts imported{true, false, true};
  const std::vector<Case> cases = {
      {"no library yet", {none}, 0},
      {"a folder imported already", {imported, imported}, 0},
      {"unavailable, then back", {offline, offline, online, online}, 1},
      {"online at once, changes later", {online, online, online}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartupWorld world;
    ShellStartup startup(world.deps());
    startup.initializeShell();
    // `initializeShell()` has already delivered the default facts, so these come on top of them.
    // In "unavailable, then back" the two offline reports start nothing, the first online report
    // starts the import, and the second finds it started.
    for (const auto& facts : c.states) world.libraryListener(facts);
    test::drainMainLoop();
    EXPECT_EQ(std::count(world.log.begin(), world.log.end(), "folder import"), c.imports);
    // The flag records that the import was started, not that it worked: the fake import fails, yet
    // the flag is true and no second attempt is made.
    EXPECT_EQ(startup.folderImportStarted(), c.imports > 0);
  }
}

TEST(ShellStartupTest, PlaybackChangesReachTheVideoNoticeTheSkippedNoticeTheTrayAndTheEvents) {
  StartupWorld world;
  PlaybackState::Fields fields;
  // Set before the start-up reads it, so that the first published state differs from it in the
  // position alone.
  world.state = PlaybackState(fields);
  ShellStartup startup(world.deps());
  startup.initializeShell();
  world.log.clear();

  // A position change alone changes nothing.
  fields.position = std::chrono::seconds(3);
  world.publish(fields);
  EXPECT_TRUE(world.log.empty());

  // A video starts playing, pauses and resumes: the notice hears each change of the playing video.
  fields.current = startupItem("v1", library::MediaKind::video);
  fields.playing = true;
  world.publish(fields);
  // The item stays current while paused, yet the video counts as gone: what is followed is the
  // video that is playing, not the one that is loaded.
  fields.playing = false;
  world.publish(fields);
  fields.playing = true;
  world.publish(fields);
  EXPECT_EQ(world.log, (std::vector<std::string>{"video ->v1", "video v1>-", "video ->v1"}));
  world.log.clear();

  // A skipped item: one lasting notice whose retry selects it, one event; the same item again, nothing.
  fields.lastSkipped = startupItem("a7");
  world.publish(fields);
  // The skipped item stays in the state after it was reported, so later states carry it too. Only
  // a change of it may raise a notice, hence one retry after two publishes.
  world.publish(fields);
  ASSERT_EQ(world.retries.size(), 1u);
  EXPECT_EQ(world.log, std::vector<std::string>{"notice " + world.texts->playbackSkipped("Song a7")});
  world.retries[0]();
  test::drainMainLoop();
  EXPECT_EQ(world.log.back(), "select a7");
  world.log.clear();

  // Shuffle, repeat or the favourite flag refresh the tray.
  fields.shuffle = true;
  world.publish(fields);
  fields.repeat = PlaybackRepeatMode::one;
  world.publish(fields);
  // Still the id `v1`, now with the favourite flag. The tray is refreshed, but no "video" entry
  // appears, because the playing video is compared by id.
  fields.current = startupItem("v1", library::MediaKind::video, true);
  world.publish(fields);
  EXPECT_EQ(world.log, (std::vector<std::string>{"tray", "tray", "tray"}));

  // A new failure kind is reported once; the same failure again is not.
  fields.failure = playback::PlaybackFailure({.kind = playback::PlaybackFailureKind::offline});
  world.publish(fields);
  world.publish(fields);
  fields.failure = playback::PlaybackFailure({.kind = playback::PlaybackFailureKind::gone});
  world.publish(fields);
  // The events were not cleared in between, so "skipped" comes from the step with `a7`. Of the two
  // publishes with the offline failure, one is reported.
  EXPECT_EQ(world.events, (std::vector<std::string>{"playback_failed:reason=skipped", "playback_failed:reason=offline",
                                                     "playback_failed:reason=gone"}));
}

TEST(ShellStartupTest, PendingLinksFollowTheirDestinationAfterTheNextFrame) {
  // An empty `log` marks the media link. Its expected entry is built from the parsed link further
  // down, and it has no "clear" because the fake only logs the call.
  struct Case {
    const char* uri;
    std::string owner;
    std::vector<std::string> log;
  };
  // A link that belongs to someone else is cleared without being followed, so it can't open later
  // for its owner's neighbour on this shell. The sign-in link is cleared as well and leads nowhere
  // in a shell that is signed in.
  const std::vector<Case> cases = {
      {"corvanta://open/library", "u1", {"clear", "tab 3"}},
      {"corvanta://open/library", "someone else", {"clear"}},
      {"corvanta://open/playlist/5d0c6a1e-2b3f-4c8d-9e0f-1a2b3c4d5e6f", "u1",
       {"clear", "playlist 5d0c6a1e-2b3f-4c8d-9e0f-1a2b3c4d5e6f"}},
      {"https://t.me/music/42", "u1", {}},  // opened as media, which consumes the link
      {"corvanta://open/sign-in", "u1", {"clear"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    StartupWorld world;
    world.link = IncomingLink::parse(c.uri);
    ASSERT_TRUE(world.link.has_value());
    world.linkOwner = c.owner;
    ShellStartup startup(world.deps());
    startup.watchPendingLink();
    // Nothing may happen before the frame, not even the clearing.
    EXPECT_TRUE(world.log.empty());
    world.runFrames();
    const std::vector<std::string> expected =
        c.log.empty() ? std::vector<std::string>{"media " + world.link->id.value_or("")} : c.log;
    EXPECT_EQ(world.log, expected);
  }
}

TEST(ShellStartupTest, ALinkReplacedOrClearedBeforeTheFrameIsLeftAlone) {
  StartupWorld world;
  world.link = IncomingLink::parse("corvanta://open/library");
  ShellStartup startup(world.deps());
  startup.watchPendingLink();
  // The link goes away between the callback being queued and its running. The callback must read
  // the link again: had it kept the one it was queued for, "clear" and "tab 3" would be in the
  // log.
  world.link.reset();
  world.runFrames();
  EXPECT_TRUE(world.log.empty());
}

TEST(ShellStartupTest, TheCrashEnvironmentIsDescribedWhileMountedAndItsFailureIgnored) {
  StartupWorld world;
  std::vector<CrashEnvironment> described;
  // The world leaves these two functions unset, so they are added to a copy of its dependencies
  // before the start-up takes it.
  ShellStartupDeps deps = world.deps();
  // This is a plain function, not a coroutine, so for "xx" the exception comes out of the call
  // itself and no task is ever returned. The start-up has to catch that as well as a task that
  // fails.
  deps.crashEnvironment = [](std::string locale) {
    if (locale == "xx") throw std::runtime_error("no diagnostics");
    return startupValue(CrashEnvironment{{"locale", locale}});
  };
  deps.describeCrashEnvironment = [&described](CrashEnvironment values) { described.push_back(std::move(values)); };
  ShellStartup startup(std::move(deps));
  startup.describeCrashEnvironment("fa");
  startup.describeCrashEnvironment("xx");
  test::drainMainLoop();
  ASSERT_EQ(described.size(), 1u);
  EXPECT_EQ(std::get<std::string>(described[0].at("locale")), "fa");
}

// ---- refresh ----

class ShellRefreshTest : public ::testing::Test {
 protected:
  ShellRefreshTest() {
    // The diagnostics are one instance for the whole process. They are silenced here and get their
    // own sink back in the destructor, after the container is gone, so messages from the teardown
    // are swallowed too.
    network::TransportDiagnostics::instance().setSinkForTesting([](const std::string&) {});
    // Only two targets are filled in: "common" runs for whichever scope is refreshed, "home" for
    // the home scope alone. The log thus tells which scope was asked for.
    refresh::StaleRefreshTargets targets;
    targets.everyScope.push_back([this](state::ProviderContainer&) { calls.push_back("common"); });
    targets.home = [this](state::ProviderContainer&, const std::string&) { calls.push_back("home"); };
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        refresh::staleRefreshTargetsProvider.overrideWithValue(targets),
        network::connectivitySourceProvider.overrideWithValue(
            std::static_pointer_cast<network::ConnectivitySource>(connectivity)),
        network::networkStatusControllerProvider.overrideWith([this](state::Ref&) {
          // The controller's own check succeeds at once, so the status follows what the test
          // reports as connectivity.
          return std::make_unique<network::NetworkStatusController>(
              connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
        }),
    });
    state::ProviderContainer* registry = container.get();
    deps.setForeground = [this](bool on) { calls.push_back(on ? "foreground" : "background"); };
    deps.listenLifecycle = [registry](std::function<void(platform::AppLifecycleState)> changed) {
      // The subscription is shared with the returned function, which keeps it alive until it is
      // called and cancels it then.
      auto sub = std::make_shared<state::Subscription>(
          registry->listen(platform::appLifecycleProvider, [changed](platform::AppLifecycleState s) { changed(s); }));
      return ShellUnlisten([sub] { sub->cancel(); });
    };
    deps.listenNetwork = [registry](std::function<void(network::NetworkStatus)> changed) {
      auto sub = std::make_shared<state::Subscription>(registry->listen(
          network::networkStatusControllerProvider, [changed](network::NetworkStatus s) { changed(s); }));
      return ShellUnlisten([sub] { sub->cancel(); });
    };
    deps.networkStatus = [registry] { return registry->read(network::networkStatusControllerProvider); };
    deps.saveNow = [this] { calls.push_back("save"); };
    deps.playlistsWithAutoDownloads = [] { return std::vector<std::string>{"p1", "p2"}; };
    deps.invalidatePlaylistItems = [this](const std::string& id) { calls.push_back("items " + id); };
    // This is the real refresh, run on the fixture's container; it remembers when it last ran and
    // so provides the 30-second limit tested below.
    deps.staleRefresh = [registry](refresh::RefreshScope scope, refresh::RefreshCause cause) {
      return registry->controller(refresh::staleRefreshProvider).run(scope, cause, "u1");
    };
    deps.refreshRemoteConfig = [this] { calls.push_back("config"); };
    // Reads the member at each call, so a test may choose the tab after the dependencies were
    // made.
    deps.tab = [this] { return tab; };
  }
  ~ShellRefreshTest() override {
    container.reset();
    network::TransportDiagnostics::instance().setSinkForTesting(nullptr);
  }
  void moveTo(platform::AppLifecycleState state) { container->controller(platform::appLifecycleProvider).moveTo(state); }
  // Returns the calls so far and empties the list, so each check sees only what happened since the
  // one before.
  std::vector<std::string> take() { return std::exchange(calls, {}); }

  // The clock and its override come before the container, so the container is built and used on
  // the fake time and ends before the override does.
  async::FakeClock clock;
  async::ScopedClockOverride useClock{clock};
  std::shared_ptr<network::ManualConnectivitySource> connectivity =
      std::make_shared<network::ManualConnectivitySource>(std::vector{network::LinkTransport::wifi});
  std::unique_ptr<state::ProviderContainer> container;
  std::vector<std::string> calls;
  ShellRefreshDeps deps;
  int tab = 0;
};

TEST_F(ShellRefreshTest, LeavingSavesAndTwoReturnsWithin30SecondsRefreshOnce) {
  ShellRefresh refresh(deps);
  refresh.watchRefreshTriggers();
  EXPECT_EQ(take(), std::vector<std::string>{"foreground"});

  // Leaving passes through the hidden state on its way to paused. Both steps report the
  // background, but the save comes once, after the second.
  moveTo(platform::AppLifecycleState::paused);
  EXPECT_EQ(take(), (std::vector<std::string>{"background", "background", "save"}));  // hidden, then paused
  moveTo(platform::AppLifecycleState::resumed);
  // The way back passes through hidden too, which gives the first "background". Tab 0 is the home
  // scope, so "common" is followed by "home".
  EXPECT_EQ(take(), (std::vector<std::string>{"background", "foreground", "items p1", "items p2", "common", "home",
                                              "config"}));
  // Ten seconds after the first return, so still inside the limit. The shell only gets as far as
  // hidden this time, and the expected list below has no "save".
  clock.advance(std::chrono::seconds(10));
  moveTo(platform::AppLifecycleState::hidden);
  moveTo(platform::AppLifecycleState::resumed);
  // Within 30 s: the playlists and the configuration are asked again, the stale data is not.
  EXPECT_EQ(take(), (std::vector<std::string>{"background", "foreground", "items p1", "items p2", "config"}));
}

// The end of the process saves with the save the exit waits for; a hide to the tray saves as usual.
TEST_F(ShellRefreshTest, TheEndOfTheProcessSavesForTheExit) {
  // Set before the `ShellRefresh` is made from the dependencies. The other tests leave it unset.
  deps.saveBeforeExit = [this] { calls.push_back("save for the exit"); };
  ShellRefresh refresh(deps);
  refresh.watchRefreshTriggers();
  // Even with the exit's save in place, pausing uses the ordinary one; only the detached state
  // takes the other, and then in its place, not in addition.
  moveTo(platform::AppLifecycleState::paused);
  EXPECT_EQ(take(), (std::vector<std::string>{"foreground", "background", "background", "save"}));
  moveTo(platform::AppLifecycleState::detached);
  EXPECT_EQ(take(), (std::vector<std::string>{"background", "save for the exit"}));
}

TEST_F(ShellRefreshTest, BackOnlineOnTheSearchTabRefreshesTheCommonDataOnly) {
  tab = 2;
  {
    ShellRefresh refresh(deps);
    refresh.watchRefreshTriggers();
    take();
    // An empty list of transports means no connection. The status changes through the main loop,
    // so the test waits for it before it looks at the calls.
    connectivity->report({});
    test::runUntil([this] {
      return container->read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
    });
    EXPECT_TRUE(take().empty());
    connectivity->report({network::LinkTransport::wifi});
    test::runUntil([this] {
      return container->read(network::networkStatusControllerProvider) == network::NetworkStatus::online;
    });
    // The search scope has no target here, so "common" stands alone. "config" is missing too: the
    // configuration is asked for on a return to the foreground, not on a reconnection.
    EXPECT_EQ(take(), (std::vector<std::string>{"items p1", "items p2", "common"}));
  }
  // The shell's end leaves the foreground work.
  EXPECT_EQ(take(), std::vector<std::string>{"background"});
}

TEST(ShellRefreshScope, EachTabHasItsScope) {
  EXPECT_EQ(ShellRefresh::tabScope(0), refresh::RefreshScope::home);
  EXPECT_EQ(ShellRefresh::tabScope(1), refresh::RefreshScope::chats);
  EXPECT_EQ(ShellRefresh::tabScope(2), refresh::RefreshScope::search);
  EXPECT_EQ(ShellRefresh::tabScope(3), refresh::RefreshScope::library);
}

// ---- keys ----

TEST(ShellKeyboardTest, KeysActByFocusModifiersAndRepeat) {
  std::vector<std::string> acted;
  // Both are captured by reference, so changing them between cases changes what the keyboard is
  // told about the focus.
  bool editing = false;
  bool shellFocused = true;
  ShellKeyActions actions;
  actions.toggle = [&] { acted.push_back("toggle"); };
  actions.next = [&] { acted.push_back("next"); };
  actions.previous = [&] { acted.push_back("previous"); };
  actions.toggleShuffle = [&] { acted.push_back("shuffle"); };
  actions.cycleRepeat = [&] { acted.push_back("repeat"); };
  actions.focusSearch = [&] { acted.push_back("search"); };
  actions.editing = [&] { return editing; };
  actions.shellFocused = [&] { return shellFocused; };
  ShellKeyboard keys(actions);

  struct Case {
    const char* name;
    unsigned keyval;
    unsigned modifiers;
    bool editing;
    bool shellFocused;
    // With no action, `pressed` must return false, which leaves the key to the widget that has the
    // focus.
    std::optional<std::string> action;  // none: not handled
  };
  const unsigned ctrl = GDK_CONTROL_MASK;
  const unsigned alt = GDK_MOD1_MASK;
  const unsigned shift = GDK_SHIFT_MASK;
  // The rules behind the table: media keys act while editing and with Ctrl held; letters, the
  // slash and Ctrl with an arrow act unless the user is editing; Space alone needs the focus on
  // the shell, because a focused button uses it to press itself; Alt, and Ctrl with a letter, are
  // left alone.
  const std::vector<Case> cases = {
      {"media play while editing", GDK_KEY_AudioPlay, 0, true, false, "toggle"},
      {"media next", GDK_KEY_AudioNext, 0, false, true, "next"},
      {"media previous with Ctrl", GDK_KEY_AudioPrev, ctrl, false, true, "previous"},
      {"s while editing types", GDK_KEY_s, 0, true, false, std::nullopt},
      {"s", GDK_KEY_s, 0, false, false, "shuffle"},
      {"Shift+R", GDK_KEY_R, shift, false, false, "repeat"},
      {"/", GDK_KEY_slash, 0, false, false, "search"},
      {"Space on the shell", GDK_KEY_space, 0, false, true, "toggle"},
      {"Space on a button", GDK_KEY_space, 0, false, false, std::nullopt},
      {"Ctrl+Space on a button", GDK_KEY_space, ctrl, false, false, "toggle"},
      {"Ctrl+Right", GDK_KEY_Right, ctrl, false, false, "next"},
      {"Ctrl+Left", GDK_KEY_Left, ctrl, false, false, "previous"},
      {"Ctrl+Left while editing", GDK_KEY_Left, ctrl, true, false, std::nullopt},
      {"Ctrl+S", GDK_KEY_s, ctrl, false, true, std::nullopt},
      {"Alt+R", GDK_KEY_r, alt, false, true, std::nullopt},
      {"Ctrl+Alt+Right", GDK_KEY_Right, ctrl | alt, false, true, std::nullopt},
      {"x", GDK_KEY_x, 0, false, true, std::nullopt},
  };
  // Repeats are told apart by the key's hardware code, so each case gets its own, from 11 to 27,
  // and releases it. The held key below uses 27 again and would count as still down without that
  // release.
  unsigned code = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editing = c.editing;
    shellFocused = c.shellFocused;
    acted.clear();
    EXPECT_EQ(keys.pressed(c.keyval, c.modifiers, ++code), c.action.has_value());
    EXPECT_EQ(acted, c.action ? std::vector<std::string>{*c.action} : std::vector<std::string>{});
    keys.released(code);
  }

  // A held key repeats without acting until it is released; the window losing the keyboard
  // releases every key.
  acted.clear();
  editing = false;
  // Of the five presses that follow, three act: the first, the one after `released`, and the one
  // after `releaseAll`. The two in between come from a key that is still down and are reported as
  // not handled.
  EXPECT_TRUE(keys.pressed(GDK_KEY_r, 0, 27));
  EXPECT_FALSE(keys.pressed(GDK_KEY_r, 0, 27));
  EXPECT_FALSE(keys.pressed(GDK_KEY_r, 0, 27));
  keys.released(27);
  EXPECT_TRUE(keys.pressed(GDK_KEY_r, 0, 27));
  keys.releaseAll();
  EXPECT_TRUE(keys.pressed(GDK_KEY_r, 0, 27));
  EXPECT_EQ(acted, (std::vector<std::string>{"repeat", "repeat", "repeat"}));
}

// ---- tray ----

// A playback state whose shuffle and repeat follow the commands, and a bridge that keeps the binding.
struct TrayWorld {
  // The commands below change this state as the real player would. `setRepeat` depends on it,
  // since it cycles until the state shows the wanted mode.
  PlaybackState state;
  std::vector<std::string> log;
  std::shared_ptr<const playback::TrayBinding> bound;
  bool favoriteFails = false;

  ShellTrayDeps deps() {
    ShellTrayDeps d;
    d.state = [this]() -> const PlaybackState& { return state; };
    d.toggleFavorite = [this](MediaItem item) {
      // Both branches log the same entry; what differs is whether the task then fails.
      return favoriteFails ? startupFailing(&log, "favorite " + item.id()) : startupLogged(&log, "favorite " + item.id());
    };
    d.toggleShuffle = [this] {
      // The state changes as soon as the function is called, so whoever awaits the returned task
      // finds the new value.
      auto fields = state.fields();
      fields.shuffle = !fields.shuffle;
      state = PlaybackState(fields);
      return startupLogged(&log, "shuffle");
    };
    d.cycleRepeat = [this] {
      auto fields = state.fields();
      // The order is off, all, one and back to off, so reaching "one" from off takes two steps and
      // reaching "all" takes one.
      fields.repeat = fields.repeat == PlaybackRepeatMode::off   ? PlaybackRepeatMode::all
                      : fields.repeat == PlaybackRepeatMode::all ? PlaybackRepeatMode::one
                                                                 : PlaybackRepeatMode::off;
      state = PlaybackState(fields);
      return startupLogged(&log, "cycle");
    };
    d.bind = [this](std::shared_ptr<const playback::TrayBinding> binding) { bound = std::move(binding); };
    d.unbind = [this](const std::shared_ptr<const playback::TrayBinding>& binding) {
      // Lets go only of the binding it is given. A newer one set in the meantime would stay.
      if (bound == binding) bound.reset();
      log.push_back("unbind");
    };
    d.refreshTray = [this] { log.push_back("refresh"); };
    d.readKeepInTray = [this] { log.push_back("keep in tray"); };
    d.setSystemControls = [this](const playback::SystemControlsBinding&) { log.push_back("controls"); };
    return d;
  }
};

TEST(ShellTrayTest, TheBindingCarriesTheLanguagesLabelsAndIsReplacedOnEveryChange) {
  TrayWorld world;
  ShellTray tray(world.deps());
  auto english = l10n::lookupAppLocalizations("en");
  auto persian = l10n::lookupAppLocalizations("fa");
  tray.syncTray(*english);
  // Keeping the first binding alive also makes the comparison below meaningful: its address can't
  // be used again for the second.
  auto first = world.bound;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->labels.at("show"), english->trayShowApp());
  tray.syncTray(*persian);
  ASSERT_NE(world.bound, first);
  EXPECT_EQ(world.bound->labels, trayLabels(*persian));
  EXPECT_EQ(world.bound->labels.at("addFavorite"), persian->addToFavorites());
  EXPECT_EQ(world.bound->labels.size(), 8u);
  // Each sync reads the tray setting and sets the system controls anew, in that order.
  EXPECT_EQ(world.log, (std::vector<std::string>{"keep in tray", "controls", "keep in tray", "controls"}));
}

TEST(ShellTrayTest, FavoriteShuffleAndRepeatActOnTheCurrentState) {
  TrayWorld world;
  ShellTray tray(world.deps());
  tray.syncTray(*l10n::lookupAppLocalizations("en"));
  // One binding serves the whole test while the state is replaced under it, so its functions must
  // read the state at each call and not keep what was there when they were bound.
  auto binding = world.bound;
  world.log.clear();

  // Nothing playing: the favourite changes nothing.
  ASSERT_TRUE(test::runTask(binding->toggleFavorite()).ok());
  EXPECT_FALSE(binding->isFavorite());
  EXPECT_TRUE(world.log.empty());

  PlaybackState::Fields fields;
  fields.current = startupItem("a1", library::MediaKind::audio, true);
  world.state = PlaybackState(fields);
  EXPECT_TRUE(binding->isFavorite());
  ASSERT_TRUE(test::runTask(binding->toggleFavorite()).ok());
  EXPECT_EQ(world.log, (std::vector<std::string>{"favorite a1", "refresh"}));
  world.log.clear();
  world.favoriteFails = true;
  // The favourite fails, yet the task ends well: the tray has nowhere to show the error. The
  // missing "refresh" is the only trace.
  ASSERT_TRUE(test::runTask(binding->toggleFavorite()).ok());
  EXPECT_EQ(world.log, std::vector<std::string>{"favorite a1"});  // quietly, without a refresh
  world.log.clear();

  // Loop "Track" from off cycles twice (off, all, one); "Playlist" from off cycles once.
  ASSERT_TRUE(test::runTask(binding->setRepeat(PlaybackRepeatMode::one)).ok());
  EXPECT_EQ(world.log, (std::vector<std::string>{"cycle", "cycle"}));
  EXPECT_EQ(binding->repeat(), PlaybackRepeatMode::one);
  world.log.clear();
  world.state = PlaybackState(fields);  // off again
  ASSERT_TRUE(test::runTask(binding->setRepeat(PlaybackRepeatMode::all)).ok());
  EXPECT_EQ(world.log, std::vector<std::string>{"cycle"});
  world.log.clear();

  // Shuffle is already off, so asking for off must not send the command, which is a toggle and
  // would turn it on.
  ASSERT_TRUE(test::runTask(binding->setShuffle(false)).ok());
  EXPECT_TRUE(world.log.empty());
  ASSERT_TRUE(test::runTask(binding->setShuffle(true)).ok());
  EXPECT_EQ(world.log, std::vector<std::string>{"shuffle"});
  EXPECT_TRUE(binding->shuffle());
}

TEST(ShellTrayTest, TheShellsEndUnbindsItsOwnBindingWhichThenDoesNothing) {
  TrayWorld world;
  PlaybackState::Fields fields;
  fields.current = startupItem("a1");
  world.state = PlaybackState(fields);
  // Stands for a tray that still holds the binding after the shell is gone. The inner block ends
  // the `ShellTray`, whose destructor does the unbinding.
  std::shared_ptr<const playback::TrayBinding> held;
  {
    ShellTray tray(world.deps());
    tray.syncTray(*l10n::lookupAppLocalizations("en"));
    held = world.bound;
  }
  EXPECT_EQ(world.bound, nullptr);
  world.log.clear();
  // The item is still playing in the world's state, so the empty log comes from the ended shell
  // and not from there being nothing to act on.
  ASSERT_TRUE(test::runTask(held->toggleFavorite()).ok());
  ASSERT_TRUE(test::runTask(held->setRepeat(PlaybackRepeatMode::one)).ok());
  EXPECT_TRUE(world.log.empty());
  EXPECT_FALSE(held->isFavorite());
}

}  // namespace
}  // namespace corvanta::shell
