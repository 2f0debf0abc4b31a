#pragma once

// The system media session: the records the audio handler publishes (the current item, the queue
// and the playback state), the rules that shape them, the start of the media-session service that
// holds the one audio handler, and the playback panel port. On the desktop the session keeps what
// it receives for the media bridge, which forwards it to the runner's MPRIS2 service and tray.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "engine/encodable_value.h"
#include "features/playback/data/playback_control_labels.h"
#include "features/playback/data/player_stream.h"

namespace corvanta::engine {
class BinaryMessenger;
class MethodChannel;
}  // namespace corvanta::engine

namespace corvanta::playback {

enum class SystemRepeatMode { none, all, one };
enum class SystemShuffleMode { none, all };
enum class SystemProcessingState { idle, ready };
enum class SystemAction { seek, setShuffleMode, setRepeatMode };

struct SystemMediaItem {
  std::string id;
  std::string title;
  std::string album;
  std::optional<std::string> artist;
  std::optional<std::chrono::seconds> duration;
  std::optional<std::string> artworkUri;
  bool playable = true;

  bool operator==(const SystemMediaItem&) const = default;
};

// What a system media item is made from: the fields of a media item that the session shows.
struct MediaItemFacts {
  std::string mediaId;
  std::string title;
  std::string album;
  std::string sourceTitle;
  std::string artist;
  std::optional<int64_t> durationSeconds;
};

SystemMediaItem systemMediaItem(const MediaItemFacts& item, std::optional<std::string> artworkUri = std::nullopt);

struct MediaControl {
  enum class Kind { previous, play, pause, next, custom };
  Kind kind;
  std::string label;
  std::string icon;    // custom controls only
  std::string action;  // custom controls only

  bool operator==(const MediaControl&) const = default;
};

struct SystemPlaybackState {
  std::vector<MediaControl> controls;
  std::set<SystemAction> systemActions;
  std::vector<int> compactActionIndices;
  SystemShuffleMode shuffleMode = SystemShuffleMode::none;
  SystemRepeatMode repeatMode = SystemRepeatMode::none;
  SystemProcessingState processingState = SystemProcessingState::idle;
  bool playing = false;
  double speed = 1.0;
  std::chrono::microseconds updatePosition{0};
  std::chrono::microseconds bufferedPosition{0};
  std::optional<int> queueIndex;

  bool operator==(const SystemPlaybackState&) const = default;
};

// What the controls binding lent by the shell says now.
struct ControlsReading {
  bool favourite = false;
  bool shuffle = false;
};

// The audio handler's state that a publication reads.
struct HandlerReading {
  int queueIndex = -1;
  int queueLength = 0;
  bool wantsPlay = false;
  bool failed = false;
  bool buffering = false;
  bool playerPlaying = false;
  bool opening = false;    // an open is running
  bool throttled = false;  // the service asked to wait
  SystemRepeatMode repeatMode = SystemRepeatMode::none;
  std::optional<ControlsReading> controls;  // none without a binding
  bool currentHasDuration = false;
  std::chrono::microseconds position{0};
  std::chrono::microseconds buffered{0};

  bool hasCurrent() const { return queueIndex >= 0 && queueIndex < queueLength; }
};

bool canGoNext(const HandlerReading& handler);
bool canGoPrevious(const HandlerReading& handler);

// The playback state to publish; the labels of the standard controls are `labels`.
SystemPlaybackState systemPlaybackState(const HandlerReading& handler, const PlaybackControlLabels& labels);

struct PlaybackWidgetSnapshot {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> artworkUri;
  bool playing = false;
  bool canGoPrevious = false;
  bool canGoNext = false;
  std::string playLabel;
  std::string pauseLabel;
  std::string previousLabel;
  std::string nextLabel;

  // "artworkPath" is the local path of a "file" artwork URI, else null.
  engine::EncodableValue toPlatformMap() const;
};

PlaybackWidgetSnapshot playbackWidgetSnapshot(const std::optional<SystemMediaItem>& published,
                                              const HandlerReading& handler, const PlaybackControlLabels& labels);

// The playback panel of mobile systems. The desktop builds it disabled and nothing leaves the
// process; enabled, it calls "update" on "corvanta/playback_widget".
class AndroidPlaybackWidget {
 public:
  AndroidPlaybackWidget();
  explicit AndroidPlaybackWidget(engine::BinaryMessenger& messenger);
  ~AndroidPlaybackWidget();

