#include "app/presentation/app_root_host.h"

#include <gtkmm.h>

#include "app/appearance/appearance_controller.h"
#include "app/appearance/system_locales.h"
#include "app/links/links_and_collectors.h"
#include "app/presentation/catalogue_texts.h"
#include "app/presentation/controller_appearance.h"
#include "app/presentation/corvanta_app.h"
#include "app/presentation/missing_playback_library_app.h"
#include "app/presentation/restoring_session_screen.h"
#include "app/startup/media_startup.h"
#include "app/shell/app_shell.h"
#include "app/shell/shell_context.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/app_lifecycle_watch.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/small_views.h"
#include "core/async/awaiters.h"
#include "core/async/task_scope.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/platform/app_lifecycle.h"
#include "core/state/provider.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/presentation/auth_controller_port.h"
#include "features/authentication/presentation/auth_screen.h"
#include "features/authentication/presentation/terms_gate.h"
#include "features/downloads/application/download_worker_session.h"
#include "features/engagement/presentation/update_gate.h"
#include "features/playback/application/keep_in_tray.h"
#include "features/support/presentation/stored_session_support_user_name.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"

namespace corvanta::app {
namespace {

// A failed store write puts the old value back and is reported by the controller itself.
async::Task<void> ignoringFailure(async::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

// The sign-in controller's state as the root view routes on it.
class ControllerAuthSource final : public AuthStateSource {
 public:
  explicit ControllerAuthSource(state::ProviderContainer& container) : container_(container) {
    subscription_ = container_.listen(authentication::authControllerProvider, [this](const auto&) {
      signalChanged().emit();
    });
  }
  RootAuthState current() const override {
    const auto& value = container_.read(authentication::authControllerProvider);
    const authentication::AuthState* state = value.valueOrNull();
    if (!state) return {value.hasError() ? AuthPhase::error : AuthPhase::loading, std::nullopt};
    std::optional<std::string> userId;
    if (state->session) userId = state->session->userId;
    if (state->step == authentication::AuthStep::authenticated && state->session)
      return {AuthPhase::authenticated, userId};
    return {AuthPhase::signingIn, userId};
  }

 private:
  state::ProviderContainer& container_;
  state::Subscription subscription_;
};

// The fresh-session operation as the shell runs it: the refreshed session itself is not needed.
async::Task<void> freshSession(state::ProviderContainer& registry) {
  co_await registry.controller(authentication::authControllerProvider).ensureFreshSession();
}

}  // namespace

struct AppRootHost::Running {
  std::unique_ptr<state::ProviderContainer> registry;
  std::unique_ptr<LinksAndCollectors> services;  // null without a messenger
  // The catalogue scope widgets below the root read their texts from (localizationsFor).
  l10n::LocalizationScope localization;
  std::unique_ptr<CatalogueTexts> texts;
  std::unique_ptr<ControllerAppearance> appearance;
  std::unique_ptr<ControllerAuthSource> auth;
  std::unique_ptr<downloads::DownloadWorkerSession> downloads;  // the worker follows the signed-in user
  std::unique_ptr<authentication::AuthControllerPort> signIn;
  std::unique_ptr<authentication::AuthControllerQrLogin> qr;
  std::unique_ptr<authentication::UpdateGate> updateGate;
  std::unique_ptr<authentication::SupportUserNameSource> support;
  std::unique_ptr<RootDelegate> delegate;
  CorvantaApp* app = nullptr;
  Gtk::Widget* page = nullptr;
  std::unique_ptr<widgets::AppLifecycleWatch> lifecycle;  // the main window feeds the lifecycle source
  sigc::connection firstPage;                               // until its first page past loading painted
  ~Running() { firstPage.disconnect(); }
};

namespace {

class HostDelegate final : public RootDelegate {
 public:
  HostDelegate(state::ProviderContainer& registry, CatalogueTexts& texts, l10n::LocalizationScope& localization,
               authentication::AuthScreenDeps deps, LinksAndCollectors* services, MediaSessionStarter* mediaSession)
      : registry_(registry),
        texts_(texts),
        localization_(localization),
        deps_(std::move(deps)),
        services_(services),
        mediaSession_(mediaSession) {}
  Gtk::Widget* buildAuthScreen() override { return Gtk::make_managed<authentication::AuthScreen>(deps_); }
  Gtk::Widget* buildSignedIn(const std::string& userId) override {
    // The account's consent decisions decide whether crash reports and telemetry may leave.
    if (services_) services_->followConsents();
    auto signOut = [this] {
      async::spawn(scope_, ignoringFailure(registry_.controller(authentication::authControllerProvider).signOut()));
    };
    // The gate builds the frame whenever it shows it; each frame of this user restores the last one.
    auto shell = [this, userId]() -> Gtk::Widget* {
      const authentication::AuthState* state = registry_.read(authentication::authControllerProvider).valueOrNull();
      if (!state || !state->session || state->session->userId != userId) return Gtk::make_managed<Gtk::Box>();
      shell::ShellInputs inputs;
      inputs.session = *state->session;
      state::ProviderContainer* registry = &registry_;
      // Settings wait for the wipe and see its failure.
      inputs.signOut = [registry] { return registry->controller(authentication::authControllerProvider).signOut(); };
      inputs.ensureFreshSession = [registry] { return freshSession(*registry); };
            return Gtk::make_managed<shell::AppShell>(registry_, std::move(inputs));
    };
    return Gtk::make_managed<authentication::TermsGate>(registry_, shell, signOut);
  }
  // A pending link belongs to whoever was signed in when it came.
  void clearPendingLink() override { registry_.controller(navigation::incomingLinkControllerProvider).clear(); }
  void languageApplied(const std::string& languageCode) override {
    texts_.setLanguage(languageCode);
    localization_.setLocale(languageCode);
    if (mediaSession_ && texts_.catalogue()) mediaSession_->applyControlLabels(*texts_.catalogue());
  }

