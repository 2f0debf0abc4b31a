#include "features/playback/data/mpv_player.h"

#include <glib.h>
#include <mpv/client.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/plugin_registry.h"
#include "plugins/player_library/player_library.h"
#include "plugins/video_output/video_output.h"

namespace corvanta::playback {

namespace {

// Observed properties, told apart by their reply id. The position and the buffered position are
// read rather than observed: libmpv tells every move of them, a dozen or more a second while
// playing, and each would wake the main loop for a report that is published once a second.
enum Observed : uint64_t {
  kPause = 1,
  kDuration,
  kPausedForCache,
  kVolume,
  kSpeed,
  kTrackList,
  kDisplayWidth,
  kDisplayHeight,
  kSubText,
  kTimePos,  // observed only near the end of a file
};

struct Observation {
  Observed id;
  const char* name;
  mpv_format format;
};

constexpr Observation kObservations[] = {
    {kPause, "pause", MPV_FORMAT_FLAG},
    {kDuration, "duration", MPV_FORMAT_DOUBLE},
    {kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
    {kVolume, "volume", MPV_FORMAT_DOUBLE},
    {kSpeed, "speed", MPV_FORMAT_DOUBLE},
    {kTrackList, "track-list", MPV_FORMAT_NODE},
    {kDisplayWidth, "dwidth", MPV_FORMAT_INT64},
    {kDisplayHeight, "dheight", MPV_FORMAT_INT64},
    {kSubText, "sub-text", MPV_FORMAT_STRING},
};

// How often the position and the buffered position are read while they move: as often as the
// playback state publishes them.
constexpr guint kReadingIntervalMs = 1000;
// After playback starts or resumes they are read this often until the position first moves, so that
// the first sound is told within a tenth of a second; at most this many times.
constexpr guint kStartReadingIntervalMs = 100;
constexpr int kStartReadings = 30;
// How close to its end a file has its every move of the position told.
constexpr std::chrono::microseconds kFollowEndWithin{2'500'000};

std::chrono::microseconds fromSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(static_cast<int64_t>(std::llround(seconds * 1e6)));
}

// Numbers go to libmpv in the C form whatever the process locale says.
std::string numberText(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string secondsText(std::chrono::microseconds position) {
  return numberText(static_cast<double>(position.count()) / 1e6);
}

const mpv_node* field(const mpv_node& map, const char* key) {
  if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list) return nullptr;
  for (int i = 0; i < map.u.list->num; ++i) {
    if (std::strcmp(map.u.list->keys[i], key) == 0) return &map.u.list->values[i];
  }
  return nullptr;
}

std::string textOf(const mpv_node* node) {
  if (!node) return {};
  if (node->format == MPV_FORMAT_STRING && node->u.string) return node->u.string;
  if (node->format == MPV_FORMAT_INT64) return std::to_string(node->u.int64);
  return {};
}

PlayerTracks tracksFrom(const mpv_node& list) {
  PlayerTracks tracks;
  tracks.audioId = "no";
  tracks.subtitleId = "no";
  if (list.format != MPV_FORMAT_NODE_ARRAY || !list.u.list) return tracks;
  for (int i = 0; i < list.u.list->num; ++i) {
    const mpv_node& entry = list.u.list->values[i];
    PlayerTrack track{textOf(field(entry, "id")), textOf(field(entry, "title")), textOf(field(entry, "lang"))};
    if (track.id.empty()) continue;
    const std::string type = textOf(field(entry, "type"));
    const mpv_node* selected = field(entry, "selected");
    const bool isSelected = selected && selected->format == MPV_FORMAT_FLAG && selected->u.flag;
    if (type == "audio") {
      tracks.audio.push_back(track);
      if (isSelected) tracks.audioId = track.id;
    } else if (type == "sub") {
      tracks.subtitle.push_back(track);
      if (isSelected) tracks.subtitleId = track.id;
    } else if (type == "video") {
      tracks.video.push_back(track);
    }
  }
  return tracks;
}

}  // namespace

// Shared with libmpv's threads: only `pending` is touched there, and the weak reference is read.
struct MpvPlayer::Wakeup {
  std::atomic<bool> pending{false};
  GMainContext* context = nullptr;
  std::weak_ptr<MpvPlayer> player;
};

namespace {

struct DrainJob {
  std::weak_ptr<MpvPlayer> player;
};

struct ReadingJob {
  std::weak_ptr<MpvPlayer> player;
};

}  // namespace

std::shared_ptr<MpvPlayer> MpvPlayer::create(std::shared_ptr<plugins::LoadedPlayerLibrary> library,
                                             const MpvPlayerOptions& options, std::string* error) {
  auto fail = [&](std::string why) -> std::shared_ptr<MpvPlayer> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (!library) return fail("the playback library is not loaded");
  const plugins::MpvApi& api = library->api();
  // libmpv refuses to start under a locale whose numbers are not written the C way. The program's
  // start sets it before any thread runs; a host that did not is set here, late.
  if (const char* numeric = std::setlocale(LC_NUMERIC, nullptr); !numeric || std::strcmp(numeric, "C") != 0) {
    std::setlocale(LC_NUMERIC, "C");
  }
  mpv_handle* handle = api.create();
  if (!handle) return fail("libmpv could not create a player");
  auto setOption = [&](const char* name, const std::string& value) {
    return value.empty() || api.set_option_string(handle, name, value.c_str()) >= 0;
  };
  // libmpv ends a file in an error when its video output fails, as the render API's output does
  // without a surface. So cover art stays out of the video output (the app draws artwork itself),
  // and the video track stays off until a surface can draw it (the video output plug-in turns it
  // on and off).
  const bool rendered = options.videoOutput == "libmpv";
  if (!setOption("vo", options.videoOutput) || !setOption("ao", options.audioOutput) ||
      !setOption("audio-display", "no") || !setOption("vid", rendered ? "no" : "") ||
      // Only local paths and loopback URLs are played: no page resolver runs for them.
      !setOption("ytdl", "no")) {
    api.terminate_destroy(handle);
    return fail("libmpv refused the output settings");
  }
  // libmpv's built-in scripts (the statistics page, the console, conditional profiles, the on-screen
  // controller) have nothing to show here, as the app draws its own controls and binds no mpv keys:
  // each would start a script thread with an interpreter of its own, and the first file would wait
  // for them. Best effort: a libmpv without one of these options runs as before.
  for (const char* option : {"load-stats-overlay", "load-osd-console", "load-auto-profiles", "osc"})
    (void)api.set_option_string(handle, option, "no");
  if (int status = api.initialize(handle); status < 0) {
    std::string why = std::string("libmpv could not start: ") + api.error_string(status);
    api.terminate_destroy(handle);
    return fail(why);
  }
  std::shared_ptr<MpvPlayer> player(new MpvPlayer(std::move(library), handle));
  player->start();
  return player;
}

MpvPlayer::MpvPlayer(std::shared_ptr<plugins::LoadedPlayerLibrary> library, mpv_handle* handle)
    : library_(std::move(library)), handle_(handle), wakeup_(std::make_unique<Wakeup>()) {}

const plugins::MpvApi& MpvPlayer::api() const { return library_->api(); }

void MpvPlayer::start() {
  const auto& a = api();
  wakeup_->context = g_main_context_ref_thread_default();
  wakeup_->player = weak_from_this();
  for (const auto& o : kObservations) a.observe_property(handle_, o.id, o.name, o.format);
  // Warning and error lines explain why a file ended in an error.
  a.request_log_messages(handle_, "warn");
  a.set_wakeup_callback(
      handle_,
      [](void* data) {
        // Any libmpv thread: post one drain job unless one is waiting already.
        auto* w = static_cast<Wakeup*>(data);
        if (w->pending.exchange(true)) return;
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer job) -> gboolean {
              if (auto player = static_cast<DrainJob*>(job)->player.lock()) player->drain();
              return G_SOURCE_REMOVE;
            },
            new DrainJob{w->player}, [](gpointer job) { delete static_cast<DrainJob*>(job); });
        g_source_attach(source, w->context);
        g_source_unref(source);
      },
      wakeup_.get());
}

