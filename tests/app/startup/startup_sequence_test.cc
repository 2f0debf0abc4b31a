/*
 * Runs the application's startup against fakes that write each request into one shared journal, so
 * a test can compare the whole order of a start with a list of strings. The fixture owns the
 * fakes, hands their raw pointers to a StartupEnvironment and runs the startup task to its end;
 * the tests then read the journal, what the fakes kept, and the records of AppStart and
 * EarlyCrashCapture. Those records and the current AppDirectories are static state, so the fixture
 * resets them around a test. The link, language and library loader tests at the end call their
 * functions directly, without the fixture.
 */
#include "app/startup/startup_sequence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/startup/app_start.h"
#include "app/startup/media_startup.h"
#include "app/startup/player_library_loader.h"
#include "engine/plugin_registry.h"
#include "plugins/player_library/player_library.h"
#include "app/startup/root_view_starter.h"
#include "core/diagnostics/early_crash_capture.h"
#include "core/state/provider.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "features/playback/data/system_media_session.h"
#include "l10n/app_localizations.h"
#include "tests/core/async/run_task.h"
#include "tests/core/storage/held_temporary.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::app {
namespace {

using Strings = std::vector<std::string>;
using appearance::AppearanceState;
using appearance::Locale;

// The fakes of one test point to the same journal, so the order of its entries is the order of
// calls across them.
struct Journal {
  Strings events;
};

// The entry is written before the throw, so a failed load still shows its place in the order.
class FakeLoader : public PlayerLibraryLoader {
 public:
  FakeLoader(Journal* journal, bool fail) : journal_(journal), fail_(fail) {}
  void load() override {
    journal_->events.push_back("load player library");
    if (fail_) throw PlayerLibraryError("libmpv.so.2: cannot open shared object file");
  }

 private:
  Journal* journal_;
  bool fail_;
};

// A free coroutine taking its arguments by value: they live in its own frame, so the body needs
// neither the FakeSession nor the caller's string once start has returned.
async::Task<void> startSession(Journal* journal, std::string channel, bool fail) {
  journal->events.push_back("start media session: " + channel);
  if (fail) throw std::runtime_error("no session bus");
  co_return;
}

class FakeSession : public MediaSessionStarter {
 public:
  FakeSession(Journal* journal, bool fail) : journal_(journal), fail_(fail) {}
  void applyControlLabels(const l10n::AppLocalizations& catalogue) override {
    journal_->events.push_back("labels in " + catalogue.localeName());
  }
  async::Task<void> start(std::string channel, state::ProviderContainer& container) override {
    registry = &container;
    return startSession(journal_, std::move(channel), fail_);
  }

  // Only an address to compare with the root view's; the session does not own the container. It
  // stays null when start is never called.
  state::ProviderContainer* registry = nullptr;

 private:
  Journal* journal_;
  bool fail_;
};

async::Task<void> bindBridge(Journal* journal) {
  journal->events.push_back("bind media bridge");
  co_return;
}

class FakeBridge : public MediaBridgeBinder {
 public:
  explicit FakeBridge(Journal* journal) : journal_(journal) {}
  async::Task<void> bind() override { return bindBridge(journal_); }

 private:
  Journal* journal_;
};

class FakeRootView : public RootViewStarter {
 public:
  explicit FakeRootView(Journal* journal) : journal_(journal) {}
  async::Task<void> showSplash(const AppearanceState&, std::shared_ptr<const l10n::AppLocalizations> catalogue) override {
    journal_->events.push_back("splash in " + catalogue->localeName());
    co_return;
  }
  // Takes over the registry as the real application would, but shows nothing: it keeps its
  // arguments for the test to read.
  void startApp(std::unique_ptr<state::ProviderContainer> registry, const AppearanceState& appearance,
                std::optional<std::string> link, std::shared_ptr<const l10n::AppLocalizations> catalogue) override {
    journal_->events.push_back("start app in " + catalogue->localeName());
    // What the application gives the media session waits until its start has ended.
    Journal* journal = journal_;
    // The callback also runs when the session fails or is never started: with a missing library
    // its entry still comes, just before the missing library page. It captures the journal
    // pointer, so it does not depend on this object.
    playback::whenAudioServiceStarted([journal] { journal->events.push_back("media session settled"); });
    // The parameter hides the member of the same name. Both reads of it come before the move into
    // `kept`, which leaves it null.
    hadRegistry = registry != nullptr;
    this->registry = registry.get();
    kept = std::move(registry);
    this->appearance = appearance;
    this->link = link;
  }
  async::Task<void> firstPagePainted() override {
    journal_->events.push_back("first page painted");
    co_return;
  }
  void startMissingPlaybackLibrary(const AppearanceState& appearance, std::string errorText,
                                   std::shared_ptr<const l10n::AppLocalizations> catalogue) override {
    journal_->events.push_back("missing library page in " + catalogue->localeName());
    this->appearance = appearance;
    this->errorText = errorText;
  }

