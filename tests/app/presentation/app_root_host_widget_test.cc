#include "app/presentation/app_root_host.h"
#include "app/shell/app_shell.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/appearance/appearance_controller.h"
#include "app/domain/theme/corvanta_theme.h"
#include "app/presentation/missing_playback_library_app.h"
#include "app/theme/theme_applier.h"
#include "app/startup/media_startup.h"
#include "app/startup/player_library_loader.h"
#include "engine/plugin_registry.h"
#include "plugins/player_library/player_library.h"
#include "app/startup/startup_sequence.h"
#include "core/async/task_scope.h"
#include "core/diagnostics/early_crash_capture.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/network/network_providers.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/application/local_data_wipe.h"
#include "features/authentication/application/session_refresh_coordinator.h"
#include "features/authentication/data/device_identity_store.h"
#include "features/playback/application/media_bridge.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::app {
namespace {

// Every label's text below `widget`, in tree order.
void collectTexts(Gtk::Widget& widget, std::vector<std::string>& texts) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
  if (auto* expander = dynamic_cast<Gtk::Expander*>(&widget)) texts.push_back(expander->get_label());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) collectTexts(*child, texts);
  }
}

async::Task<appearance::AppearanceState> darkAppearance() {
  co_return appearance::AppearanceState{.themeMode = appearance::ThemeMode::dark};
}

// The running application's registry: the service on loopback, the session from `store`.
std::unique_ptr<state::ProviderContainer> rootRegistry(corvanta::test::TestHttpServer& service,
                                                       std::shared_ptr<authentication::authtest::MemoryStore> store) {
  auto prefs = storage::Preferences::shared();
  return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      network::serviceBaseUrlProvider.overrideWithValue(service.url("/api/v1")),
      authentication::authControllerProvider.overrideWith([store, prefs](state::Ref&) {
        authentication::AuthServices services;
        services.store = store;
        services.repository = std::make_shared<authentication::authtest::ScriptedRepository>();
        services.coordinator = std::make_shared<authentication::SessionRefreshCoordinator>();
        services.deviceIds = std::make_shared<authentication::DeviceIdentityStore>(prefs);
        services.wipe = std::make_shared<authentication::LocalDataWipe>(std::vector<authentication::LocalDataWipe::Entry>{});
        return std::make_unique<authentication::AuthController>(std::move(services));
      }),
  });
}

// The root host in a window of its own, running the application over `registry` in English.
struct RunningRoot {
  Gtk::Window window;
  Gtk::Box view;
  AppRootHost host;
  explicit RunningRoot(std::unique_ptr<state::ProviderContainer> registry, MediaSessionStarter* session = nullptr)
      : host(GTK_CONTAINER(view.gobj()), "", nullptr, session) {
    window.add(view);
    host.startApp(std::move(registry), appearance::AppearanceState{}, std::nullopt,
                  std::make_shared<l10n::AppLocalizationsEn>());
  }
  // The root view's widgets use the host's controllers: they go first, however the test ends.
  ~RunningRoot() {
    for (Gtk::Widget* child : view.get_children()) view.remove(*child);
  }
  state::ProviderContainer& registry() { return *host.registry(); }
};

// What the view held when the player library was asked for.
class WatchedLoader : public PlayerLibraryLoader {
 public:
  WatchedLoader(PlayerLibraryLoader& loader, Gtk::Container& view) : loader_(loader), view_(view) {}
  void load() override {
    for (auto* child : view_.get_children()) shown.push_back(child->get_name());
    loader_.load();
  }
  std::vector<std::string> shown;

 private:
  PlayerLibraryLoader& loader_;
  Gtk::Container& view_;
};

TEST(AppRootHostWidgetTest, AStartWithoutThePlayerLibraryShowsThePageWithTheError) {
  Gtk::Window window;
  Gtk::Box view;
  window.add(view);
  AppRootHost host(GTK_CONTAINER(view.gobj()), "");
  engine::PluginRegistry registry;
  registry.registerPlugin(plugins::kPlayerLibraryPluginName,
                          plugins::makePlayerLibrary({"/nonexistent/libmpv.so", "libmpv-hidden.so.2"}));
  PluginPlayerLibraryLoader plugin(registry);
  // The application starts in the start-up appearance before the library loads; the page then
  // takes its place.
  WatchedLoader loader(plugin, view);
  NoMediaSession session;
  NoMediaBridge bridge;
  StartupEnvironment env;
  env.playerLibrary = &loader;
  env.readAppearance = darkAppearance;
  env.mediaSession = &session;
  env.mediaBridge = &bridge;
  env.rootView = &host;
  ASSERT_TRUE(corvanta::test::runTask(runStartup(std::move(env))).ok());
  diagnostics::EarlyCrashCapture::resetForTesting();

  EXPECT_EQ(loader.shown, std::vector<std::string>{"corvanta-app"});
  EXPECT_EQ(host.registry(), nullptr);
  auto children = view.get_children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0]->get_name(), "missing-playback-library");
  std::vector<std::string> texts;
  collectTexts(*children[0], texts);
  const std::vector<std::string> expectedStart = {
      "Corvanta can't play audio on this system",
      "The mpv playback library is missing. Install it with your package manager and start Corvanta again:",
      "Debian, Ubuntu", "libmpv2", "Fedora", "mpv-libs", "Arch, Manjaro", "mpv", "Technical detail"};
  ASSERT_GE(texts.size(), expectedStart.size());
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + expectedStart.size()), expectedStart);

  auto* error = dynamic_cast<Gtk::Label*>(test::findByName(*children[0], "missing-error-text"));
  ASSERT_NE(error, nullptr);
  const std::string errorText = error->get_text();
  EXPECT_NE(errorText.find("/nonexistent/libmpv.so"), std::string::npos) << errorText;
  EXPECT_NE(errorText.find("libmpv-hidden.so.2"), std::string::npos) << errorText;
  EXPECT_TRUE(error->get_selectable());
  EXPECT_EQ(error->get_direction(), Gtk::TEXT_DIR_LTR);

  // The page is themed from the start-up appearance (dark) by itself.
  auto* page = dynamic_cast<MissingPlaybackLibraryApp*>(children[0]);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->theme().brightness, theme::Brightness::dark);
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

