#pragma once

// The root-view starter that fills the engine's view: the application's root view over the real
// controllers, or the page that explains the missing player library.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/startup/media_startup.h"
#include "app/startup/root_view_starter.h"
#include "engine/app_entry.h"

namespace corvanta::engine {
class BinaryMessenger;
}

namespace corvanta::app {

class CorvantaApp;

class AppRootHost : public RootViewStarter {
 public:
  // `messenger` (may be null: tests) carries the links channel; `mediaSession` (may be null) gets the
  // playback controls' labels again on every change of language.
  AppRootHost(GtkContainer* view, std::string assetsDir, engine::BinaryMessenger* messenger = nullptr,
              MediaSessionStarter* mediaSession = nullptr);
  ~AppRootHost() override;

  async::Task<void> showSplash(const appearance::AppearanceState& appearance,
                               std::shared_ptr<const l10n::AppLocalizations> catalogue) override;
  void startApp(std::unique_ptr<state::ProviderContainer> registry, const appearance::AppearanceState& appearance,
                std::optional<std::string> startupLink, std::shared_ptr<const l10n::AppLocalizations> catalogue) override;
  void startMissingPlaybackLibrary(const appearance::AppearanceState& appearance, std::string errorText,
                                   std::shared_ptr<const l10n::AppLocalizations> catalogue) override;
  async::Task<void> firstPagePainted() override;

  // The end of the program, with the main loop still running: the application is detached and
  // `saved` is called once what it keeps of the listener's doing is saved, or kExitLimit after.
  static constexpr std::chrono::milliseconds kExitLimit{CORVANTA_APP_EXIT_LIMIT_MS};
  void prepareExit(std::function<void()> saved);
  // The exit is called off: the application goes on, and that exit's `saved` is never called.
  void stay();
  // The end of the process, after the main loop stopped: the application is detached and what it
  // keeps is saved first, for at most kExitLimit, unless an exit prepared before already took its
  // time. Whether all of it was.
  bool shutDown();

  // The provider registry of the running application (null before startApp or without it).
  state::ProviderContainer* registry() const;
  // The root view (null before startApp).
  CorvantaApp* app() const;

 private:
  struct Running;
  struct Splash;
  // The splash goes once the page that takes its place is in the view.
  void dropSplash();
  GtkContainer* view_;
  std::string assetsDir_;
  engine::BinaryMessenger* messenger_;
  MediaSessionStarter* mediaSession_;
  std::unique_ptr<Running> running_;
  std::unique_ptr<Running> retired_;  // an application the missing-library page replaced
  std::unique_ptr<Splash> splash_;
};

}  // namespace corvanta::app