  bool hadRegistry = false;
  state::ProviderContainer* registry = nullptr;
  // Owns what `registry` points to. Without it the container would be destroyed when startApp
  // returns, although the media session is given that same container later in the start.
  std::unique_ptr<state::ProviderContainer> kept;
  AppearanceState appearance;
  std::optional<std::string> link;
  std::string errorText;

 private:
  Journal* journal_;
};

async::Task<AppearanceState> storedAppearance(Journal* journal, AppearanceState state) {
  journal->events.push_back("read appearance");
  co_return state;
}

// The defaults describe a start where nothing fails, no language is stored and no argument is
// given, so run({}) is the plain case. Designated initializers must name the fields in this order.
struct Options {
  bool libraryFails = false;
  bool sessionFails = false;
  AppearanceState appearance = {};
  Strings arguments = {};
};

class StartupSequenceTest : public ::testing::Test {
 protected:
  // With the directories rooted in profile_, files a test writes there before run are the ones the
  // start finds.
  void SetUp() override {
    AppStart::resetForTesting();
    diagnostics::EarlyCrashCapture::resetForTesting();
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(profile_.path()));
  }
  // Runs before the members are destroyed, so the current directories stop pointing into profile_
  // while it still exists.
  void TearDown() override {
    diagnostics::EarlyCrashCapture::resetForTesting();
    storage::AppDirectories::resetCurrent();
  }

  // The fakes are members because the environment holds only raw pointers to them and the tests
  // read them after the start. The assertion at the end returns from this helper alone; a test
  // goes on to its own expectations after it fails.
  void run(const Options& options) {
    loader_ = std::make_unique<FakeLoader>(&journal_, options.libraryFails);
    session_ = std::make_unique<FakeSession>(&journal_, options.sessionFails);
    bridge_ = std::make_unique<FakeBridge>(&journal_);
    root_ = std::make_unique<FakeRootView>(&journal_);
    StartupEnvironment env;
    env.arguments = options.arguments;
    Journal* journal = &journal_;
    env.initializeBinding = [journal] { journal->events.push_back("binding"); };
    env.playerLibrary = loader_.get();
    AppearanceState appearance = options.appearance;
    env.readAppearance = [journal, appearance] { return storedAppearance(journal, appearance); };
    // German comes first but is not matched, so a start without a stored language ends in fa. The
    // expected "splash in fa" and "start app in fa" entries rest on this list.
    env.systemLocales = [] { return std::vector<Locale>{{"de", "DE"}, {"fa", "IR"}}; };
    env.mediaSession = session_.get();
    env.mediaBridge = bridge_.get();
    env.rootView = root_.get();
    // The task must end well even when the library or the session fails: startup handles both
    // failures itself and shows a page.
    ASSERT_TRUE(corvanta::test::runTask(runStartup(std::move(env))).ok());
  }
  // Tells which stages were recorded, not when: the expected lists are alphabetical, with
  // "appearance" ahead of "binding" although the binding runs first.
  Strings stageKeys() const {
    Strings keys;
    for (const auto& [key, micros] : AppStart::stagesMicros()) keys.push_back(key);
    return keys;
  }

  // Members are destroyed in reverse order, so the fakes go before the journal they point to, and
  // the directory goes last.
  corvanta::test::TempDir profile_;
  Journal journal_;
  std::unique_ptr<FakeLoader> loader_;
  std::unique_ptr<FakeSession> session_;
  std::unique_ptr<FakeBridge> bridge_;
  std::unique_ptr<FakeRootView> root_;
};

