// Signing in through the running application as a new user does on a fresh machine: the real root
// view over the application's own registry against the stand-in service, the audio handler on
// libmpv (no audio output), the local data wipe over its real stores, and the session store on a
// session bus without a secret service, so in its file. Each way of signing in reaches the
// signed-in frame with the session written last.

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/appearance/appearance_controller.h"
#include "app/presentation/app_root_host.h"
#include "app/startup/core_wiring.h"
#include "app/startup/playback_media_session.h"
#include "core/network/network_providers.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/data/session_store.h"
#include "features/authentication/presentation/auth_screen.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/mpv_player.h"
#include "features/playback/data/system_media_session.h"
#include "l10n/app_localizations.h"
#include "plugins/secure_storage/secure_storage.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/authentication/data/test_keyring.h"
#include "tests/features/playback/data/media_fixtures.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"
#include "tests/tools/dev_service/dev_service_host.h"
#include "tests/tools/dev_service/code_log.h"
#include "tools/dev_service/demo_media.h"

namespace corvanta::authentication {
namespace {

using namespace std::chrono_literals;

using dev::CodeLog;

// Whether the session bus can reach no secret service: nobody owns its name and the bus cannot
// start one.
bool busWithoutSecretService() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  bool found = false;
  for (const char* method : {"ListNames", "ListActivatableNames"}) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) continue;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* name = nullptr;
    while (g_variant_iter_next(names, "&s", &name)) found = found || std::string(name) == "org.freedesktop.secrets";
    g_variant_iter_free(names);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return !found;
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

enum class Way { code, password, qr };

class SignInThroughTheAppTest : public ::testing::Test {
 protected:
  // The session bus this suite needs: one without a secret service. Empty when it is there, else why
  // the test is skipped.
  virtual std::string busMissing() {
    if (busWithoutSecretService()) return {};
    return "needs a session bus without a secret service; tests/CMakeLists.txt runs it on one";
  }

  virtual bool keyringAnswers() const { return false; }

  void SetUp() override {
    if (const std::string missing = busMissing(); !missing.empty()) GTEST_SKIP() << missing;
    // The stand-in runs on this thread's main loop and makes its demo media with ffmpeg when a first
    // request wants their bytes (Home's artwork), holding the loop meanwhile: under load that is
    // longer than a sign-out is given, and whatever the test was waiting for ran out. Made here,
    // once for the process, before the program starts.
    dev::prepareDemoMedia();
    service.service.observe([this](const dev::DevRequest& request, int, std::optional<std::size_t>) {
      requests.push_back(request.method + " " + request.path);
    });
    // A fresh machine: nothing of the application's on disk yet.
    profile = std::make_unique<corvanta::test::TempDir>();
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(profile->path()));
    storage::Preferences::setShared(nullptr);
    previousSecureStorage = defaultSecureStorage();
    setDefaultSecureStorage(plugins::makeLibsecretSecureStorage());
    playback::resetAudioServiceForTests();
    prepared = true;
  }

  void TearDown() override {
    if (!prepared) return;
    prepared = false;
    if (window) {
      // Signed out, the signed-in frame and what it runs go while the registry is there; then the
      // root view's widgets, which use the registry's controllers, go before it.
      if (host->registry() && signedInFrame()) {
        (void)corvanta::test::runTask(host->registry()->controller(authControllerProvider).signOut());
        corvanta::test::runUntil([this] { return screen() != nullptr; });
      }
      for (Gtk::Widget* child : view.get_children()) view.remove(*child);
      corvanta::test::drainMainLoop();
      window->remove();
      window.reset();
    }
    host.reset();
    session.reset();
    corvanta::test::drainMainLoop();
    playback::resetAudioServiceForTests();
    if (previousSecureStorage) setDefaultSecureStorage(previousSecureStorage);
    storage::Preferences::setShared(nullptr);
    storage::AppDirectories::resetCurrent();
  }

