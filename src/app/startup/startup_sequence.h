#pragma once

// The application's start-up, run once by the entry point:
//   mark the stopwatch; initialise the toolkit binding ("binding"); install the early crash capture;
//   read the appearance ("appearance"); load the catalogue ("localizations"); show the splash; start
//   the one root view in the splash's place, in the registry of the run; meanwhile load the player
//   library ("player_library", mostly off the main thread); when it loaded: hand the playback-control
//   labels to the media session, start it ("media_session") and bind the media bridge ("mpris").
//   Until the media session has started, a command that needs it waits for it.
// When the player library, the media session or the bridge fails, the error of the latter two goes
// to the crash capture and the missing-playback-library page takes the application's place, so the
// window never shows a player that cannot play.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/appearance/domain/appearance_state.h"
#include "app/startup/media_startup.h"
#include "core/async/task.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::app {

class PlayerLibraryLoader;
class RootViewStarter;

inline constexpr const char* kStageBinding = "binding";
inline constexpr const char* kStagePlayerLibrary = "player_library";
inline constexpr const char* kStageAppearance = "appearance";
inline constexpr const char* kStageLocalizations = "localizations";
inline constexpr const char* kStageMediaSession = "media_session";
inline constexpr const char* kStageMpris = "mpris";

struct StartupEnvironment {
  std::vector<std::string> arguments;                        // the entry-point arguments
  std::function<void()> initializeBinding;                   // may be empty
  PlayerLibraryLoader* playerLibrary = nullptr;              // required
  std::function<async::Task<appearance::AppearanceState>()> readAppearance;  // empty: readStartupAppearance()
  std::function<std::vector<appearance::Locale>()> systemLocales;            // empty: the environment's
  MediaSessionStarter* mediaSession = nullptr;               // required
  MediaBridgeBinder* mediaBridge = nullptr;                  // required
  RootViewStarter* rootView = nullptr;                       // required
};

// Runs the whole sequence; it never fails (every error ends in one of the two root views).
async::Task<void> runStartup(StartupEnvironment environment);

// The catalogue of the start-up: the stored language's, else the best match among `systemLocales`.
std::shared_ptr<const l10n::AppLocalizations> startupLocalizations(const std::optional<appearance::Locale>& stored,
                                                                   const std::vector<appearance::Locale>& systemLocales);

// The first entry-point argument when it reads as a URI; further arguments are ignored.
std::optional<std::string> startupLinkFrom(const std::vector<std::string>& arguments);

// The name of the media session's notification channel in the catalogue's language.
std::string playbackNotificationChannelName(const l10n::AppLocalizations& catalogue);

}  // namespace corvanta::app
