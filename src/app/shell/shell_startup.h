#pragma once

// What the signed-in shell does once when it is made: it makes sure the session is fresh, imports the
// user's Telegram folders once, starts the watchers of playback, of the lifecycle and of the network,
// and, after the first frame, reports the start, shows at most one start-up sheet and sends the plays
// recorded offline. It also follows the pending deep link and keeps the crash reports' description of
// the environment current. The consents, the crash reporter and the download worker are the root's,
// which sets them up once for the process.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell_refresh.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/navigation/domain/incoming_link.h"
#include "core/telemetry/telemetry_service.h"
#include "features/playback/domain/playback_state.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::shell {

// What the one-time folder import looks at in the library's last loaded state.
struct FolderImportFacts {
  bool hasState = false;
  bool unavailable = false;       // the library's connection state
  bool importedFolder = false;    // a source group came from an imported Telegram folder
};

using CrashEnvironment = std::map<std::string, diagnostics::DiagnosticValue>;

// What the start-up reaches outside itself; an empty operation does nothing (a step whose owner
// has nothing to do yet).
struct ShellStartupDeps {
  std::string userId;
  std::function<bool()> mounted;
  std::function<const l10n::AppLocalizations&()> texts;
  std::function<void(const std::string& name, const telemetry::Properties& properties)> track;

  // The steps, in their order.
  std::function<ShellUnlisten()> keepPlaylistDownloadWatcher;
  std::function<async::Task<void>()> ensureFreshSession;
  // Delivers the present facts at once, then on every change of the library.
  std::function<ShellUnlisten(std::function<void(const FolderImportFacts&)>)> listenLibrary;
  std::function<async::Task<void>()> syncTelegramFolders;
  std::function<void()> installFailureReporter;
  std::function<ShellUnlisten()> keepArtworkReconnect;
  std::function<void()> watchPlaybackHistory;
  std::function<void()> watchRefreshTriggers;
  std::function<ShellUnlisten()> keepMeteredStatus;
  std::function<const playback::PlaybackState&()> playbackState;
  std::function<ShellUnlisten(std::function<void()>)> listenPlayback;
  // The once-per-shell notice of video on a metered link decides from the playing video's change.
  std::function<void(const std::optional<std::string>& previous, const std::optional<std::string>& next)>
      playingVideoChanged;
  // A snack bar that stays until dismissed, with a retry action.
  std::function<void(const std::string& text, std::function<void()> retry)> showLastingNotice;
  std::function<async::Task<void>(library::MediaItem)> select;
  // Publishes the state to the tray again and refreshes the system media controls.
  std::function<void()> refreshTrayAndControls;
  std::function<void()> watchQueuePaging;
  std::function<void(std::function<void()>)> afterFirstFrame;

  // The first frame.
  std::function<std::optional<std::int64_t>()> coldStartMs;
  std::function<async::Task<std::vector<std::string>>()> unseenProcessExits;
  // True when the sheet was shown.
  std::function<async::Task<bool>()> showUpdateGate;
  std::function<async::Task<bool>()> showBatteryHelp;
  std::function<async::Task<void>()> showWhatsNew;
  std::function<void()> loadAccountSettings;
  std::function<async::Task<void>()> syncRecentPlays;

  // The crash reports' description of the environment, for a locale.
  std::function<async::Task<CrashEnvironment>(std::string locale)> crashEnvironment;
  std::function<void(CrashEnvironment)> describeCrashEnvironment;

  // The pending deep link. `listenIncomingLink` delivers the present link at once.
  std::function<ShellUnlisten(std::function<void(const std::optional<navigation::IncomingLink>&)>)>
      listenIncomingLink;
  std::function<std::optional<navigation::IncomingLink>()> incomingLink;
  std::function<bool(const std::string& userId)> linkBelongsTo;
  std::function<void()> clearLink;
  std::function<void(std::function<void()>)> afterNextFrame;
  std::function<void(const std::string& playlistId)> openPlaylist;
  // Consumes the link itself.
  std::function<void(const navigation::IncomingLink&)> openIncomingMedia;
  std::function<void(std::optional<std::string> itemId)> openRoadmap;
  std::function<void(int tab)> selectTab;
  std::function<void(const std::string& platform)> showPlatformInterest;
};

class ShellStartup {
 public:
  explicit ShellStartup(ShellStartupDeps deps);
  ~ShellStartup();
  ShellStartup(const ShellStartup&) = delete;
  ShellStartup& operator=(const ShellStartup&) = delete;

  // Once, when the shell is made.
  void initializeShell();
  void firstFrame();
  async::Task<void> showStartupSheets();
  // At the shell's first locale and on every change of it.
  void describeCrashEnvironment(std::string locale);
  // Follows the pending deep link for the life of the shell.
  void watchPendingLink();

  bool folderImportStarted() const { return folderImportStarted_; }

 private:
  static async::Task<void> ignoringFailure(async::Task<void> task);
  static async::Task<void> reportExits(ShellStartup* self);
  static async::Task<void> sheets(ShellStartup* self);
  static async::Task<void> describe(ShellStartup* self, std::string locale);
  void run(async::Task<void> task);
  bool mounted() const { return !deps_.mounted || deps_.mounted(); }
  void track(const std::string& name, const telemetry::Properties& properties = {});
  void libraryChanged(const FolderImportFacts& facts);
  void playbackChanged();
  void linkChanged(const std::optional<navigation::IncomingLink>& link);
  void followLink(const navigation::IncomingLink& link);

  ShellStartupDeps deps_;
  bool folderImportStarted_ = false;
  bool initialized_ = false;
  // The playback readings the listeners compare with.
  std::optional<std::string> playingVideo_;
  std::optional<std::string> lastSkippedId_;
  std::optional<playback::PlaybackFailure> lastFailure_;
  struct TrayTriple {
    bool shuffle = false;
    playback::PlaybackRepeatMode repeat = playback::PlaybackRepeatMode::off;
    bool favorite = false;
    bool operator==(const TrayTriple&) const = default;
  } tray_;
  std::vector<ShellUnlisten> listeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;  // last: its work goes first
};

}  // namespace corvanta::shell