  // Starts the application as the entry point does, against the stand-in service; `signedIn`: the
  // profile holds a session, so the signed-in frame shows rather than the sign-in screen. The
  // program speaks `language` (as when the desktop's is that one).
  void startApp(bool signedIn = false, const std::string& language = "en") {
    session = std::make_unique<app::PlaybackMediaSessionStarter>([]() -> std::shared_ptr<playback::Player> {
      std::string error;
      auto player = playback::MpvPlayer::create(playback::test::testPlayerLibrary(), {"null", "null"}, &error);
      if (!player) throw std::runtime_error(error);
      return player;
    });
    auto wiring = app::coreWiring();
    wiring.insert(wiring.begin(), network::serviceBaseUrlProvider.overrideWithValue(service.service.baseUrl()));
    auto registry = std::make_unique<state::ProviderContainer>(std::move(wiring));
    std::shared_ptr<const l10n::AppLocalizations> catalogue = l10n::AppLocalizationsDelegate().load(language);
    session->applyControlLabels(*catalogue);
    ASSERT_TRUE(corvanta::test::runTask(session->start("Music playback", *registry)).ok());
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(1280, 720);
    window->add(view);
    host = std::make_unique<app::AppRootHost>(GTK_CONTAINER(view.gobj()), corvanta::test::sourceDir() + "/assets",
                                              nullptr, session.get());
    host->startApp(std::move(registry), appearance::AppearanceState{.locale = appearance::Locale::parse(language)},
                   std::nullopt, catalogue);
    window->show_all();
    if (signedIn) {
      ASSERT_TRUE(corvanta::test::runUntil([this] { return signedInFrame(); }, 20s)) << "not signed in at start";
    } else {
      ASSERT_TRUE(corvanta::test::runUntil([this] { return screen() != nullptr; }, 20s)) << "no sign-in screen";
    }
  }

  // Closes the application without signing out, as a quit does, and starts it again on the same
  // profile: what it finds is what it kept on disk.
  void restartApp() {
    ASSERT_TRUE(corvanta::test::runTask(storage::Preferences::shared()->flush()).ok());
    for (Gtk::Widget* child : view.get_children()) view.remove(*child);
    corvanta::test::drainMainLoop();
    window->remove();
    window.reset();
    host.reset();
    session.reset();
    corvanta::test::drainMainLoop();
    playback::resetAudioServiceForTests();
    storage::Preferences::setShared(nullptr);
    ASSERT_NO_FATAL_FAILURE(startApp(true));
  }

  AuthScreen* screen() { return dynamic_cast<AuthScreen*>(corvanta::test::findByName(view, "auth-screen")); }
  template <typename W = Gtk::Widget>
  W* named(const std::string& name) {
    return dynamic_cast<W*>(corvanta::test::findByName(view, name));
  }
  const AuthState* authState() {
    return host->registry()->read(authControllerProvider).valueOrNull();
  }
  bool signedInFrame() { return named("terms-gate") || named("app-shell"); }

  void clickMainAction() {
    auto* button = named<Gtk::Button>("main-action");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(corvanta::test::runUntil([button] { return button->is_sensitive(); }));
    button->clicked();
  }

  void requestCode(const std::string& number) {
    auto* phone = named<Gtk::Entry>("phone-number");
    ASSERT_NE(phone, nullptr);
    phone->set_text(number);
    clickMainAction();
    ASSERT_TRUE(corvanta::test::runUntil([this] {
      const auto* s = authState();
      return s && s->step == AuthStep::code && !s->isLoading && !log.lastCode.empty();
    })) << "no code step";
    corvanta::test::settle();
  }

  void signIn(Way way) {
    if (way == Way::qr) {
      auto* qr = named<Gtk::Button>("qr-sign-in");
      ASSERT_NE(qr, nullptr);
      qr->clicked();
    } else {
      // The demo account, and the one with the two-step password "corvanta".
      ASSERT_NO_FATAL_FAILURE(requestCode(way == Way::password ? "+1 201 555 0100" : "+1 201 555 0123"));
      named<Gtk::Entry>("code")->set_text(log.lastCode);
      clickMainAction();
      if (way == Way::password) {
        ASSERT_TRUE(corvanta::test::runUntil([this] {
          const auto* s = authState();
          return s && s->step == AuthStep::password && !s->isLoading;
        })) << "no password step";
        corvanta::test::settle();
        named<Gtk::Entry>("password")->set_text("corvanta");
        clickMainAction();
      }
    }
    // The stand-in accepts a QR code at its third poll, three seconds apart.
    ASSERT_TRUE(corvanta::test::runUntil([this] { return signedInFrame(); }, 30s))
        << "the sign-in did not reach the signed-in frame; state step "
        << (authState() ? static_cast<int>(authState()->step) : -1) << "; the stand-in was asked:\n" << askedSoFar();
  }

