/*
 * Turns player readings into change reports and feeds the program's settings to libmpv. The
 * reading setters share one pattern: an unchanged value is dropped, a changed one goes into state_
 * first and out on its stream second, so a listener that reads state() during delivery finds the
 * new value. Settings travel as a chain in which the answer to one property starts the next,
 * holding the player only weakly between steps so that a waiting chain does not keep it alive.
 */
#include "features/playback/data/player_port.h"

#include "features/playback/data/mpv_player.h"

namespace corvanta::playback {

void Player::setPlaying(bool value) {
  if (state_.playing == value) return;
  state_.playing = value;
  streams.playing.emit(value);
}

void Player::setCompleted(bool value) {
  if (state_.completed == value) return;
  state_.completed = value;
  streams.completed.emit(value);
}

void Player::setBuffering(bool value) {
  if (state_.buffering == value) return;
  state_.buffering = value;
  streams.buffering.emit(value);
}

void Player::setPosition(std::chrono::microseconds value) {
  if (state_.position == value) return;
  state_.position = value;
  streams.position.emit(value);
}

void Player::setDuration(std::chrono::microseconds value, bool readWhole) {
  // A change of the flag alone is reported too, with the same duration again, because lengthToShow
  // can judge that duration differently once the file was read whole.
  if (state_.duration == value && state_.durationReadWhole == readWhole) return;
  state_.durationReadWhole = readWhole;
  state_.duration = value;
  streams.duration.emit(value);
}

std::optional<std::chrono::microseconds> lengthToShow(std::optional<std::int64_t> statedSeconds,
                                                      std::chrono::microseconds read, bool readWhole) {
  if (read <= std::chrono::microseconds::zero()) return std::nullopt;
  const std::int64_t stated = statedSeconds.value_or(0);
  if (stated <= 0 || readWhole) return read;
  // A difference of exactly one second still passes. With 200 s stated, a read of 200.4 s is shown
  // as 200.4 s and a read of 90 s gives none; the same 90 s with readWhole set has already
  // returned above.
  if (std::chrono::abs(read - std::chrono::seconds(stated)) > std::chrono::seconds(1)) return std::nullopt;
  return read;
}

void Player::setBuffered(std::chrono::microseconds value) {
  if (state_.buffered == value) return;
  state_.buffered = value;
  streams.buffered.emit(value);
}

void Player::setVolumeReading(double value) {
  if (state_.volume == value) return;
  state_.volume = value;
  streams.volume.emit(value);
}

void Player::setRateReading(double value) {
  if (state_.rate == value) return;
  state_.rate = value;
  streams.rate.emit(value);
}

void Player::setTracks(PlayerTracks value) {
  if (state_.tracks == value) return;
  state_.tracks = std::move(value);
  // The parameter was moved from just above, so the stored tracks are what goes out.
  streams.tracks.emit(state_.tracks);
}

void Player::setPicture(std::optional<PictureSize> value) {
  if (state_.picture == value) return;
  state_.picture = value;
  streams.picture.emit(value);
}

const std::vector<MpvSetting>& programMpvSettings() {
  static const std::vector<MpvSetting> settings = {
      {"cache", "yes"},                     // the demuxer cache also for local files
      {"demuxer-max-bytes", "134217728"},   // 128 MiB ahead
      {"demuxer-max-back-bytes", "67108864"},  // 64 MiB behind
      {"demuxer-readahead-secs", "120"},
      {"cache-secs", "120"},
      {"network-timeout", "15"},
      {"force-seekable", "yes"},            // streams through the proxy do not always say so
  };
  return settings;
}

namespace {

void applyFrom(std::weak_ptr<MpvPlayer> weak, std::shared_ptr<const std::vector<MpvSetting>> settings, size_t index,
               std::function<void()> done) {
  auto player = weak.lock();
  // A player that went away between two steps ends the chain like the end of the list does, and
  // done still runs.
  if (!player || index >= settings->size()) {
    if (done) done();
    return;
  }
  const MpvSetting& setting = (*settings)[index];
  player->setProperty(setting.name, setting.value,
                      [weak, settings, index, done = std::move(done)](std::optional<std::string> error) mutable {
                        if (error) {
                          // Playback works with what was set so far.
                          if (done) done();
                          return;
                        }
                        applyFrom(weak, settings, index + 1, std::move(done));
                      });
}

}  // namespace

void applyMpvSettings(Player& player, std::vector<MpvSetting> settings, std::function<void()> done) {
  MpvPlayer* mpv = player.mpv();
  if (!mpv) {
    if (done) done();
    return;
  }
  // The list is moved into shared storage because the steps outlive this call when the player
  // answers later.
  applyFrom(mpv->weak_from_this(), std::make_shared<const std::vector<MpvSetting>>(std::move(settings)), 0,
            std::move(done));
}

void configureMpv(Player& player, std::function<void()> done) {
  applyMpvSettings(player, programMpvSettings(), std::move(done));
}

void SystemAudioFocus::activate(std::function<void(bool granted)> done) {
  if (done) done(true);
}

void SystemAudioFocus::release(std::function<void()> done) {
  if (done) done();
}

}  // namespace corvanta::playback
