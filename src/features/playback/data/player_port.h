#pragma once

// The ports through which the audio handler reaches the platform: the media player (libmpv behind
// `MpvPlayer`), the thin `MediaKitPlayer` wrapper with the program's libmpv settings, and audio focus.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/playback/data/player_stream.h"

namespace corvanta::playback {

class MpvPlayer;

// Outcome of a player command: no value once the player accepted it, else the player's reason.
using PlayerDone = std::function<void(std::optional<std::string> error)>;

struct PlayerTrack {
  std::string id;  // "auto" and "no" are the pseudo-tracks; any other id is a real track
  std::string title;
  std::string language;

  bool isReal() const { return id != "auto" && id != "no"; }
  bool operator==(const PlayerTrack&) const = default;
};

struct PlayerTracks {
  // Each list starts with the "auto" and "no" pseudo-tracks.
  std::vector<PlayerTrack> audio{{"auto", "", ""}, {"no", "", ""}};
  std::vector<PlayerTrack> subtitle{{"auto", "", ""}, {"no", "", ""}};
  std::vector<PlayerTrack> video{{"auto", "", ""}, {"no", "", ""}};
  std::string audioId = "auto";
  std::string subtitleId = "auto";

  bool operator==(const PlayerTracks&) const = default;
};

// The decoded picture's size (the rectangle at 0,0), once the player knows it.
struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

struct PlayerState {
  bool playing = false;
  bool completed = false;
  bool buffering = false;
  std::chrono::microseconds position{0};
  std::chrono::microseconds duration{0};
  // The duration was read from every byte the player asked for: no read of the file was cut short
  // before it, so it is the file's own length (its header, its last page or its whole length), not
  // an estimate from the part that arrived.
  bool durationReadWhole = false;
  std::chrono::microseconds buffered{0};  // how far the demuxer cache reaches
  double volume = 100.0;                  // libmpv's scale, 0 to 100
  double rate = 1.0;
  PlayerTracks tracks;
  std::optional<PictureSize> picture;
};

// Every report a player makes, delivered on the main loop.
struct PlayerStreams {
  Broadcast<bool> playing;
  Broadcast<bool> completed;
  Broadcast<bool> buffering;
  Broadcast<std::chrono::microseconds> position;
  Broadcast<std::chrono::microseconds> duration;
  Broadcast<std::chrono::microseconds> buffered;
  Broadcast<double> volume;
  Broadcast<double> rate;
  Broadcast<std::string> error;
  Broadcast<PlayerTracks> tracks;
  Broadcast<std::optional<PictureSize>> picture;
};

// A media player: commands complete through their callback once the player accepted them;
// state changes arrive on `streams` and are readable at once from `state()`.
class Player {
 public:
  virtual ~Player() = default;

  const PlayerState& state() const { return state_; }
  PlayerStreams streams;

  // Opens `location` (a file path or URL) as the only media, at `start` when given, and plays it.
  virtual void open(const std::string& location, std::optional<std::chrono::microseconds> start,
                    PlayerDone done) = 0;
  virtual void play(PlayerDone done) = 0;
  virtual void pause(PlayerDone done) = 0;
  virtual void stop(PlayerDone done) = 0;
  virtual void seek(std::chrono::microseconds position, PlayerDone done) = 0;
  virtual void setVolume(double volume, PlayerDone done) = 0;
  virtual void setRate(double rate, PlayerDone done) = 0;
  // "no" turns the track kind off, "auto" lets the player choose.
  virtual void setAudioTrack(const std::string& id, PlayerDone done) = 0;
  virtual void setSubtitleTrack(const std::string& id, PlayerDone done) = 0;

  // The libmpv player behind this one, when it is one (for its properties, such as "af").
  virtual MpvPlayer* mpv() { return nullptr; }
  // The position now, where a player reports it less often than it moves.
  virtual std::chrono::microseconds currentPosition() { return state_.position; }

 protected:
  // Record a reading and report it when it changed.
  void setPlaying(bool value);
  void setCompleted(bool value);
  void setBuffering(bool value);
  void setPosition(std::chrono::microseconds value);
  // `readWhole` is recorded before the duration is reported.
  void setDuration(std::chrono::microseconds value, bool readWhole = false);
  void setBuffered(std::chrono::microseconds value);
  void setVolumeReading(double value);
  void setRateReading(double value);
  void setTracks(PlayerTracks value);
  void setPicture(std::optional<PictureSize> value);
  void reportError(const std::string& text) { streams.error.emit(text); }

 private:
  PlayerState state_;
};

// The length to show of an item that states `statedSeconds` (none or 0: unknown) once the player
// reads `read` from its file; none keeps what is shown. A file read whole (`readWhole`) gives its
// own length, whatever the item says. A stream cut short reads as an estimate from the part that
// arrived, which is no length: it is taken only within a second of the stated length, as the same
// length told more exactly. A file not loaded yet reads as zero, no length either.
std::optional<std::chrono::microseconds> lengthToShow(std::optional<std::int64_t> statedSeconds,
                                                      std::chrono::microseconds read, bool readWhole);

// The libmpv properties every player of the program gets, in the order they are set.
struct MpvSetting {
  const char* name;
  const char* value;
};
const std::vector<MpvSetting>& programMpvSettings();

// Sets programMpvSettings() one after another, each after the previous one was accepted. The first
// one the player refuses ends the run silently, leaving the rest unset. `done` runs at the end in
// every case; a player that is not libmpv has nothing to configure.
void configureMpv(Player& player, std::function<void()> done = {});

// The same for any list of settings.
void applyMpvSettings(Player& player, std::vector<MpvSetting> settings, std::function<void()> done = {});

// The thin port the audio handler plays through; the controller binds to the same `player`.
class MediaKitPlayer {
 public:
  explicit MediaKitPlayer(std::shared_ptr<Player> player) : player(std::move(player)) {}

  void open(const std::string& location, std::optional<std::chrono::microseconds> start, PlayerDone done) {
    player->open(location, start, std::move(done));
  }
  void play(PlayerDone done) { player->play(std::move(done)); }
  void pause(PlayerDone done) { player->pause(std::move(done)); }
  void stop(PlayerDone done) { player->stop(std::move(done)); }
  void seek(std::chrono::microseconds position, PlayerDone done) { player->seek(position, std::move(done)); }
  std::chrono::microseconds position() const { return player->currentPosition(); }
  std::chrono::microseconds buffered() const { return player->state().buffered; }

  std::shared_ptr<Player> player;
};

// The platform's audio session. On the desktop focus is always granted and neither interruptions
// nor output losses are ever reported; platforms that have them override this.
class SystemAudioFocus {
 public:
  enum class Interruption { began, ended };

  virtual ~SystemAudioFocus() = default;
  // Answers whether the platform granted focus.
  virtual void activate(std::function<void(bool granted)> done);
  virtual void release(std::function<void()> done);

  Broadcast<Interruption> interruptions;
  Broadcast<bool> becomingNoisy;  // the value carries nothing; every report means output was lost
};

}  // namespace corvanta::playback
