#pragma once

// The media bridge: the application's side of "corvanta/mpris". The runner owns the desktop's media
// controls (MPRIS2, the tray and its menu, the track notification, the window); all playback logic
// stays here. The bridge sends the runner one complete state map ("updateState") whenever the audio
// handler publishes a new item or state or the player's volume changes, and carries the runner's
// commands back to the handler, the player and the tray callbacks of the app shell.
//
//   auto& bridge = LinuxMprisBridge::instance();
//   bridge.attachMessenger(host->messenger);
//   co_await bridge.initialize(handler, *systemMediaSession());
//   bridge.bindTray(binding);   // the signed-in frame

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "engine/encodable_value.h"
#include "features/playback/data/player_stream.h"
#include "features/playback/data/system_media_session.h"
#include "features/playback/domain/playback_state.h"

namespace corvanta::engine {
class BinaryMessenger;
class MethodChannel;
struct MethodCall;
class MethodResult;
}  // namespace corvanta::engine

namespace corvanta::playback {

class CorvantaAudioHandler;

inline constexpr char kMediaBridgeChannel[] = "corvanta/mpris";

// What the app shell lends the bridge for the tray menu and the MPRIS shuffle and loop controls.
// The actions end when their effect has completed; they must not be capturing coroutine lambdas
// (call a member or free coroutine from a plain lambda instead).
struct TrayBinding {
  // Tray texts by key: "play", "pause", "next", "previous", "addFavorite", "removeFavorite", "show", "quit".
  std::map<std::string, std::string> labels;
  std::function<bool()> isFavorite;
  std::function<async::Task<void>()> toggleFavorite;
  std::function<bool()> shuffle;
  std::function<PlaybackRepeatMode()> repeat;
  std::function<async::Task<void>(bool)> setShuffle;
  std::function<async::Task<void>(PlaybackRepeatMode)> setRepeat;
};

// The readings the shell gives the audio handler so that its published state offers the favourite
// control and the shuffle and repeat actions. Store `reading()` in the handler's `controlsBinding`.
struct SystemControlsBinding {
  std::function<bool()> shuffle;
  std::function<bool()> isFavorite;

  std::function<ControlsReading()> reading() const;
};

// "None", "Playlist", "Track" for off, all, one; and back (none for any other text).
const char* loopStatusName(PlaybackRepeatMode mode);
std::optional<PlaybackRepeatMode> parseLoopStatus(const std::string& text);

// Whether the desktop is told the item plays: playback is wanted and the position moves. While the
// item opens, buffers or recovers (the state's speed is 0) the runner, which moves the position on
// by itself while playing, would show time passing over silence.
bool mprisPlaying(const SystemPlaybackState& state);

// The "updateState" map, keys in the runner's order. Without a tray binding "isFavorite" and
// "shuffle" are false, "loopStatus" is "None" and "trayLabels" is left out.
engine::EncodableValue mprisPayload(bool canGoNext, bool canGoPrevious, const std::optional<SystemMediaItem>& item,
                                    std::int64_t seekRevision, const SystemPlaybackState& state,
                                    const TrayBinding* tray, double volume);

// An error the runner answered a call with.
class MediaBridgeException : public std::runtime_error {
 public:
  MediaBridgeException(std::string code, const std::string& message)
      : std::runtime_error("Media bridge call failed (" + code + "): " + message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

class LinuxMprisBridge {
 public:
  // The one bridge of the process.
  static LinuxMprisBridge& instance();

  LinuxMprisBridge();
  ~LinuxMprisBridge();
  LinuxMprisBridge(const LinuxMprisBridge&) = delete;
  LinuxMprisBridge& operator=(const LinuxMprisBridge&) = delete;

  // The application's side of the engine's messenger; null detaches. Without one nothing is sent.
  void attachMessenger(engine::BinaryMessenger* messenger);

  // Binds the handler (nothing when it is bound already): follows its published item and state and
  // the player's volume, takes the runner's commands and sends the first state, waiting for it.
  async::Task<void> initialize(CorvantaAudioHandler& handler, SystemMediaSession& session);
  // Forgets the handler, its subscriptions and the command handler.
  void dispose();

  void bindTray(std::shared_ptr<const TrayBinding> binding);
  // Forgets the binding when it is the stored one; sends nothing.
  void unbindTray(const std::shared_ptr<const TrayBinding>& binding);
  // Sends the state again (a favourite toggled from the tray, a change of the link's metering).
  void refreshTray();

  // Tells the runner whether closing the window keeps the program in the tray. A runner without the
  // channel is ignored; its other errors raise MediaBridgeException.
  async::Task<void> setKeepInTray(bool keep);

  // What the runner sent; answered once its effect has completed (commands run one at a time).
  void handleSystemCommand(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

  bool bound() const { return handler_ != nullptr; }
  double volume() const { return volume_; }
  const std::shared_ptr<const TrayBinding>& trayBinding() const { return tray_; }

 private:
  void listenForCommands();
  engine::EncodableValue payload() const;
  void publishState();
  async::Task<void> publishStateAndWait();
  async::Task<void> invoke(std::string method, engine::EncodableValue arguments);
  static async::Task<void> runCommand(LinuxMprisBridge* self, std::string method, engine::EncodableValue argument);
  async::Task<void> setPlayerVolume(double volume);

  std::unique_ptr<engine::MethodChannel> channel_;
  CorvantaAudioHandler* handler_ = nullptr;
  std::optional<SystemMediaItem> lastItem_;
  SystemPlaybackState lastState_;
  std::shared_ptr<const TrayBinding> tray_;
  double volume_ = 1.0;
  std::vector<Subscription> subscriptions_;
  async::SerialChain commands_;
  async::TaskScope scope_;
};

}  // namespace corvanta::playback