MpvPlayer::~MpvPlayer() {
  stopReadings();
  for (auto& weak : surfaces_) {
    if (auto surface = weak.lock()) surface->close();
  }
  const auto& a = api();
  a.set_wakeup_callback(handle_, nullptr, nullptr);
  a.terminate_destroy(handle_);
  if (wakeup_->context) g_main_context_unref(wakeup_->context);
}

void MpvPlayer::drain() {
  // Cleared first: a wake-up that comes while draining posts the next job.
  wakeup_->pending = false;
  auto self = shared_from_this();  // listeners may let the player go while it reports
  const auto& a = api();
  while (true) {
    mpv_event* event = a.wait_event(handle_, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) break;
    if (event->event_id == MPV_EVENT_START_FILE) flushError();
    dispatch(*event);
    if (self.use_count() == 1) return;  // nobody else holds it: stop reporting
  }
  if (pendingDuration_) setDuration(*std::exchange(pendingDuration_, std::nullopt), !readCut_);
  flushError();
}

void MpvPlayer::flushError() {
  if (!pendingError_) return;
  const int status = *pendingError_;
  pendingError_.reset();
  reportError(errorText(status));
}

void MpvPlayer::dispatch(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
      onProperty(event.reply_userdata, event.data);
      break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY:
      if (openRequests_.erase(event.reply_userdata)) onOpenReply(event);
      finish(event.reply_userdata, event.error);
      break;
    case MPV_EVENT_START_FILE:
      staleFile_ = !isCurrentEntry(static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id);
      if (staleFile_) break;
      fileActive_ = true;
      loading_ = true;
      starting_ = true;
      stopFollowingEnd();
      lastErrorLog_.clear();
      errorLines_ = 0;
      readCut_ = false;
      setCompleted(false);
      refreshFlags();
      break;
    case MPV_EVENT_FILE_LOADED:
      if (staleFile_) break;
      loading_ = false;
      refreshFlags();
      readTimes();
      runDeferredSeek(true);
      break;
    case MPV_EVENT_PLAYBACK_RESTART:
      // Without an audio output (none could be opened) and without a picture there is nothing to
      // play: libmpv still announces the start, then ends the file in an error. Until then the
      // file is still starting, not playing.
      if (!hasOutput()) break;
      loading_ = false;
      starting_ = false;
      refreshFlags();
      // Also after every seek: the new position is read at once, then followed closely until it moves.
      readFromStart();
      break;
    case MPV_EVENT_END_FILE:
      onFileEnded(event);
      break;
    case MPV_EVENT_LOG_MESSAGE: {
      const auto* log = static_cast<const mpv_event_log_message*>(event.data);
      std::string text = log->text ? log->text : "";
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      // libavformat's HTTP reader says so when an answer ends before its announced length; its
      // demuxer may then have estimated the length from what arrived.
      if (!staleFile_ && text.find("Stream ends prematurely") != std::string::npos) readCut_ = true;
      // The first few lines since the file started say most about why it failed.
      if (!text.empty() && errorLines_ < 3) {
        if (!lastErrorLog_.empty()) lastErrorLog_ += "; ";
        lastErrorLog_ += std::string(log->prefix ? log->prefix : "") + ": " + text;
        ++errorLines_;
      }
      break;
    }
    default:
      break;
  }
}

