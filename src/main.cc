// The application library's entry point, called by the engine inside the runner.

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/presentation/app_root_host.h"
#include "app/startup/media_startup.h"
#include "app/startup/playback_media_session.h"
#include "app/startup/player_library_loader.h"
#include "app/startup/startup_sequence.h"
#include "app/widgets/toolkit_accessibles.h"
#include "core/async/main_context.h"
#include "core/async/task_scope.h"
#include "core/diagnostics/framework_errors.h"
#include "engine/app_entry.h"
#include "features/playback/application/media_bridge_binder.h"

namespace {

void initializeBinding() {
  // GTK is running already; gtkmm's wrappers need their own start.
  Gtk::Main::init_gtkmm_internals();
  // Made when a reader first needs them, or after the first frame: not on the way to it.
  corvanta::widgets::patchToolkitAccessiblesWhenNeeded();
  // An exception that escapes a signal handler is a framework error, not a silent log line.
  Glib::add_exception_handler([] {
    corvanta::diagnostics::reportFrameworkError({std::current_exception(), std::nullopt});
  });
}

// The root view of the one start; kept for the process.
corvanta::app::AppRootHost* startedRoot = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) void corvanta_app_shutdown() {
  if (startedRoot) startedRoot->shutDown();
}

extern "C" __attribute__((visibility("default"))) void corvanta_app_exit(void (*saved)(void*), void* data) {
  auto done = [saved, data] { saved(data); };
  if (!startedRoot) return done();
  startedRoot->prepareExit(done);
}

extern "C" __attribute__((visibility("default"))) void corvanta_app_stay() {
  if (startedRoot) startedRoot->stay();
}

extern "C" __attribute__((visibility("default"))) int corvanta_app_main(const CorvantaAppHost* host) {
  using namespace corvanta;
  if (!host || host->abi_version != CORVANTA_APP_ABI_VERSION || !host->view) return 2;
  // The objects below are bound to the first host's view, messenger and plug-ins, which go with that
  // host's view: a second start would reach them after they are gone.
  static bool started = false;
  if (started) return 3;
  started = true;
  async::captureMainContext();

  // All of these live for the process.
  static auto* playerLibrary = new app::PluginPlayerLibraryLoader(*host->plugins);
  static auto* mediaSession = new app::PlaybackMediaSessionStarter();
  static auto* mediaBridge =
      new playback::LinuxMediaBridgeBinder(host->messenger, [] { return mediaSession->handler(); });
  static auto* rootView = new app::AppRootHost(host->view, host->assets_dir ? host->assets_dir : "", host->messenger,
                                              mediaSession);
  static auto* scope = new async::TaskScope();
  startedRoot = rootView;

  app::StartupEnvironment environment;
  for (int i = 0; i < host->argc; ++i) environment.arguments.emplace_back(host->argv[i] ? host->argv[i] : "");
  environment.initializeBinding = initializeBinding;
  environment.playerLibrary = playerLibrary;
  environment.mediaSession = mediaSession;
  environment.mediaBridge = mediaBridge;
  environment.rootView = rootView;
  async::spawn(*scope, app::runStartup(std::move(environment)));
  return 0;
}
