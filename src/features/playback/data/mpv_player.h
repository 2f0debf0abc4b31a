#pragma once

// The libmpv player: one libmpv instance whose events reach the main loop through its wake-up
// callback, one drain job at a time.

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "features/playback/data/player_port.h"

typedef struct mpv_handle mpv_handle;
struct mpv_event;
struct mpv_node;
typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace corvanta::engine {
class PluginRegistry;
}

namespace corvanta::plugins {
struct MpvApi;
class LoadedPlayerLibrary;
class VideoOutput;
class VideoSurface;
}  // namespace corvanta::plugins

namespace corvanta::playback {

struct MpvPlayerOptions {
  std::string audioOutput;              // "ao"; empty keeps libmpv's choice
  std::string videoOutput = "libmpv";   // "vo"; video is drawn through the render API
};

class MpvPlayer final : public Player, public std::enable_shared_from_this<MpvPlayer> {
 public:
  // A started libmpv instance, or null with the reason in `error`.
  static std::shared_ptr<MpvPlayer> create(std::shared_ptr<plugins::LoadedPlayerLibrary> library,
                                           const MpvPlayerOptions& options, std::string* error);
  ~MpvPlayer() override;
  MpvPlayer(const MpvPlayer&) = delete;
  MpvPlayer& operator=(const MpvPlayer&) = delete;

  void open(const std::string& location, std::optional<std::chrono::microseconds> start,
            PlayerDone done) override;
  void play(PlayerDone done) override;
  void pause(PlayerDone done) override;
  void stop(PlayerDone done) override;
  void seek(std::chrono::microseconds position, PlayerDone done) override;
  void setVolume(double volume, PlayerDone done) override;
  void setRate(double rate, PlayerDone done) override;
  void setAudioTrack(const std::string& id, PlayerDone done) override;
  void setSubtitleTrack(const std::string& id, PlayerDone done) override;
  MpvPlayer* mpv() override { return this; }
  // The position libmpv reads now (the reported one can be up to a reading interval old).
  std::chrono::microseconds currentPosition() override;

  // Sets a libmpv property from its text form (as the command line would write it).
  void setProperty(const std::string& name, const std::string& value, PlayerDone done);

  // A new video surface for this player. The player frees the surface's render context before it
  // destroys its handle, whoever holds the surface then.
  std::shared_ptr<plugins::VideoSurface> createVideoSurface(plugins::VideoOutput& output);

  mpv_handle* handle() const { return handle_; }

  // The text of the subtitle line shown now ("sub-text"), empty between lines. Screens that draw
  // subtitles themselves follow it.
  Broadcast<std::string> subtitleText;
  const std::string& currentSubtitleText() const { return subtitleText_; }
  const plugins::MpvApi& api() const;

  struct Wakeup;

 private:
  MpvPlayer(std::shared_ptr<plugins::LoadedPlayerLibrary> library, mpv_handle* handle);
  void start();
  void drain();
  void flushError();
  void dispatch(const mpv_event& event);
  void onProperty(uint64_t id, const void* property);
  void onFileEnded(const mpv_event& event);
  void refreshFlags();
  // The position and buffered position are read, not observed: once a second while they move,
  // more often for a moment after playback starts, and at once at each start, seek and pause.
  bool readNumber(const char* name, double* value) const;
  void readTimes();
  void readFromStart();
  void scheduleReadings();
  void stopReadings();
  void stopFollowingEnd();
  void onReadingDue();
  // Whether libmpv has an audio or a video output for the current file.
  bool hasOutput() const;
  void runDeferredSeek(bool loaded);
  void setFlag(const char* name, bool value, PlayerDone done);
  void command(const std::vector<std::string>& args, PlayerDone done);
  // Both answer the request's id, or 0 when libmpv refused it at once (`done` then hears so later).
  uint64_t namedCommand(const std::vector<std::pair<std::string, std::string>>& args, PlayerDone done);
  uint64_t send(mpv_node& node, PlayerDone done);
  bool isCurrentEntry(int64_t entry) const;
  void onOpenReply(const mpv_event& event);
  uint64_t remember(PlayerDone done);
  void finish(uint64_t id, int status);
  void failLater(PlayerDone done, int status);
  std::string errorText(int status) const;

  std::shared_ptr<plugins::LoadedPlayerLibrary> library_;
  mpv_handle* handle_ = nullptr;
  std::unique_ptr<Wakeup> wakeup_;
  uint64_t nextRequest_ = 1;
  std::map<uint64_t, PlayerDone> pending_;
  std::vector<std::weak_ptr<plugins::VideoSurface>> surfaces_;

  bool paused_ = true;
  bool fileActive_ = false;
  bool loading_ = false;       // until the file is loaded (seeks wait for it)
  bool starting_ = false;      // until playback starts (the outputs are open and fed)
  int pendingOpens_ = 0;       // opens libmpv has not answered yet
  int64_t currentEntry_ = 0;   // the playlist entry of the newest open, once answered
  bool staleFile_ = false;     // the file that started last belongs to an older open
  std::set<uint64_t> openRequests_;
  bool pausedForCache_ = false;
  int64_t displayWidth_ = 0;
  int64_t displayHeight_ = 0;
  std::string subtitleText_;
  std::string lastErrorLog_;  // error lines of libmpv since the file started
  int errorLines_ = 0;
  std::optional<int> pendingError_;
  // A read of the current file ended before the length its answer announced (a stream cut short).
  bool readCut_ = false;
  // A duration libmpv read; reported at the end of the drain, once the warnings queued with it
  // have told whether a read was cut.
  std::optional<std::chrono::microseconds> pendingDuration_;
  GSource* readingSource_ = nullptr;
  int startReadings_ = 0;  // quick readings left until the position moves
  std::optional<std::chrono::microseconds> startPosition_;
  bool bufferedMoving_ = false;
  bool followingEnd_ = false;  // "time-pos" observed in the file's last seconds  // a file ended in this error; reported at the end of the drain
  struct DeferredSeek {
    std::chrono::microseconds position;
    PlayerDone done;
  };
  std::optional<DeferredSeek> deferredSeek_;
};

// The player library the start-up loaded, kept for the players made with the defaults.
void installPlayerLibrary(std::shared_ptr<plugins::LoadedPlayerLibrary> library);
std::shared_ptr<plugins::LoadedPlayerLibrary> installedPlayerLibrary();

// The start-up's player-library step: loads libmpv through the plug-in registered as
// "corvanta/player_library" and installs it. On failure answers false with the text to show.
bool initializePlayerLibrary(engine::PluginRegistry& registry, std::string* error);

// A new player of the installed library with its default outputs, on which configureMpv has been
// started (not waited for). Null with the reason in `error` when none can be made.
std::shared_ptr<MpvPlayer> createDefaultPlayer(std::string* error);

}  // namespace corvanta::playback