 private:
  state::ProviderContainer& registry_;
  CatalogueTexts& texts_;
  l10n::LocalizationScope& localization_;
  authentication::AuthScreenDeps deps_;
  LinksAndCollectors* services_;
  MediaSessionStarter* mediaSession_;
  async::TaskScope scope_;
};

std::string systemRegion() {
  const auto locales = appearance::systemPreferredLocales();
  return locales.empty() ? std::string() : locales.front().regionCode;
}

}  // namespace

// The splash of the start-up appearance, with a theme of its own until the root view installs its own.
struct AppRootHost::Splash {
  std::unique_ptr<theme::ThemeApplier> applier = std::make_unique<theme::ThemeApplier>();
  std::unique_ptr<CatalogueTexts> texts;
  Gtk::EventBox* page = nullptr;
  sigc::connection drawn;
  ~Splash() { drawn.disconnect(); }
};

namespace {

// Resolves once the splash has painted, or after a moment when it cannot (a window that never
// shows): what follows must not wait for it.
struct SplashPainted {
  Gtk::Widget* page;
  sigc::connection* drawn;
  void operator()(async::Completion<void> done) const {
    *drawn = page->signal_draw().connect(
        [done](const Cairo::RefPtr<Cairo::Context>&) {
          done.resolve();
          return false;
        },
        true);
    Glib::signal_timeout().connect_once([done] { done.resolve(); }, kSplashPaintLimitMs);
  }
  static constexpr unsigned kSplashPaintLimitMs = 250;
};

}  // namespace

async::Task<void> AppRootHost::showSplash(const appearance::AppearanceState& appearance,
                                          std::shared_ptr<const l10n::AppLocalizations> catalogue) {
  if (splash_ || running_) co_return;
  splash_ = std::make_unique<Splash>();
  Splash& s = *splash_;
  const widgets::AppearanceChoice choice = toChoice(appearance);
  const std::string language = languageCodeFor(appearance);
  PlatformAppearance& platform = gtkPlatformAppearance();
  const bool dark = choice.themeMode == widgets::ThemeMode::dark ||
                    (choice.themeMode == widgets::ThemeMode::system && platform.prefersDark());
  const auto themes = theme::rootThemesFor(language, choice.highContrast, choice.pureBlack);
  s.applier->apply(theme::themeInForce(themes, dark ? theme::Brightness::dark : theme::Brightness::light,
                                       platform.highContrast()));
  s.texts = std::make_unique<CatalogueTexts>(std::move(catalogue));
  s.page = Gtk::make_managed<Gtk::EventBox>();
  s.page->set_name("startup-splash");
  s.page->get_style_context()->add_class("corvanta-root");
  s.page->set_hexpand(true);
  s.page->set_vexpand(true);
  s.page->add(*Gtk::make_managed<RestoringSessionScreen>(*s.texts, assetsDir_));
  s.page->show_all();
  gtk_container_add(view_, GTK_WIDGET(s.page->gobj()));
  SplashPainted painted{s.page, &s.drawn};
  co_await async::fromCallback<void>(painted);
}

namespace {

// Resolves once the application paints while the sign-in state is past loading the stored session,
// or after a limit when it does not.
struct FirstPagePainted {
  Gtk::Widget* app;
  AuthStateSource* auth;
  sigc::connection* drawn;
  void operator()(async::Completion<void> done) const {
    AuthStateSource* source = auth;
    *drawn = app->signal_draw().connect(
        [done, source](const Cairo::RefPtr<Cairo::Context>&) {
          if (source->current().phase != AuthPhase::loading) done.resolve();
          return false;
        },
        true);
    Glib::signal_timeout().connect_once([done] { done.resolve(); }, kFirstPageLimitMs);
  }
  static constexpr unsigned kFirstPageLimitMs = 2000;
};

}  // namespace

async::Task<void> AppRootHost::firstPagePainted() {
  if (!running_ || !running_->app || !running_->auth) co_return;
  Running& r = *running_;
  FirstPagePainted painted{r.app, r.auth.get(), &r.firstPage};
  co_await async::fromCallback<void>(painted);
  r.firstPage.disconnect();
}

void AppRootHost::dropSplash() {
  if (!splash_) return;
  splash_->drawn.disconnect();
  if (splash_->page) gtk_widget_destroy(GTK_WIDGET(splash_->page->gobj()));
  splash_.reset();
}

AppRootHost::AppRootHost(GtkContainer* view, std::string assetsDir, engine::BinaryMessenger* messenger,
                         MediaSessionStarter* mediaSession)
    : view_(view), assetsDir_(std::move(assetsDir)), messenger_(messenger), mediaSession_(mediaSession) {}

AppRootHost::~AppRootHost() {
  // An application the page replaced goes before what it uses.
  if (retired_ && retired_->page) retired_->page->unreference();
}

state::ProviderContainer* AppRootHost::registry() const { return running_ ? running_->registry.get() : nullptr; }

void AppRootHost::prepareExit(std::function<void()> saved) {
  if (!running_ || !running_->registry) {
    if (saved) saved();
    return;
  }
  running_->registry->controller(platform::appLifecycleProvider).prepareExit(kExitLimit, std::move(saved));
}

void AppRootHost::stay() {
  if (running_ && running_->registry) running_->registry->controller(platform::appLifecycleProvider).stay();
}

bool AppRootHost::shutDown() {
  if (!running_ || !running_->registry) return true;
  return running_->registry->controller(platform::appLifecycleProvider).shutDown(kExitLimit);
}

CorvantaApp* AppRootHost::app() const { return running_ ? running_->app : nullptr; }

void AppRootHost::startApp(std::unique_ptr<state::ProviderContainer> registry,
                           const appearance::AppearanceState& appearance, std::optional<std::string> startupLink,
                           std::shared_ptr<const l10n::AppLocalizations> catalogue) {
  running_ = std::make_unique<Running>();
  Running& r = *running_;
  r.registry = std::move(registry);
  // The kit's images and icons, and the chat avatar as the seals' source badge.
  widgets::setAssetsDirectory(assetsDir_);
  if (!assetsDir_.empty()) Gtk::IconTheme::get_default()->append_search_path(assetsDir_ + "/icons");
  widgets::ChatAvatarImage::registerAsSealBadge();
  if (messenger_) r.services = installLinksAndCollectors(*r.registry, *messenger_, std::move(startupLink));
  r.texts = std::make_unique<CatalogueTexts>(std::move(catalogue));
  r.appearance = std::make_unique<ControllerAppearance>(*r.registry);
  r.auth = std::make_unique<ControllerAuthSource>(*r.registry);
  r.downloads = std::make_unique<downloads::DownloadWorkerSession>(*r.registry);
  // The first read tells the runner whether closing the window keeps the program in the tray.
  (void)r.registry->read(playback::keepInTrayProvider);
  r.signIn = std::make_unique<authentication::AuthControllerPort>(*r.registry);
  r.qr = std::make_unique<authentication::AuthControllerQrLogin>(*r.registry);
  r.updateGate = std::make_unique<engagement::SignInUpdateGate>(*r.registry);
  r.support = std::make_unique<support::StoredSessionSupportUserName>(*r.registry);
  CatalogueTexts* texts = r.texts.get();
  authentication::AuthScreenDeps screen{*r.signIn, *r.qr, [texts] { return texts->catalogue(); }, *r.texts};
  screen.appearance = r.appearance.get();
  screen.updateGate = r.updateGate.get();
  screen.support = r.support.get();
  screen.systemRegion = systemRegion();
  r.localization.setLocale(texts->catalogue()->localeName());
  r.delegate = std::make_unique<HostDelegate>(*r.registry, *r.texts, r.localization, std::move(screen), r.services.get(),
                                            mediaSession_);
  CorvantaAppDeps deps{*r.appearance, toChoice(appearance), *r.auth, *r.texts, *r.delegate, nullptr, assetsDir_};
  r.app = Gtk::make_managed<CorvantaApp>(std::move(deps));
  widgets::provideLocalizationScope(*r.app, r.localization);
  r.page = r.app;
  gtk_container_add(view_, GTK_WIDGET(r.app->gobj()));
  r.lifecycle =
      std::make_unique<widgets::AppLifecycleWatch>(*r.app, r.registry->controller(platform::appLifecycleProvider));
  r.app->show();
  dropSplash();
}

void AppRootHost::startMissingPlaybackLibrary(const appearance::AppearanceState& appearance, std::string errorText,
                                              std::shared_ptr<const l10n::AppLocalizations> catalogue) {
  // The application started before the library failed to load: the page takes its place. The
  // application leaves the window but is kept, with its registry and what runs in it, for the
  // process: an audio handler made before a failure keeps its neighbours.
  if (running_) {
    if (Gtk::Widget* page = running_->page) {
      page->reference();
      gtk_container_remove(view_, GTK_WIDGET(page->gobj()));
    }
    retired_ = std::move(running_);
  }
  running_ = std::make_unique<Running>();
  running_->texts = std::make_unique<CatalogueTexts>(std::move(catalogue));
  auto* page = Gtk::make_managed<MissingPlaybackLibraryApp>(toChoice(appearance), languageCodeFor(appearance),
                                                            errorText, *running_->texts);
  running_->page = page;
  gtk_container_add(view_, GTK_WIDGET(page->gobj()));
  page->show();
  dropSplash();
}

}  // namespace corvanta::app