void MpvPlayer::onFileEnded(const mpv_event& event) {
  const auto* end = static_cast<const mpv_event_end_file*>(event.data);
  // The end of a file that a newer open replaced is no news about the new one.
  if (!isCurrentEntry(end->playlist_entry_id)) return;
  fileActive_ = false;
  pausedForCache_ = false;
  loading_ = false;
  starting_ = false;
  refreshFlags();
  stopReadings();
  runDeferredSeek(false);
  switch (end->reason) {
    case MPV_END_FILE_REASON_EOF:
      // The position stays where the item ended: the handler tells a natural end by it.
      setCompleted(true);
      break;
    case MPV_END_FILE_REASON_ERROR:
      // libmpv hands out its log lines after the queued events: the text is completed once the
      // drain has read what is there.
      pendingError_ = end->error;
      break;
    case MPV_END_FILE_REASON_STOP:
    case MPV_END_FILE_REASON_QUIT:
      setPosition(std::chrono::microseconds(0));
      pendingDuration_.reset();
      setDuration(std::chrono::microseconds(0));
      setBuffered(std::chrono::microseconds(0));
      break;
    default:
      break;
  }
}

bool MpvPlayer::isCurrentEntry(int64_t entry) const {
  // Until the newest open is answered every file belongs to an older one; libmpv versions that do
  // not name the new entry leave the answer alone to decide.
  return pendingOpens_ == 0 && (currentEntry_ == 0 || entry == currentEntry_);
}