  std::string sessionFile() const { return profile->file("data/session/session.json"); }

  // Signs out as Settings does, and waits for the sign-in screen.
  void signOut() {
    auto outcome = corvanta::test::runTask(host->registry()->controller(authControllerProvider).signOut());
    EXPECT_TRUE(outcome.ok()) << "the sign-out failed";
    ASSERT_TRUE(corvanta::test::runUntil([this] { return screen() != nullptr && !signedInFrame(); }, 20s));
    corvanta::test::settle();
  }

  // What of `user` the profile still holds: files and folders whose path names the user, and keys of
  // the preferences (in memory and on disk) that name them.
  std::vector<std::string> tracesOf(const std::string& user) {
    std::vector<std::string> found;
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(profile->path())) {
      const std::string relative = fs::relative(entry.path(), profile->path()).string();
      if (relative.find(user) != std::string::npos) found.push_back(relative);
    }
    for (const auto& key : storage::Preferences::shared()->keys())
      if (key.find(user) != std::string::npos) found.push_back("preference " + key);
    std::ifstream file(profile->file("data/preferences.json"));
    const std::string onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (onDisk.find(user) != std::string::npos) found.push_back("preferences.json names the user");
    return found;
  }

  // Signed in, the user's data in every kind of place the program keeps it, some of it as only
  // playing would leave it; signed out, none of it may stay.
  void signingOutLeavesNothingOfTheUser() {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(signIn(Way::code));
    const std::string user = authState()->session->userId;
    EXPECT_EQ(profile->exists("data/session/session.json"), !keyringAnswers()) << "the session is not where expected";
    // Home asked for its layout and stored it: the program's own per-user data is on disk.
    ASSERT_TRUE(corvanta::test::runUntil([this] { return homeShows(); }, 30s)) << "no Home shelves";
    profile->write("data/offline-media/" + user + "/m1.media", "audio");
    profile->write("cache/artwork/" + user + "/a1", "image");
    auto preferences = storage::Preferences::shared();
    for (const std::string key : {"playback.queue.", "released_vote_prompt_v1_"}) (void)preferences->setString(key + user, "{}");
    ASSERT_TRUE(corvanta::test::runTask(preferences->flush()).ok());
    ASSERT_FALSE(tracesOf(user).empty());

    // The keyring's part of the clearing: a keyring there deletes the session; with no key service
    // at all there is nothing to delete, which is no warning either.
    std::vector<std::string> warnings;
    const guint handler = g_log_set_handler(
        nullptr, G_LOG_LEVEL_WARNING,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer into) {
          static_cast<std::vector<std::string>*>(into)->push_back(message);
        },
        &warnings);
    signOut();
    g_log_remove_handler(nullptr, handler);
    if (HasFatalFailure()) return;
    for (const auto& warning : warnings) EXPECT_EQ(warning.find("keyring"), std::string::npos) << warning;
    EXPECT_EQ(authState()->step, AuthStep::phone);
    EXPECT_EQ(authState()->failure, std::nullopt) << "a clearing step failed";
    ASSERT_TRUE(corvanta::test::runTask(preferences->flush()).ok());
    // What may stay is the program's, not the user's: the window's size, the session folder (empty),
    // and files that never name a user.
    EXPECT_EQ(tracesOf(user), std::vector<std::string>{});
    EXPECT_FALSE(profile->exists("data/session/session.json"));
  }

  // Home shows its shelves, and no failure where they belong.
  bool homeShows() {
    if (named("shelf-load-failure")) return false;
    for (Gtk::Widget* w : corvanta::test::descendants(view))
      if (w->get_name().raw().rfind("home-shelf-", 0) == 0 && w->get_mapped()) return true;
    return false;
  }

  // Whether the stand-in was asked `request` ("GET /account/home-layout") after the first `since`.
  bool asked(const std::string& request, std::size_t since) {
    for (std::size_t i = since; i < requests.size(); ++i)
      if (requests[i].size() >= request.size() &&
          requests[i].compare(requests[i].size() - request.size(), request.size(), request) == 0 &&
          requests[i].rfind(request.substr(0, request.find(' ')), 0) == 0)
        return true;
    return false;
  }

  std::string askedSoFar() const {
    std::string all;
    for (const auto& request : requests) all += request + "\n";
    return all;
  }

  bool prepared = false;
  std::vector<std::string> requests;  // "METHOD /path" of every request the stand-in answered
  std::unique_ptr<corvanta::test::TempDir> profile;
  corvanta::test::DevServiceHost service;
  CodeLog log;
  std::shared_ptr<plugins::SecureStorage> previousSecureStorage;
  std::unique_ptr<app::PlaybackMediaSessionStarter> session;
  // As the program's own view: a vertical box, which gives a child the rest of its height only when
  // the child expands.
  Gtk::Box view{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<Gtk::Window> window;
  std::unique_ptr<app::AppRootHost> host;
};

