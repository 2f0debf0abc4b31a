#pragma once

// Fakes of the audio handler's neighbours: a scripted player, the stored session, the media cache
// with its proxy, the offline library and the playback trace.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/authentication/data/session_store.h"
#include "features/playback/data/audio_handler_ports.h"
#include "features/playback/data/player_port.h"

namespace corvanta::playback::test {

// A player that accepts every command at once (unless told to hold opens) and reports what the
// test makes it report.
class FakePlayer final : public Player {
 public:
  struct Open {
    std::string location;
    std::optional<std::chrono::microseconds> start;
  };

  void open(const std::string& location, std::optional<std::chrono::microseconds> start, PlayerDone done) override {
    opens.push_back({location, start});
    if (holdOpens) {
      heldOpen = std::move(done);
      return;
    }
    setPlaying(false);
    setCompleted(false);
    setPosition(start.value_or(std::chrono::microseconds::zero()));
    // Loads, then plays, as libmpv reports a file that starts.
    setBuffering(true);
    if (durationOfEveryFile) {
      // Unknown until the new file has loaded, as libmpv tells it for each file.
      setDuration(std::chrono::microseconds::zero());
      setDuration(*durationOfEveryFile);
    }
    setBuffering(false);
    setPlaying(true);
    if (done) done(std::nullopt);
  }
  void play(PlayerDone done) override {
    ++plays;
    setPlaying(true);
    if (done) done(std::nullopt);
  }
  void pause(PlayerDone done) override {
    ++pauses;
    setPlaying(false);
    if (done) done(std::nullopt);
  }
  void stop(PlayerDone done) override {
    ++stops;
    setPlaying(false);
    if (done) done(std::nullopt);
  }
  void seek(std::chrono::microseconds position, PlayerDone done) override {
    seeks.push_back(position);
    if (!seeksWaitForBytes) setPosition(position);
    if (done) done(std::nullopt);
  }
  void setVolume(double volume, PlayerDone done) override {
    volumes.push_back(volume);
    setVolumeReading(volume);
    if (done) done(std::nullopt);
  }
  void setRate(double rate, PlayerDone done) override {
    rates.push_back(rate);
    setRateReading(rate);
    if (done) done(std::nullopt);
  }
  void setAudioTrack(const std::string&, PlayerDone done) override {
    if (done) done(std::nullopt);
  }
  void setSubtitleTrack(const std::string&, PlayerDone done) override {
    if (done) done(std::nullopt);
  }

  void reportPosition(std::chrono::microseconds p) { setPosition(p); }
  // `readWhole`: read from the whole file, not from a stream cut short.
  void reportDuration(std::chrono::microseconds d, bool readWhole = false) { setDuration(d, readWhole); }
  void reportBuffering(bool b) { setBuffering(b); }
  void reportPlaying(bool b) { setPlaying(b); }
  void reportCompleted() {
    setCompleted(false);
    setPlaying(false);
    setCompleted(true);
  }
  void reportErrorText(const std::string& text) { reportError(text); }
  void reportNotCompleted() { setCompleted(false); }
  void reportTracks(PlayerTracks tracks) { setTracks(std::move(tracks)); }
  void reportPicture(std::optional<PictureSize> picture) { setPicture(picture); }

  std::vector<Open> opens;
  int plays = 0;
  int pauses = 0;
  int stops = 0;
  std::vector<std::chrono::microseconds> seeks;
  std::vector<double> volumes;
  std::vector<double> rates;
  bool holdOpens = false;
  PlayerDone heldOpen;
  // Seeks are accepted without a report of the new position, as libmpv tells it only once it has
  // bytes there.
  bool seeksWaitForBytes = false;
  // Reported for every file opened, as libmpv reports a file's length once it has loaded.
  std::optional<std::chrono::microseconds> durationOfEveryFile;
};

class FakeSessionStore final : public authentication::SessionStore {
 public:
  async::Task<std::optional<authentication::AuthSession>> read() override {
    ++reads;
    co_return session;
  }
  async::Task<void> write(authentication::AuthSession value) override {
    session = std::move(value);
    co_return;
  }
  async::Task<void> clear() override {
    session.reset();
    co_return;
  }