void MpvPlayer::onOpenReply(const mpv_event& event) {
  if (pendingOpens_ > 0) --pendingOpens_;
  if (event.error >= 0) {
    const auto* reply = static_cast<const mpv_event_command*>(event.data);
    const mpv_node* entry = reply ? field(reply->result, "playlist_entry_id") : nullptr;
    currentEntry_ = entry && entry->format == MPV_FORMAT_INT64 ? entry->u.int64 : 0;
  } else if (pendingOpens_ == 0 && !fileActive_) {
    // Refused outright: no file starts for it.
    loading_ = false;
    runDeferredSeek(false);
  }
}

bool MpvPlayer::hasOutput() const {
  for (const char* name : {"current-ao", "current-vo"}) {
    char* value = nullptr;
    if (api().get_property(handle_, name, MPV_FORMAT_STRING, &value) >= 0) {
      api().free(value);
      return true;
    }
  }
  return false;
}

std::string MpvPlayer::errorText(int status) const {
  std::string text = api().error_string(status);
  if (!lastErrorLog_.empty()) text += " (" + lastErrorLog_ + ")";
  return text;
}

void MpvPlayer::onProperty(uint64_t id, const void* data) {
  const auto* property = static_cast<const mpv_event_property*>(data);
  const bool present = property->format != MPV_FORMAT_NONE && property->data;
  auto flag = [&] { return present && *static_cast<const int*>(property->data) != 0; };
  auto number = [&] { return present ? *static_cast<const double*>(property->data) : 0.0; };
  auto integer = [&] { return present ? *static_cast<const int64_t*>(property->data) : int64_t{0}; };
  switch (id) {
    case kPause: {
      const bool was = paused_;
      if (present) paused_ = flag();
      refreshFlags();
      if (paused_ != was && fileActive_) {
        if (paused_) {
          // Where it stopped; the readings stop with the position.
          readTimes();
          scheduleReadings();
        } else {
          readFromStart();
        }
      }
      break;
    }
    case kTimePos:
      // Gone when the file closes; the last position stays until the next open. A report waits in
      // libmpv's queue while a direct reading may already have taken a later position: while the end
      // is followed the position only moves on (a seek stops the following first).
      if (present && followingEnd_ && fileActive_ && !staleFile_ && pendingOpens_ == 0) {
        const auto position = fromSeconds(number());
        if (position >= state().position) setPosition(position);
      }
      break;
    case kDuration:
      if (present) pendingDuration_ = fromSeconds(number());
      break;
    case kPausedForCache:
      pausedForCache_ = flag();
      refreshFlags();
      break;
    case kVolume:
      if (present) setVolumeReading(number());
      break;
    case kSpeed:
      if (present) setRateReading(number());
      break;
    case kSubText: {
      // Plain text of the subtitle on screen; gone (or empty) between lines.
      std::string text = present ? std::string(*static_cast<char* const*>(property->data)) : std::string();
      if (text != subtitleText_) {
        subtitleText_ = text;
        subtitleText.emit(text);
      }
      break;
    }
    case kTrackList:
      if (present) setTracks(tracksFrom(*static_cast<const mpv_node*>(property->data)));
      break;
    case kDisplayWidth:
    case kDisplayHeight:
      (id == kDisplayWidth ? displayWidth_ : displayHeight_) = integer();
      if (displayWidth_ > 0 && displayHeight_ > 0) {
        setPicture(PictureSize{static_cast<int>(displayWidth_), static_cast<int>(displayHeight_)});
      } else {
        setPicture(std::nullopt);
      }
      break;
    default:
      break;
  }
}