TEST_F(SignInThroughTheAppTest, EachWayOfSigningInReachesTheSignedInFrameWithTheSessionInItsFile) {
  for (Way way : {Way::code, Way::password, Way::qr}) {
    SCOPED_TRACE(static_cast<int>(way));
    if (window) {
      TearDown();
      SetUp();
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    EXPECT_EQ(authState()->failure, AuthFailure::sessionInAFile) << "no key service: the file notice shows";
    EXPECT_FALSE(g_file_test(sessionFile().c_str(), G_FILE_TEST_EXISTS));
    ASSERT_NO_FATAL_FAILURE(signIn(way));
    EXPECT_EQ(authState()->step, AuthStep::authenticated);
    EXPECT_EQ(modeOf(sessionFile()), 0600u);
  }
}

// A machine a previous user signed in on: their data is on disk, and something still plays when
// the next user signs in. The completion stops it and erases the data before the session is written.
TEST_F(SignInThroughTheAppTest, TheNextUserSignsInOverAPreviousUsersDataWhileSomethingPlays) {
  const std::vector<std::string> previous = {"data/playlists/dev-old/playlists.json",
                                             "data/home-snapshots/dev-old/home.json",
                                             "data/offline-library/dev-old/library.json"};
  for (const auto& file : previous) profile->write(file, "{}");
  const std::string tone = profile->file("tone.wav");
  ASSERT_TRUE(playback::test::makeTone(tone, 30));
  ASSERT_NO_FATAL_FAILURE(startApp());

  auto* handler = session->handler();
  ASSERT_NE(handler, nullptr);
  std::shared_ptr<playback::Player> player = handler->player().player;
  player->open(tone, std::nullopt, [](std::optional<std::string>) {});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return player->state().playing; })) << "the tone does not play";

  ASSERT_NO_FATAL_FAILURE(signIn(Way::code));
  // The stop is asked for before the data goes; the player says it has stopped when libmpv ends the file.
  EXPECT_TRUE(corvanta::test::runUntil([&] { return !player->state().playing; })) << "the tone plays on";
  for (const auto& file : previous) EXPECT_FALSE(profile->exists(file)) << file;
  EXPECT_EQ(modeOf(sessionFile()), 0600u);
}

// The clearing of a sign-out reaches every store: on a desktop without a keyring, where the session
// lives in its file (and the keyring's refused delete once kept the wipe from running at all).
TEST_F(SignInThroughTheAppTest, SigningOutLeavesNothingOfTheUserInTheProfile) {
  signingOutLeavesNothingOfTheUser();
}

// After a QR sign-in, a sign-out in the same run ends on the phone step with its controls working:
// a code request, the QR sign-in and the way back from it.
TEST_F(SignInThroughTheAppTest, AfterAQrSignInASignOutEndsOnAWorkingPhoneStep) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(signIn(Way::qr));
  ASSERT_NO_FATAL_FAILURE(signOut());
  auto shown = [this](const std::string& name) {
    Gtk::Widget* w = named(name);
    return w && w->get_mapped() && w->is_sensitive();
  };
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shown("phone-number") && shown("qr-sign-in"); }))
      << "not on a working phone step";
  EXPECT_FALSE(shown("qr-blank")) << "the QR step's spinner shows";
  EXPECT_FALSE(shown("back-to-phone"));

  // The QR sign-in starts anew, and the way back from it works.
  const std::size_t since = requests.size();
  named<Gtk::Button>("qr-sign-in")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return asked("POST /auth/telegram/qr", since) && shown("back-to-phone"); }))
      << "no new QR code";
  named<Gtk::Button>("back-to-phone")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shown("phone-number") && shown("qr-sign-in"); }));
  ASSERT_NO_FATAL_FAILURE(requestCode("+1 201 555 0123"));
}

