#include "app/startup/startup_sequence.h"

#include <glib.h>

#include "app/appearance/appearance_controller.h"
#include "app/appearance/system_locales.h"
#include "app/startup/app_start.h"
#include "app/startup/core_wiring.h"
#include "app/startup/media_startup.h"
#include "app/startup/player_library_loader.h"
#include "app/startup/root_view_starter.h"
#include "core/async/task_scope.h"
#include "core/diagnostics/early_crash_capture.h"
#include "core/state/provider.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "features/authentication/application/local_data_wipe.h"
#include "features/playback/data/system_media_session.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::app {
namespace {

std::string textOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

async::Task<std::shared_ptr<const l10n::AppLocalizations>> loadLocalizations(std::optional<appearance::Locale> stored,
                                                                             std::vector<appearance::Locale> system) {
  co_return startupLocalizations(stored, system);
}

async::Task<void> startMedia(MediaSessionStarter* session, MediaBridgeBinder* bridge,
                             std::shared_ptr<const l10n::AppLocalizations> catalogue,
                             state::ProviderContainer* registry) {
  session->applyControlLabels(*catalogue);
  co_await AppStart::measure<void>(kStageMediaSession,
                                   session->start(playbackNotificationChannelName(*catalogue), *registry));
  co_await AppStart::measure<void>(kStageMpris, bridge->bind());
}

}  // namespace

async::Task<void> RootViewStarter::showSplash(const appearance::AppearanceState&,
                                              std::shared_ptr<const l10n::AppLocalizations>) {
  co_return;
}

async::Task<void> RootViewStarter::firstPagePainted() { co_return; }

std::shared_ptr<const l10n::AppLocalizations> startupLocalizations(const std::optional<appearance::Locale>& stored,
                                                                   const std::vector<appearance::Locale>& systemLocales) {
  appearance::Locale locale =
      stored ? *stored : appearance::plainLocale(appearance::resolveSupportedLanguage(systemLocales));
  return l10n::AppLocalizationsDelegate().load(locale.toString());
}

std::optional<std::string> startupLinkFrom(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  const std::string& first = arguments.front();
  if (!g_uri_is_valid(first.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr)) return std::nullopt;
  return first;
}

std::string playbackNotificationChannelName(const l10n::AppLocalizations&) {
  // The catalogue has no entry for the channel's name yet.
  return "Music playback";
}

async::Task<void> runStartup(StartupEnvironment env) {
  AppStart::mark();
  AppStart::measureSync(kStageBinding, [&env] {
    if (env.initializeBinding) env.initializeBinding();
  });
  diagnostics::EarlyCrashCapture::install();
  // Temporary copies that writes of an earlier run left when it was cut off (a crash, a kill, the
  // exit's limit) may hold any user's data; they go in the background. Writes under way, of this run
  // or of another process, stay.
  static auto* sweeping = new async::TaskScope();  // lives as long as the process
  async::spawn(*sweeping,
               storage::sweepLeftoverTemporaries(storage::leftoverPlaces(storage::AppDirectories::current())));

  auto read = env.readAppearance;
  if (!read) read = [] { return appearance::readStartupAppearance(); };
  const appearance::AppearanceState appearance = co_await AppStart::measure(kStageAppearance, read());

  const auto systemLocales = env.systemLocales ? env.systemLocales() : appearance::systemPreferredLocales();
  auto catalogue = co_await AppStart::measure(kStageLocalizations, loadLocalizations(appearance.locale, systemLocales));

  // The window shows the splash until the root view takes its place: the first frame waits for
  // neither the player library nor the media session.
  co_await env.rootView->showSplash(appearance, catalogue);

  // The application starts first: the registry, the stored session and its first page. The player
  // library loads once that page has painted, mostly on a thread of its own: loading it holds the
  // dynamic loader's lock for a quarter of a second, which the first page's own work takes too (a
  // thread started, a module opened, a thread's first C++ object kept) and would wait for. The media
  // session follows it; a command that needs it before waits for it.
  auto registry = std::make_unique<state::ProviderContainer>(coreWiring());
  // One registry for the whole run: the audio handler takes its neighbours from the same one the
  // application's screens use, which the root view keeps for the process.
  state::ProviderContainer* running = registry.get();
  playback::expectAudioService();
  env.rootView->startApp(std::move(registry), appearance, startupLinkFrom(env.arguments), catalogue);
  co_await env.rootView->firstPagePainted();

  std::optional<std::string> playerLibraryError;
  const auto loadStarted = std::chrono::steady_clock::now();
  try {
    co_await env.playerLibrary->loadInBackground();
  } catch (...) {
    playerLibraryError = textOf(std::current_exception());
  }
  AppStart::record(kStagePlayerLibrary, std::chrono::steady_clock::now() - loadStarted);
  if (playerLibraryError) {
    playback::audioServiceSettled();
    env.rootView->startMissingPlaybackLibrary(appearance, *playerLibraryError, catalogue);
    co_return;
  }

  std::exception_ptr mediaError;
  try {
    co_await startMedia(env.mediaSession, env.mediaBridge, catalogue, running);
  } catch (...) {
    mediaError = std::current_exception();
  }
  playback::audioServiceSettled();
  if (mediaError) {
    // Without a media session the player cannot work; say so rather than leave the window empty.
    async::reportUnhandledError(mediaError);
    env.rootView->startMissingPlaybackLibrary(appearance, textOf(mediaError), catalogue);
  }
}

}  // namespace corvanta::app