// The stored ru must win over both system languages, and the second argument is there to be
// ignored.
TEST_F(StartupSequenceTest, RunsEveryStageInOrderAndStartsTheApp) {
  run({.appearance = AppearanceState{.locale = Locale{"ru", ""}, .themeMode = appearance::ThemeMode::dark},
       .arguments = {"corvanta://open/library", "corvanta://open/ignored"}});
  // The application starts first; the player library loads once its first page painted, and the
  // media session follows it.
  EXPECT_EQ(journal_.events, (Strings{"binding", "read appearance", "splash in ru", "start app in ru", "first page painted",
                                      "load player library",
                                      "labels in ru", "start media session: Music playback", "bind media bridge",
                                      "media session settled"}));
  EXPECT_EQ(stageKeys(), (Strings{"appearance", "binding", "localizations", "media_session", "mpris", "player_library"}));
  EXPECT_TRUE(root_->hadRegistry);
  // The media session took its neighbours from the registry the application then runs in.
  EXPECT_EQ(session_->registry, root_->registry);
  EXPECT_EQ(root_->link, "corvanta://open/library");
  EXPECT_EQ(root_->appearance.themeMode, appearance::ThemeMode::dark);
  EXPECT_TRUE(AppStart::coldStartMs().has_value());
}

// A run cut off in the middle of its writes left temporary copies of its files (the preferences'
// holds every user's keys), an earlier build its session file's, and GLib the window size's: the
// next start removes them, and only them. One that a writer holds is another process's write under
// way (an instance still ending, a second session on the same home) and stays.
TEST_F(StartupSequenceTest, TheStartRemovesTheTemporaryCopiesACutOffRunLeft) {
  const std::vector<std::string> leftovers = {
      "data/preferences.json.tmp-Ab12Cd", "data/session/session.json.tmp-x9Y8z7", "data/session/session.json.pending",
      "data/playlists/u1/list.json.tmp-Qw12Er", "config/window.ini.Ab12Cd"};
  // Names close to those of the leftovers: the finished file itself, a suffix of one character
  // instead of six, and a six-character suffix with more text after it.
  const std::vector<std::string> kept = {"data/preferences.json", "data/notes.tmp-1",
                                         "data/playlists/u1/playlists.json.tmp-Ab12Cd.json"};
  const std::vector<std::string> underWay = {"data/preferences.json.tmp-Fr35h1",
                                             "data/offline-queue/u1/queue.json.tmp-Fr35h1"};
  // One second beyond the age limit, so the files dated with it already count as old when the
  // start looks at them.
  const auto longAgo = std::filesystem::file_time_type::clock::now() - storage::kLeftoverAge - std::chrono::seconds(1);
  for (const auto& file : leftovers) {
    profile_.write(file, "{\"playback.queue.u1\":\"...\"}");
    // Set after the write, which would otherwise bring the time back to now.
    std::filesystem::last_write_time(profile_.file(file), longAgo);
  }
  for (const auto& file : kept) profile_.write(file, "{}");
  std::vector<std::unique_ptr<corvanta::test::HeldTemporary>> held;
  for (const auto& file : underWay) {
    profile_.write(file, "{}");
    std::filesystem::last_write_time(profile_.file(file), longAgo);
    // These files have the same kind of name and the same age as the leftovers; the hold alone
    // sets them apart. It lasts until `held` is destroyed at the end of the test, past the last
    // check.
    held.push_back(std::make_unique<corvanta::test::HeldTemporary>(profile_.file(file)));
  }
  run({});
  // The removal may still be under way when run returns, so each leftover is waited for. The files
  // that must stay are checked afterwards; checked earlier, they could pass merely because nothing
  // had been removed yet.
  for (const auto& file : leftovers)
    EXPECT_TRUE(corvanta::test::runUntil([&] { return !profile_.exists(file); })) << file << " is still there";
  for (const auto& file : kept) EXPECT_TRUE(profile_.exists(file)) << file;
  for (const auto& file : underWay) EXPECT_TRUE(profile_.exists(file)) << file;
}