bool MpvPlayer::readNumber(const char* name, double* value) const {
  return api().get_property(handle_, name, MPV_FORMAT_DOUBLE, value) >= 0;
}

void MpvPlayer::readTimes() {
  // Until libmpv answers the newest open, the file playing is the one it replaces.
  if (!fileActive_ || staleFile_ || pendingOpens_ > 0) return;
  // Either is missing while the file opens or closes; the last reading stays then.
  double seconds = 0;
  if (readNumber("time-pos", &seconds)) {
    const auto position = fromSeconds(seconds);
    if (startReadings_ > 0 && startPosition_ && position != *startPosition_) startReadings_ = 0;
    if (!startPosition_) startPosition_ = position;
    setPosition(position);
  }
  if (readNumber("demuxer-cache-time", &seconds)) {
    const auto buffered = fromSeconds(seconds);
    bufferedMoving_ = buffered != state().buffered;
    setBuffered(buffered);
  }
}

std::chrono::microseconds MpvPlayer::currentPosition() {
  double seconds = 0;
  if (fileActive_ && !staleFile_ && pendingOpens_ == 0 && readNumber("time-pos", &seconds)) return fromSeconds(seconds);
  return state().position;
}

void MpvPlayer::readFromStart() {
  // A seek back from the last seconds leaves them: the readings decide again.
  stopFollowingEnd();
  startPosition_.reset();
  startReadings_ = kStartReadings;
  readTimes();
  scheduleReadings();
}

void MpvPlayer::stopFollowingEnd() {
  if (!followingEnd_) return;
  followingEnd_ = false;
  api().unobserve_property(handle_, kTimePos);
}

void MpvPlayer::stopReadings() {
  if (readingSource_) {
    g_source_destroy(readingSource_);
    g_source_unref(readingSource_);
    readingSource_ = nullptr;
  }
}

void MpvPlayer::scheduleReadings() {
  stopReadings();
  // While paused the position stands still; the buffered position is followed while it grows.
  if (!fileActive_ || staleFile_ || (paused_ && !bufferedMoving_)) return;
  // In its last seconds every move of the position is followed again: the position at a natural end
  // is where the file ended, which tells it from a transfer that broke off.
  const auto& now = state();
  if (!followingEnd_ && !paused_ && now.duration > now.position && now.rate > 0 &&
      (now.duration - now.position) / now.rate < kFollowEndWithin) {
    followingEnd_ = api().observe_property(handle_, kTimePos, "time-pos", MPV_FORMAT_DOUBLE) >= 0;
  }
  // One reading at a time, each timed from the end of the last: two reports of the position are
  // never less than the interval apart.
  readingSource_ = g_timeout_source_new(startReadings_ > 0 ? kStartReadingIntervalMs : kReadingIntervalMs);
  g_source_set_callback(
      readingSource_,
      [](gpointer job) -> gboolean {
        if (auto player = static_cast<ReadingJob*>(job)->player.lock()) player->onReadingDue();
        return G_SOURCE_REMOVE;
      },
      new ReadingJob{weak_from_this()}, [](gpointer job) { delete static_cast<ReadingJob*>(job); });
  g_source_attach(readingSource_, wakeup_->context);
}