// Each sign-in hands the keyboard on to the signed-in frame that takes the sign-in screen's place:
// its first control has it, for a reader as for Tab, whichever way the user signed in, in either
// direction of the layout, and again after a sign-out. The release note the first start over an
// account opens gives it back there when it closes.
TEST_F(SignInThroughTheAppTest, TheSignedInFrameTakesTheKeyboardOnItsFirstControl) {
  for (const std::string language : {"en", "fa"}) {
    SCOPED_TRACE(language);
    if (window) {
      TearDown();
      SetUp();
    }
    ASSERT_NO_FATAL_FAILURE(startApp(false, language));
    for (Way way : {Way::qr, Way::code}) {
      SCOPED_TRACE(way == Way::qr ? "by QR" : "by code");
      if (way == Way::code) ASSERT_NO_FATAL_FAILURE(signOut());
      ASSERT_NO_FATAL_FAILURE(signIn(way));
      // The start-up asks whether a release note waits, and shows it over the frame when one does.
      std::optional<bool> notePending;
      state::Subscription note = host->registry()->listen(
          engagement::pendingWhatsNewProvider,
          [&](const state::AsyncValue<std::optional<engagement::Announcement>>& value) {
            if (const auto* pending = value.valueOrNull()) notePending = pending->has_value();
          },
          true);
      ASSERT_TRUE(corvanta::test::runUntil([&] { return notePending == false || named("whats-new-sheet"); }, 20s))
          << "the release note was not decided";
      note = {};
      if (auto* gotIt = named<Gtk::Button>("whats-new-got-it")) {
        gotIt->clicked();
        ASSERT_TRUE(corvanta::test::runUntil([this] { return !named("whats-new-sheet"); }));
      }
      corvanta::test::settle();
      Gtk::Widget* first = named("shell-customize-home");
      ASSERT_NE(first, nullptr) << "not on Home";
      Gtk::Widget* focus = window->get_focus();
      EXPECT_EQ(focus, first) << "the keyboard is on " << (focus ? focus->get_name().raw() : "nothing");
    }
  }
}

// The same user signs in again, by QR, after their session ended: by a sign-out, and by a refresh
// the service refused. Home starts as at a first sign-in: it asks for its layout and shows shelves.
TEST_F(SignInThroughTheAppTest, TheSameUserSigningInAgainFindsAWorkingHome) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "after a refused refresh" : "after a sign-out");
    if (window) {
      TearDown();
      SetUp();
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(signIn(Way::code));
    ASSERT_TRUE(corvanta::test::runUntil([this] { return homeShows(); }, 30s)) << "no Home shelves at first";
    const std::string user = authState()->session->userId;
    if (refused) {
      // The service forgets the device's tokens; the next forced refresh (after a 401) is refused.
      service.state.endSession(authState()->session->refreshToken);
      auto refresh = corvanta::test::runTask(host->registry()->controller(authControllerProvider).ensureFreshSession(true));
      EXPECT_FALSE(refresh.ok());
      ASSERT_TRUE(corvanta::test::runUntil([this] { return screen() != nullptr && !signedInFrame(); }, 20s));
      EXPECT_EQ(authState()->failure, AuthFailure::sessionEnded);
      corvanta::test::settle();
    } else {
      ASSERT_NO_FATAL_FAILURE(signOut());
    }
    const std::size_t since = requests.size();
    ASSERT_NO_FATAL_FAILURE(signIn(Way::qr));
    ASSERT_TRUE(authState()->session);
    EXPECT_EQ(authState()->session->userId, user) << "the QR code signs in the same account";
    EXPECT_TRUE(corvanta::test::runUntil([&] { return asked("GET /account/home-layout", since); }, 30s))
        << "Home did not ask for its layout";
    EXPECT_TRUE(corvanta::test::runUntil([this] { return homeShows(); }, 30s)) << "Home shows no shelves";
  }
}