  bool enabled() const { return channel_ != nullptr; }
  // A missing native side or a platform error is ignored.
  void publish(const PlaybackWidgetSnapshot& snapshot);

 private:
  std::unique_ptr<engine::MethodChannel> channel_;
};

// The settings the service starts with; only mobile systems read them.
struct AudioServiceConfig {
  std::string notificationChannelId;
  std::string notificationChannelName;
  std::string notificationIcon = "drawable/ic_stat_corvanta";
  bool resumeOnClick = true;
  bool showBadge = false;
  bool clickOpensApp = true;
  bool ongoing = false;
  bool stopForegroundOnPause = true;
  std::chrono::seconds fastForwardInterval{10};
  std::chrono::seconds rewindInterval{10};
  bool preloadArtwork = false;
};

// The media session as the desktop has it: it keeps the latest item, queue and state and tells
// whoever listens.
class SystemMediaSession {
 public:
  explicit SystemMediaSession(AudioServiceConfig config) : config_(std::move(config)) {}

  const AudioServiceConfig& config() const { return config_; }

  void publishItem(std::optional<SystemMediaItem> item);
  void publishQueue(std::vector<SystemMediaItem> queue);
  void publishState(SystemPlaybackState state);

  const std::optional<SystemMediaItem>& item() const { return item_; }
  const std::vector<SystemMediaItem>& queue() const { return queue_; }
  const SystemPlaybackState& state() const { return state_; }

  Broadcast<std::optional<SystemMediaItem>> itemChanges;
  Broadcast<std::vector<SystemMediaItem>> queueChanges;
  Broadcast<SystemPlaybackState> stateChanges;

 private:
  AudioServiceConfig config_;
  std::optional<SystemMediaItem> item_;
  std::vector<SystemMediaItem> queue_;
  SystemPlaybackState state_;
};

// The publishing half of the audio handler: it keeps the published item and hands the session and
// the panel complete records, read from the handler's state and the labels in force.
class SystemMediaPublisher {
 public:
  SystemMediaPublisher(SystemMediaSession& session, AndroidPlaybackWidget& panel) : session_(session), panel_(panel) {}

  // Publishes the item (none clears it) as the session's current item, then the panel snapshot.
  void publishMediaItem(std::optional<SystemMediaItem> item, const HandlerReading& handler);
  void publishQueue(std::vector<SystemMediaItem> queue) { session_.publishQueue(std::move(queue)); }
  // Publishes the playback state, then the panel snapshot.
  void notifySystem(const HandlerReading& handler);

  const std::optional<SystemMediaItem>& publishedItem() const { return publishedItem_; }

 private:
  SystemMediaSession& session_;
  AndroidPlaybackWidget& panel_;
  std::optional<SystemMediaItem> publishedItem_;
};

// What the session asks of the one audio handler of the process.
class AudioServiceHandler {
 public:
  virtual ~AudioServiceHandler() = default;
  // Publishes the playback state (and the panel snapshot) again.
  virtual void notifySystem() = 0;
};

// Starts the media-session service once: configures it with `channelName`, creates the handler
// with `createHandler` (given the session it publishes to) and keeps it for the rest of the process.
// Throws std::logic_error when the handler exists already; errors of `createHandler` propagate.
SystemMediaSession& initializeAudioService(
    const std::string& channelName,
    const std::function<std::shared_ptr<AudioServiceHandler>(SystemMediaSession&)>& createHandler);

bool audioHandlerReady();

// The start-up starts the service once the player library is in, which comes after the first
// screens: it says a start is on its way (expectAudioService) and when it ended, with or without a
// handler (audioServiceSettled). Meanwhile a command that needs the handler waits for it rather than
// find none and be lost.
void expectAudioService();
void audioServiceSettled();
// Ends at once unless a start is on its way; else once it has ended.
async::Task<void> audioServiceStarted();
// Runs `action` now unless a start is on its way; else once it has ended, in the order given.
void whenAudioServiceStarted(std::function<void()> action);
// The handler, null until the service started.
AudioServiceHandler* audioHandler();
// The session, null until the service started.
SystemMediaSession* systemMediaSession();

// Forgets the handler and the session, for tests that start the service more than once.
void resetAudioServiceForTests();

}  // namespace corvanta::playback