void MpvPlayer::onReadingDue() {
  auto self = shared_from_this();  // listeners may let the player go while it reports
  if (startReadings_ > 0) --startReadings_;
  readTimes();
  if (self.use_count() == 1) return;
  scheduleReadings();
}

void MpvPlayer::refreshFlags() {
  setPlaying(fileActive_ && !paused_);
  setBuffering(fileActive_ && (loading_ || starting_ || pausedForCache_));
}

uint64_t MpvPlayer::remember(PlayerDone done) {
  const uint64_t id = nextRequest_++;
  pending_.emplace(id, std::move(done));
  return id;
}

void MpvPlayer::finish(uint64_t id, int status) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  PlayerDone done = std::move(it->second);
  pending_.erase(it);
  if (!done) return;
  if (status < 0) {
    done(errorText(status));
  } else {
    done(std::nullopt);
  }
}

void MpvPlayer::failLater(PlayerDone done, int status) {
  if (!done) return;
  // Answered on a later turn, like every accepted command.
  struct Late {
    PlayerDone done;
    std::string error;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* late = static_cast<Late*>(data);
        late->done(late->error);
        return G_SOURCE_REMOVE;
      },
      new Late{std::move(done), api().error_string(status)}, [](gpointer data) { delete static_cast<Late*>(data); });
}

void MpvPlayer::command(const std::vector<std::string>& args, PlayerDone done) {
  std::vector<mpv_node> items(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    items[i].format = MPV_FORMAT_STRING;
    items[i].u.string = const_cast<char*>(args[i].c_str());
  }
  mpv_node_list list{static_cast<int>(items.size()), items.data(), nullptr};
  mpv_node node;
  node.format = MPV_FORMAT_NODE_ARRAY;
  node.u.list = &list;
  send(node, std::move(done));
}

uint64_t MpvPlayer::send(mpv_node& node, PlayerDone done) {
  const uint64_t id = remember(std::move(done));
  if (int status = api().command_node_async(handle_, id, &node); status < 0) {
    auto it = pending_.find(id);
    PlayerDone failed = std::move(it->second);
    pending_.erase(it);
    failLater(std::move(failed), status);
    return 0;
  }
  return id;
}

uint64_t MpvPlayer::namedCommand(const std::vector<std::pair<std::string, std::string>>& args, PlayerDone done) {
  std::vector<mpv_node> values(args.size());
  std::vector<char*> keys(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    keys[i] = const_cast<char*>(args[i].first.c_str());
    values[i].format = MPV_FORMAT_STRING;
    values[i].u.string = const_cast<char*>(args[i].second.c_str());
  }
  mpv_node_list list{static_cast<int>(args.size()), values.data(), keys.data()};
  mpv_node node;
  node.format = MPV_FORMAT_NODE_MAP;
  node.u.list = &list;
  return send(node, std::move(done));
}

void MpvPlayer::setProperty(const std::string& name, const std::string& value, PlayerDone done) {
  const char* text = value.c_str();
  const uint64_t id = remember(std::move(done));
  if (int status = api().set_property_async(handle_, id, name.c_str(), MPV_FORMAT_STRING, &text); status < 0) {
    auto it = pending_.find(id);
    PlayerDone failed = std::move(it->second);
    pending_.erase(it);
    failLater(std::move(failed), status);
  }
}

void MpvPlayer::setFlag(const char* name, bool value, PlayerDone done) {
  setProperty(name, value ? "yes" : "no", std::move(done));
}