// The service stalls while a QR code is shown and answers the poll it held only after the window
// was put away and brought back, which replaced the loop that asked; the poll after it finds the
// code spent or expired (404). The page stays whole at every answer and offers the next step: the
// late approval signs in; a code that expired meanwhile offers a new one, which comes.
TEST_F(SignInThroughTheAppTest, AQrCodeAnsweredLateKeepsThePageWholeAndItsApproval) {
  for (const bool expired : {false, true}) {
    SCOPED_TRACE(expired ? "expired" : "approved");
    if (window) {
      TearDown();
      SetUp();
      requests.clear();
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    auto polls = [this] {
      return std::count_if(requests.begin(), requests.end(),
                           [](const std::string& r) { return r.rfind("POST /auth/telegram/qr/", 0) == 0; });
    };
    auto held = [this] {
      const auto reply = service.sendControl("GET", "/dev/qr-polls");
      return nlohmann::json::parse(reply.body, nullptr, false).value("held", 0);
    };
    auto whole = [this] {
      Gtk::Widget* root = named("corvanta-app");
      return root && root->get_allocated_height() == window->get_allocated_height() &&
             root->get_allocated_width() == window->get_allocated_width();
    };
    named<Gtk::Button>("qr-sign-in")->clicked();
    // The stand-in takes the code as scanned at its third poll: that one is held.
    if (!expired) ASSERT_TRUE(corvanta::test::runUntil([&] { return polls() == 2; }, 20s));
    EXPECT_EQ(service.sendControl("POST", "/dev/qr-polls", R"({"hold": true})").status, 204);
    ASSERT_TRUE(corvanta::test::runUntil([&] { return held() == 1; }, 20s)) << "no poll came";
    window->hide();
    corvanta::test::settle();
    window->show();
    ASSERT_TRUE(corvanta::test::runUntil(whole));

    if (expired) EXPECT_EQ(service.sendControl("POST", "/dev/qr-polls", R"({"expire": true})").status, 204);
    EXPECT_EQ(service.sendControl("POST", "/dev/qr-polls", R"({"release": "oldest-first"})").status, 200);
    if (!expired) {
      ASSERT_TRUE(corvanta::test::runUntil([this] { return signedInFrame(); }, 20s))
          << "the approval was lost; the stand-in was asked:\n" << askedSoFar();
      EXPECT_TRUE(authState()->session.has_value());
      corvanta::test::settle();
      EXPECT_TRUE(whole());
      continue;
    }
    auto* newCode = named<Gtk::Button>("main-action");
    ASSERT_NE(newCode, nullptr);
    ASSERT_TRUE(corvanta::test::runUntil(
        [&] { return authState()->failure == AuthFailure::expired && newCode->get_mapped(); }, 20s));
    corvanta::test::settle();
    EXPECT_TRUE(whole()) << "the page is " << named("corvanta-app")->get_allocated_height()
                         << " high in a window of " << window->get_allocated_height();
    const std::size_t since = requests.size();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return newCode->is_sensitive(); }));
    newCode->clicked();
    EXPECT_TRUE(corvanta::test::runUntil([&] {
      Gtk::Widget* code = named("qr-code");
      return asked("POST /auth/telegram/qr", since) && code && code->get_mapped() && !authState()->failure;
    })) << "no new code";
    EXPECT_TRUE(whole());
  }
}