  static authentication::AuthSession signedIn() {
    authentication::AuthSession session;
    session.userId = "u1";
    session.accessToken = "stored";
    return session;
  }

  std::optional<authentication::AuthSession> session = signedIn();
  int reads = 0;
};

// The cache and proxy: files the test declares cached; every stream open is recorded with its
// callbacks so the test can finish or break the transfer.
class FakeMediaSource final : public PlaybackMediaSource {
 public:
  struct Stream {
    std::string mediaId;
    std::string token;
    std::string url;
    bool remote = false;
    TransferDone done;
    TransferFailed failed;
  };
  struct Prefetch {
    std::string mediaId;
    std::string url;
    std::int64_t maxBytes;
  };

  async::Task<std::optional<std::string>> cachedFile(std::string userId, std::string mediaId, bool) override {
    lookups.push_back(userId + "/" + mediaId);
    auto it = cached.find(mediaId);
    if (it == cached.end()) co_return std::nullopt;
    co_return it->second;
  }
  void cancelPrefetchesExcept(std::string, std::set<std::string> keep) override { cancelKeeps.push_back(keep); }
  void releaseStreamedExcept(std::string, std::set<std::string>) override {}
  void keepOnly(std::set<std::string> keep) override { proxyKeeps.push_back(keep); }
  async::Task<std::string> openRemote(library::MediaItem item, std::string token, std::string url,
                                      TransferFailed failed) override {
    streams.push_back({item.id(), token, url, true, nullptr, failed});
    co_return "http://127.0.0.1:9/remote/" + item.id();
  }
  async::Task<std::string> open(library::MediaItem item, std::string token, std::string url, std::string,
                                TransferDone done, TransferFailed failed) override {
    streams.push_back({item.id(), token, url, false, done, failed});
    co_return "http://127.0.0.1:9/stream/" + item.id();
  }
  async::Task<void> prefetch(std::string, std::string, std::string mediaId, std::string url,
                             std::int64_t maxBytes) override {
    prefetches.push_back({mediaId, url, maxBytes});
    co_return;
  }
  async::Task<void> close() override {
    ++closes;
    co_return;
  }

  std::map<std::string, std::string> cached;
  std::vector<std::string> lookups;
  std::vector<std::set<std::string>> cancelKeeps;
  std::vector<std::set<std::string>> proxyKeeps;
  std::vector<Stream> streams;
  std::vector<Prefetch> prefetches;
  int closes = 0;
};

class FakeOfflineLibrary final : public OfflineLibrarySink {
 public:
  async::Task<void> upsert(std::string userId, library::MediaItem item) override {
    upserts.push_back(userId + "/" + item.id());
    co_return;
  }
  std::vector<std::string> upserts;
};

class RecordingTrace final : public PlaybackTrace {
 public:
  void record(const PlaybackTraceEvent& event) override { events.push_back(event); }
  void transportFailure(const std::string& operation, const std::string&) override {
    failures.push_back(operation);
  }
  int count(const std::string& name) const {
    int n = 0;
    for (const auto& e : events) n += e.event == name ? 1 : 0;
    return n;
  }
  std::vector<PlaybackTraceEvent> events;
  std::vector<std::string> failures;
};

// Focus that the test can refuse.
class FakeAudioFocus final : public SystemAudioFocus {
 public:
  void activate(std::function<void(bool)> done) override {
    ++activations;
    if (done) done(grant);
  }
  void release(std::function<void()> done) override {
    ++releases;
    if (done) done();
  }
  bool grant = true;
  int activations = 0;
  int releases = 0;
};

}  // namespace corvanta::playback::test