void MpvPlayer::open(const std::string& location, std::optional<std::chrono::microseconds> start, PlayerDone done) {
  setCompleted(false);
  // The new file starts where it is asked to: a reopen at the last good position (recovering a
  // broken stream) is no jump back to the start for those that follow the position.
  setPosition(start && start->count() > 0 ? *start : std::chrono::microseconds(0));
  readCut_ = false;
  pendingDuration_.reset();
  setDuration(std::chrono::microseconds(0));
  setBuffered(std::chrono::microseconds(0));
  runDeferredSeek(false);
  stopReadings();
  stopFollowingEnd();
  loading_ = true;
  ++pendingOpens_;
  // Requests of one client run in order: the pause flag is clear before the file starts.
  setFlag("pause", false, {});
  // Named arguments: mpv 0.38 put a playlist index before the per-file options, so the positional
  // form differs between versions.
  std::vector<std::pair<std::string, std::string>> args{{"name", "loadfile"}, {"url", location}, {"flags", "replace"}};
  if (start && start->count() > 0) args.emplace_back("options", "start=" + secondsText(*start));
  if (const uint64_t id = namedCommand(args, std::move(done))) {
    openRequests_.insert(id);
  } else if (--pendingOpens_ == 0 && !fileActive_) {
    loading_ = false;
    runDeferredSeek(false);
  }
}

void MpvPlayer::play(PlayerDone done) { setFlag("pause", false, std::move(done)); }

void MpvPlayer::pause(PlayerDone done) { setFlag("pause", true, std::move(done)); }

void MpvPlayer::stop(PlayerDone done) { command({"stop"}, std::move(done)); }

void MpvPlayer::seek(std::chrono::microseconds position, PlayerDone done) {
  if (loading_) {
    // libmpv refuses to seek before the file is loaded; the latest wish is kept for that moment.
    if (deferredSeek_ && deferredSeek_->done) deferredSeek_->done(std::string("replaced by a later seek"));
    deferredSeek_ = DeferredSeek{position, std::move(done)};
    return;
  }
  command({"seek", secondsText(position), "absolute"}, std::move(done));
}

void MpvPlayer::runDeferredSeek(bool loaded) {
  if (!deferredSeek_) return;
  DeferredSeek seek = std::move(*deferredSeek_);
  deferredSeek_.reset();
  if (loaded) {
    command({"seek", secondsText(seek.position), "absolute"}, std::move(seek.done));
  } else if (seek.done) {
    seek.done(std::string("the file closed before it could seek"));
  }
}

void MpvPlayer::setVolume(double volume, PlayerDone done) { setProperty("volume", numberText(volume), std::move(done)); }

void MpvPlayer::setRate(double rate, PlayerDone done) { setProperty("speed", numberText(rate), std::move(done)); }

void MpvPlayer::setAudioTrack(const std::string& id, PlayerDone done) { setProperty("aid", id, std::move(done)); }

void MpvPlayer::setSubtitleTrack(const std::string& id, PlayerDone done) { setProperty("sid", id, std::move(done)); }

std::shared_ptr<plugins::VideoSurface> MpvPlayer::createVideoSurface(plugins::VideoOutput& output) {
  std::erase_if(surfaces_, [](const auto& weak) { return weak.expired(); });
  auto surface = output.createSurface(api(), handle_);
  if (surface) surfaces_.push_back(surface);
  return surface;
}

namespace {

std::shared_ptr<plugins::LoadedPlayerLibrary>& installedLibrary() {
  static std::shared_ptr<plugins::LoadedPlayerLibrary> library;
  return library;
}

}  // namespace

void installPlayerLibrary(std::shared_ptr<plugins::LoadedPlayerLibrary> library) {
  installedLibrary() = std::move(library);
}

std::shared_ptr<plugins::LoadedPlayerLibrary> installedPlayerLibrary() { return installedLibrary(); }

bool initializePlayerLibrary(engine::PluginRegistry& registry, std::string* error) {
  auto* plugin = registry.get<plugins::PlayerLibrary>(plugins::kPlayerLibraryPluginName);
  if (!plugin) {
    if (error) *error = "The playback library loader is not registered.";
    return false;
  }
  auto library = plugin->load(error);
  if (!library) return false;
  installPlayerLibrary(std::move(library));
  return true;
}

std::shared_ptr<MpvPlayer> createDefaultPlayer(std::string* error) {
  auto player = MpvPlayer::create(installedPlayerLibrary(), MpvPlayerOptions{}, error);
  if (player) configureMpv(*player);
  return player;
}

}  // namespace corvanta::playback