// The load fails after the application has started and painted, so the page comes last, and no
// entry for labels, session or bridge appears.
TEST_F(StartupSequenceTest, AMissingPlayerLibraryShowsItsPageInTheStartupAppearance) {
  // No stored language: the catalogue follows the system's languages.
  run({.libraryFails = true, .appearance = AppearanceState{.themeMode = appearance::ThemeMode::light},
       .arguments = {"corvanta://open/library"}});
  EXPECT_EQ(journal_.events, (Strings{"binding", "read appearance", "splash in fa", "start app in fa",
                                      "first page painted", "load player library", "media session settled",
                                      "missing library page in fa"}));
  EXPECT_EQ(root_->errorText, "libmpv.so.2: cannot open shared object file");
  EXPECT_EQ(root_->appearance.themeMode, appearance::ThemeMode::light);
  // The failed stage is recorded; the media stages never ran.
  EXPECT_EQ(stageKeys(), (Strings{"appearance", "binding", "localizations", "player_library"}));
}

// A failing session ends on the same page as a missing library, with its own error text, and the
// bridge is never bound.
TEST_F(StartupSequenceTest, AMediaSessionThatFailsReachesTheCrashCaptureAndThePageShowsIt) {
  run({.sessionFails = true});
  EXPECT_EQ(journal_.events, (Strings{"binding", "read appearance", "splash in fa", "start app in fa",
                                      "first page painted", "load player library", "labels in fa", "start media session: Music playback",
                                      "media session settled", "missing library page in fa"}));
  EXPECT_EQ(root_->errorText, "no session bus");
  // The error is held exactly once although the page shows it too, and rethrowing it gives back
  // the original exception type.
  auto held = diagnostics::EarlyCrashCapture::takeOver().heldErrors;
  ASSERT_EQ(held.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(held[0].error), std::runtime_error);
  EXPECT_EQ(AppStart::stagesMicros().count("media_session"), 1u);
}

// There is no search for a later link: when the first argument does not parse, the result is empty
// even if the second would do.
TEST(StartupLink, OnlyTheFirstArgumentCountsAndOnlyWhenItParses) {
  EXPECT_EQ(startupLinkFrom({}), std::nullopt);
  EXPECT_EQ(startupLinkFrom({"corvanta://open/playlist/1"}), "corvanta://open/playlist/1");
  EXPECT_EQ(startupLinkFrom({"https://t.me/c/1/2", "corvanta://open/library"}), "https://t.me/c/1/2");
  EXPECT_EQ(startupLinkFrom({"not a link", "corvanta://open/library"}), std::nullopt);
  EXPECT_EQ(startupLinkFrom({"::"}), std::nullopt);
}

// The stored tr wins over the system's fa. Without it the system list is tried in order: de has no
// match, so ar_EG gives ar; an empty list ends in en.
TEST(StartupLocalizations, StoredLanguageElseTheBestSystemMatch) {
  EXPECT_EQ(startupLocalizations(Locale{"tr", ""}, {{"fa", "IR"}})->localeName(), "tr");
  EXPECT_EQ(startupLocalizations(std::nullopt, {{"de", "DE"}, {"ar", "EG"}})->localeName(), "ar");
  EXPECT_EQ(startupLocalizations(std::nullopt, {})->localeName(), "en");
}

TEST(PlayerLibraryLoader, GoesThroughThePlugInAndNamesEveryTryWhenNothingLoads) {
  engine::PluginRegistry hidden;
  // The two names fail differently: the first file does not exist, while the second is the C maths
  // library, which can be opened but has none of the player's functions. The error text must name
  // both.
  hidden.registerPlugin(plugins::kPlayerLibraryPluginName,
                        plugins::makePlayerLibrary({"/nonexistent/libmpv.so", "libm.so.6"}));
  try {
    PluginPlayerLibraryLoader(hidden).load();
    FAIL() << "loaded";
  } catch (const PlayerLibraryError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("/nonexistent/libmpv.so"), std::string::npos) << text;
    EXPECT_NE(text.find("libm.so.6"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace corvanta::app