// The service ends the session while a queue plays, and the same user signs in again: the sign-in
// resets the player with forget, so the stored queue goes with the one on screen, and the next
// start does not bring it back.
TEST_F(SignInThroughTheAppTest, AQueueOfASessionTheServiceEndedDoesNotComeBackAfterSigningInAgain) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(signIn(Way::code));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return homeShows(); }, 30s)) << "no Home shelves";
  const std::string key = "playback.queue." + authState()->session->userId;
  // The queue as playing keeps it while the user is signed in (the controller's own format does not
  // matter: the next start restores whatever is stored under the key).
  (void)storage::Preferences::shared()->setString(key, "{}");
  ASSERT_TRUE(corvanta::test::runTask(storage::Preferences::shared()->flush()).ok());

  service.state.endSession(authState()->session->refreshToken);
  EXPECT_FALSE(corvanta::test::runTask(host->registry()->controller(authControllerProvider).ensureFreshSession(true)).ok());
  ASSERT_TRUE(corvanta::test::runUntil([this] { return screen() != nullptr && !signedInFrame(); }, 20s));
  corvanta::test::settle();
  ASSERT_NO_FATAL_FAILURE(signIn(Way::qr));
  ASSERT_TRUE(corvanta::test::runTask(storage::Preferences::shared()->flush()).ok());
  EXPECT_EQ(storage::Preferences::shared()->getString(key), std::nullopt) << "the old queue is still stored";

  ASSERT_NO_FATAL_FAILURE(restartApp());
  ASSERT_TRUE(corvanta::test::runUntil([this] { return homeShows(); }, 30s)) << "no Home shelves after the restart";
  auto& restarted = host->registry()->controller(playback::playbackControllerProvider);
  EXPECT_TRUE(restarted.queueFor(library::MediaKind::audio).empty()) << "the old queue came back";
  EXPECT_EQ(storage::Preferences::shared()->getString(key), std::nullopt);
}

// The same on a desktop whose keyring answers: the session lives there, and the sign-out leaves
// nothing of the user either. Runs on a session bus of its own with a keyring started unlocked.
class SignInThroughTheAppOnAKeyringTest : public SignInThroughTheAppTest {
 protected:
  std::string busMissing() override {
    if (!g_getenv("CORVANTA_TEST_OWN_BUS")) return "runs on a session bus of its own (see tests/CMakeLists.txt)";
    static corvanta::test::TempDir keyringHome;
    static const bool started = authtest::startKeyring(keyringHome.path());
    if (!started) return "no gnome-keyring-daemon";
    return {};
  }
  bool keyringAnswers() const override { return true; }
};

TEST_F(SignInThroughTheAppOnAKeyringTest, SigningOutLeavesNothingOfTheUserInTheProfile) {
  signingOutLeavesNothingOfTheUser();
}

// A keyring that answers but has no collection to store in, and no prompter to make one: the
// session can only go to the file, and the sign-in screen says so before the user signs in.
class SignInThroughTheAppOnAKeyringWithoutACollectionTest : public SignInThroughTheAppTest {
 protected:
  std::string busMissing() override {
    if (!g_getenv("CORVANTA_TEST_OWN_BUS")) return "runs on a session bus of its own (see tests/CMakeLists.txt)";
    static corvanta::test::TempDir keyringHome;
    static const bool started = authtest::startKeyringWithoutACollection(keyringHome.path());
    if (!started) return "no gnome-keyring-daemon";
    return {};
  }
};

// Every sign-in screen says so: at the start, after a sign-out, and after the service ended the
// session.
TEST_F(SignInThroughTheAppOnAKeyringWithoutACollectionTest, EverySignInScreenSaysTheSessionIsKeptInAFile) {
  auto noticeShows = [this] {
    auto* notice = named("session-file-notice");
    return notice && notice->get_mapped();
  };
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_EQ(authState()->failure, AuthFailure::sessionInAFile);
  corvanta::test::settle();
  EXPECT_TRUE(noticeShows()) << "the notice that the session is kept in a file does not show at the start";
  ASSERT_NO_FATAL_FAILURE(signIn(Way::code));
  EXPECT_EQ(modeOf(sessionFile()), 0600u);

  ASSERT_NO_FATAL_FAILURE(signOut());
  EXPECT_TRUE(noticeShows()) << "no notice after a sign-out";
  ASSERT_NO_FATAL_FAILURE(signIn(Way::code));
  EXPECT_EQ(modeOf(sessionFile()), 0600u);

  service.state.endSession(authState()->session->refreshToken);
  EXPECT_FALSE(corvanta::test::runTask(host->registry()->controller(authControllerProvider).ensureFreshSession(true)).ok());
  ASSERT_TRUE(corvanta::test::runUntil([this] { return screen() != nullptr && !signedInFrame(); }, 20s));
  corvanta::test::settle();
  EXPECT_EQ(authState()->failure, AuthFailure::sessionEnded);
  EXPECT_TRUE(noticeShows()) << "no notice after the service ended the session";
}

}  // namespace
}  // namespace corvanta::authentication
