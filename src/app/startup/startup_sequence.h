#pragma once

// The application's start-up, run once by the entry point:
//   mark the stopwatch; initialise the toolkit binding ("binding"); install the early crash capture;
//   read the appearance ("appearance"); load the catalogue ("localizations"); show the splash; load
//   the player library ("player_library", guarded); when it loaded: hand the playback-control labels
//   to the media session, start it ("media_session"), bind the media bridge ("mpris"), take the
//   start-up link; then start one root view in the splash's place.
// When the media session or the bridge fails to start, the error goes to the crash capture and the
// missing-playback-library page shows it, so the window is never left empty.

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
