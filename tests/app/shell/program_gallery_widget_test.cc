// The gallery of the signed-in program as a user sees it: the real root view, shell and pages over
// the stand-in service on loopback, signed in as its demo account, in English and Persian, light
// and dark. Only the player is a stand-in: it "plays" at once and makes no sound, so the mini
// player shows what it would show while something plays.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/appearance/appearance_controller.h"
#include "app/presentation/app_root_host.h"
#include "app/presentation/corvanta_app.h"
#include "app/shell/app_shell.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_slots.h"
#include "app/startup/core_wiring.h"
#include "app/startup/playback_media_session.h"
#include "app/widgets/navigator.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "core/time/date_time.h"
#include "core/widgets/virtual_list.h"
#include "features/authentication/data/session_store.h"
#include "features/library/presentation/chats_overview.h"
#include "features/playback/data/system_media_session.h"
#include "features/playback/presentation/mini_player.h"
#include "features/search/application/search_sections.h"
#include "features/search/presentation/search_screen.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/support/gallery.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"
#include "tests/support/widget_render.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::app {
namespace {

using namespace std::chrono_literals;

// The first widget of type W below `root` that is on screen: the page of a tab not shown is not.
template <typename W>
W* programWidget(Gtk::Widget& root) {
  for (auto* w : test::descendants(root))
    if (auto* typed = dynamic_cast<W*>(w); typed && gtk_widget_is_drawable(w->gobj())) return typed;
  return nullptr;
}

// One run of the program in a desktop-sized window, in one language and theme; each run has a
// profile folder, a stand-in service and a media session of its own.
class ProgramGallery : public ::testing::Test {
 protected:
  struct Run {
    corvanta::test::TempDir dir;
    corvanta::test::DevServiceHost service;
    PlaybackMediaSessionStarter media{[] {
      auto player = std::make_shared<playback::test::FakePlayer>();
      player->durationOfEveryFile = std::chrono::minutes(3) + std::chrono::seconds(25);
      return player;
    }};
    std::unique_ptr<Gtk::Window> window;
    Gtk::Box* view = nullptr;
    std::unique_ptr<AppRootHost> host;
    state::ProviderContainer* registry = nullptr;
  };

  ~ProgramGallery() override { finish(); }

  // Starts the program signed in as the demo account, who has accepted the terms, and waits for
  // the shell. A first start opens "What's new" over it: closed unless `keepFirstSheet`.
  void start(const std::string& language, bool dark, bool keepFirstSheet = false) {
    finish();
    language_ = language;
    dark_ = dark;
    run_ = std::make_unique<Run>();
    Run& r = *run_;
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(r.dir.path()));
    storage::Preferences::setShared(nullptr);
    const auto opened = r.service.state.openSession(dev::DevServiceState::userForPhone("+12015550123"), "gallery", "linux");
    network::HttpHeaders json;
    json.set("content-type", "application/json");
    r.service.send("POST", "/account/forward-consent?scope=terms", opened.accessToken, R"({"text_version":1})", json);
    auto store = std::make_shared<playback::test::FakeSessionStore>();
    authentication::AuthSession session;
    session.userId = opened.user.id;
    session.telegramId = opened.user.telegramId;
    session.firstName = "Demo";
    session.accessToken = opened.accessToken;
    session.refreshToken = opened.refreshToken;
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    session.expiresAt = time::DateTime::utc(now + 1h);
    session.refreshExpiresAt = time::DateTime::utc(now + 24h * 30);
    store->session = session;

    std::vector<state::Override> overrides = coreWiring();
    overrides.push_back(network::serviceBaseUrlProvider.overrideWithValue(r.service.service.baseUrl()));
    overrides.push_back(authentication::sessionStoreProvider.overrideWithValue(
        std::shared_ptr<authentication::SessionStore>(store)));
    // The machine's own network state is no part of the pictures.
    overrides.push_back(network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(
        std::make_shared<network::ManualConnectivitySource>(std::vector{network::LinkTransport::wifi}))));
    auto registry = std::make_unique<state::ProviderContainer>(std::move(overrides));
    r.registry = registry.get();
    ASSERT_TRUE(corvanta::test::runTask(r.media.start("Music playback", *registry)).ok());