// The root view over a sign-in controller that leaves the pending link alone, so that only the root
// view's reaction to the change of user can drop it.
TEST(AppRootHostWidgetTest, AChangeOfUserDropsThePendingLink) {
  corvanta::test::TestHttpServer service;  // whatever the running application asks stays on loopback
  service.on("GET", "/api/v1/account/forward-consent",
             corvanta::test::ScriptedResponse::json(200, R"({"granted":true,"current_text_version":1})"));
  auto store = std::make_shared<authentication::authtest::MemoryStore>();
  store->session = authentication::authtest::sessionFor("A");
  RunningRoot root(rootRegistry(service, store));
  Gtk::Box& view = root.view;
  state::ProviderContainer& running = root.registry();
  auto signedIn = [&running] {
    const auto* state = running.read(authentication::authControllerProvider).valueOrNull();
    return state && state->step == authentication::AuthStep::authenticated;
  };
  // Signed in: the shell is up, whatever of the service's is still in flight.
  ASSERT_TRUE(corvanta::test::runUntil([&view] { return test::findByName(view, "app-shell") != nullptr; }));
  auto* frame = dynamic_cast<shell::AppShell*>(test::findByName(view, "app-shell"));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->context().userId(), "A");

  auto& links = running.controller(navigation::incomingLinkControllerProvider);
  ASSERT_TRUE(links.receive("corvanta://open/library"));
  ASSERT_TRUE(corvanta::test::runTask(running.controller(authentication::authControllerProvider).signOut()).ok());
  EXPECT_FALSE(signedIn());
  EXPECT_FALSE(running.read(navigation::incomingLinkControllerProvider).has_value());
  // The signed-out frame leaves the tray without its binding.
  corvanta::test::settle();
  EXPECT_EQ(playback::LinuxMprisBridge::instance().trayBinding(), nullptr);
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

// The start-up loads the player library once the application's first page has painted: not the page
// shown while the stored session is read, but the one after it.
TEST(AppRootHostWidgetTest, TheFirstPageIsTheOneAfterTheStoredSessionWasRead) {
  corvanta::test::TestHttpServer service;
  service.on("GET", "/api/v1/account/forward-consent",
             corvanta::test::ScriptedResponse::json(200, R"({"granted":true,"current_text_version":1})"));
  auto store = std::make_shared<authentication::authtest::MemoryStore>();
  store->session = authentication::authtest::sessionFor("A");
  auto read = std::make_shared<authentication::authtest::Gate>();
  store->nextReadGate = read;
  RunningRoot root(rootRegistry(service, store));
  int draws = 0;
  root.view.signal_draw().connect([&draws](const Cairo::RefPtr<Cairo::Context>&) {
    ++draws;
    return false;
  });
  root.window.show_all();
  async::TaskScope scope;
  bool painted = false;
  async::spawn(scope, root.host.firstPagePainted(), [&painted](async::Outcome<void>) { painted = true; });

  // The window paints while the session is still being read: not the first page yet.
  ASSERT_TRUE(corvanta::test::runUntil([&draws] { return draws > 0; }));
  corvanta::test::settle();
  EXPECT_FALSE(painted);
  EXPECT_EQ(test::findByName(root.view, "app-shell"), nullptr);

  read->release();
  ASSERT_TRUE(corvanta::test::runUntil([&painted] { return painted; }));
  EXPECT_NE(test::findByName(root.view, "app-shell"), nullptr);
  // What the shown frame left for the loop runs while its registry is still there.
  root.window.hide();
  corvanta::test::settle();
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

// The playback controls' labels as the media session last got them.
class LabelRecordingSession final : public MediaSessionStarter {
 public:
  std::vector<std::string> playLabels;
  void applyControlLabels(const l10n::AppLocalizations& catalogue) override {
    playLabels.push_back(catalogue.playPlayback());
  }
  async::Task<void> start(std::string, state::ProviderContainer&) override { co_return; }
};

TEST(AppRootHostWidgetTest, EveryChangeOfLanguageHandsTheMediaControlsTheirLabelsAgain) {
  corvanta::test::TestHttpServer service;
  auto store = std::make_shared<authentication::authtest::MemoryStore>();
  LabelRecordingSession session;
  RunningRoot root(rootRegistry(service, store), &session);
  state::ProviderContainer& running = root.registry();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !session.playLabels.empty(); }));
  const std::string english = l10n::AppLocalizationsEn().playPlayback();
  EXPECT_EQ(session.playLabels.back(), english);

  const auto persian = l10n::lookupAppLocalizations("fa");
  ASSERT_TRUE(corvanta::test::runTask(running.controller(appearance::appearanceControllerProvider)
                                          .setLocale(appearance::Locale::parse("fa"), false))
                  .ok());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return session.playLabels.back() == persian->playPlayback(); }));
  ASSERT_TRUE(corvanta::test::runTask(running.controller(appearance::appearanceControllerProvider)
                                          .setLocale(appearance::Locale::parse("en"), false))
                  .ok());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return session.playLabels.back() == english; }));
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::app