    auto catalogue = l10n::AppLocalizationsDelegate().load(language);
    r.media.applyControlLabels(*catalogue);
    const appearance::AppearanceState chosen{.locale = appearance::Locale::parse(language),
                                           .themeMode = dark ? appearance::ThemeMode::dark : appearance::ThemeMode::light};
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    r.window = std::make_unique<Gtk::Window>();
    // The runner's view: the root view fills it, as it fills the program's window.
    r.view = Gtk::make_managed<Gtk::Box>();
    r.view->set_homogeneous(true);
    r.window->add(*r.view);
    r.host = std::make_unique<AppRootHost>(GTK_CONTAINER(r.view->gobj()), corvanta::test::sourceDir() + "/assets",
                                           nullptr, &r.media);
    r.host->startApp(std::move(registry), chosen, std::nullopt, catalogue);
    // The stored appearance is the account's own: give it the language and theme of the picture.
    auto& controller = r.registry->controller(appearance::appearanceControllerProvider);
    ASSERT_TRUE(corvanta::test::runTask(controller.setLocale(chosen.locale, false)).ok());
    ASSERT_TRUE(corvanta::test::runTask(controller.setThemeMode(chosen.themeMode)).ok());
    r.window->set_default_size(test::kDesktopWidth, test::kDesktopHeight);
    r.window->show_all();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return shell() != nullptr; }));
    resize(test::kDesktopWidth, test::kDesktopHeight);
    waitForQuiet();
    if (!keepFirstSheet) closeSheets();
  }

  void closeSheets() {
    run_->host->app()->navigator().closeAllModals();
    waitForQuiet();
  }

  // The window and its widgets go before the registry they read, the media session last.
  void finish() {
    if (!run_) return;
    run_->window.reset();
    corvanta::test::drainMainLoop();
    run_->host.reset();
    corvanta::test::drainMainLoop();
    playback::resetAudioServiceForTests();
    run_.reset();
    corvanta::test::drainMainLoop();
    storage::Preferences::setShared(nullptr);
    storage::AppDirectories::resetCurrent();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }

  Gtk::Widget& view() { return *run_->view; }
  shell::AppShell* shell() { return dynamic_cast<shell::AppShell*>(test::findByName(view(), "app-shell")); }

  void resize(int width, int height) {
    run_->window->resize(width, height);
    corvanta::test::runUntil([&] {
      return view().get_allocated_width() == width && view().get_allocated_height() == height;
    });
    test::settle();
  }

  // Lets the pages load what they ask the stand-in service for, and the frames that follow pass.
  // The service answers on this thread's loop: a few rounds that end with nothing left to run are
  // quiet.
  void waitForQuiet() {
    for (int round = 0; round < 3; ++round) {
      corvanta::test::runUntil([] { return !g_main_context_pending(nullptr); });
      test::settle();
    }
  }

  // Saves the window as "<stem>-<language>-<light|dark>.png".
  void capture(const std::string& stem) {
    waitForQuiet();
    auto picture = corvanta::test::renderWidget(*run_->window);
    ASSERT_TRUE(picture);
    if (const char* dir = corvanta::test::galleryDir())
      picture->save(std::string(dir) + "/" + stem + "-" + language_ + (dark_ ? "-dark" : "-light") + ".png", "png");
  }

  void selectTab(shell::ShellTab tab) {
    shell()->navigation().selectDestination(static_cast<int>(tab));
    corvanta::test::runUntil([&] { return shell()->navigation().tabActive(static_cast<int>(tab)); });
    waitForQuiet();
  }

  search::SearchScreen* searchScreen() { return programWidget<search::SearchScreen>(view()); }

  // Searches on the Search tab and waits for the answer.
  void search(const std::string& text) {
    auto* screen = searchScreen();
    ASSERT_NE(screen, nullptr);
    screen->field().set_text(text);
    screen->field().activate();
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      return screen->layout().trailing != search::SearchTrailing::idle && !screen->model().loading();
    }));
  }

  // Plays the first result of a search, as a press on its row does, and waits for the mini player.
  void playFirstResult(const std::string& text) {
    selectTab(shell::ShellTab::search);
    search(text);
    auto* screen = searchScreen();
    const auto& rows = screen->layout().rows;
    std::size_t index = 0;
    while (index < rows.size() && rows[index].kind != search::SearchRowKind::topResult &&
           rows[index].kind != search::SearchRowKind::media)
      ++index;
    ASSERT_LT(index, rows.size());
    auto* list = dynamic_cast<widgets::VirtualList*>(screen->field().get_parent()->get_parent());
    ASSERT_NE(list, nullptr);
    corvanta::test::runUntil([&] { return list->rowForIndex(index) != nullptr; });
    list->signalActivated().emit(index);
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      auto* mini = programWidget<playback::MiniPlayerHost>(view());
      return mini && mini->miniPlayer() != nullptr;
    }));
    waitForQuiet();
  }

  static std::string nothingFound() { return "zzqxv"; }
  std::string query() const { return language_ == "fa" ? "شجریان" : "Anna"; }

  std::unique_ptr<Run> run_;
  std::string language_;
  bool dark_ = false;
};

class ShellGallery : public ProgramGallery {};
class SearchScreenGallery : public ProgramGallery {};
class ChatsOverviewGallery : public ProgramGallery {};
class MiniPlayerGallery : public ProgramGallery {};

struct ProgramLook {
  const char* language;
  bool dark;
};
constexpr ProgramLook kProgramLooks[] = {{"en", false}, {"en", true}, {"fa", false}, {"fa", true}};

// The frame with Home: the rail and the app bar on a wide window, the bottom bar on a narrow one.
GALLERY_F(ShellGallery, FrameWithRailAppBarAndHome) {
  for (const ProgramLook& look : kProgramLooks) {
    start(look.language, look.dark, true);
    capture("shell-first-start");
    closeSheets();
    capture("shell-home-wide");
    resize(480, test::kDesktopHeight);
    capture("shell-home-narrow");
  }
}

GALLERY_F(SearchScreenGallery, IdleResultsAndNoResult) {
  for (const ProgramLook& look : kProgramLooks) {
    start(look.language, look.dark);
    selectTab(shell::ShellTab::search);
    capture("search-idle");
    search(query());
    capture("search-results");
    search(nothingFound());
    capture("search-no-result");
  }
}

GALLERY_F(ChatsOverviewGallery, WideAndNarrow) {
  for (const ProgramLook& look : kProgramLooks) {
    start(look.language, look.dark);
    selectTab(shell::ShellTab::chats);
    auto* overview = programWidget<library::ChatsOverview>(view());
    ASSERT_NE(overview, nullptr);
    corvanta::test::runUntil([&] { return overview->chatsLoaded() && !overview->loading(); });
    capture("chats-overview-wide");
    resize(480, test::kDesktopHeight);
    capture("chats-overview-narrow");
  }
}

// The bar of a wide window over Search and Home, and the pill of a narrow one.
GALLERY_F(MiniPlayerGallery, BarAndPillWhilePlaying) {
  for (const ProgramLook& look : kProgramLooks) {
    start(look.language, look.dark);
    playFirstResult(query());
    capture("mini-player-bar-search");
    selectTab(shell::ShellTab::home);
    capture("mini-player-bar-home");
    resize(480, test::kDesktopHeight);
    capture("mini-player-pill-home");
  }
}

}  // namespace
}  // namespace corvanta::app
