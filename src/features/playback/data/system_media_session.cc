/*
 * Shapes the handler's state into records for the system session and the playback panel, and holds
 * the process-wide session and handler. A publication starts from a HandlerReading, is turned into
 * a complete record by the free functions, and reaches listeners through the session's broadcasts
 * and the panel through its channel. SystemMediaPublisher keeps the last published item so that
 * later state changes can rebuild the whole panel snapshot. Around the start, expectAudioService
 * opens a waiting period that audioServiceSettled closes, releasing the queued actions and then
 * the waiting coroutines.
 */
#include "features/playback/data/system_media_session.h"

#include <glib.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "core/async/waiter_list.h"
#include "core/config/build_constants.h"
#include "engine/method_channel.h"

namespace corvanta::playback {

SystemMediaItem systemMediaItem(const MediaItemFacts& item, std::optional<std::string> artworkUri) {
  SystemMediaItem out;
  out.id = item.mediaId;
  out.title = item.title;
  // The source's title stands in for a missing album, whereas an empty artist is left unset rather
  // than published as an empty string.
  out.album = item.album.empty() ? item.sourceTitle : item.album;
  if (!item.artist.empty()) out.artist = item.artist;
  if (item.durationSeconds) out.duration = std::chrono::seconds(*item.durationSeconds);
  out.artworkUri = std::move(artworkUri);
  return out;
}

bool canGoNext(const HandlerReading& h) {
  if (h.queueIndex < 0 || h.queueLength == 0) return false;
  // At index 2 of 3 the first test fails (3 < 3), and only repeat all allows wrapping to the
  // start. A single item has no next even then, and repeat one does not wrap.
  return h.queueIndex + 1 < h.queueLength || (h.repeatMode == SystemRepeatMode::all && h.queueLength >= 2);
}

bool canGoPrevious(const HandlerReading& h) {
  // Tested before the queue, so past four seconds the answer is yes even on the first item. At
  // exactly four seconds the queue decides.
  if (h.position > std::chrono::microseconds(4'000'000)) return true;
  if (h.queueIndex < 0 || h.queueLength == 0) return false;
  return h.queueIndex >= 1 || (h.repeatMode == SystemRepeatMode::all && h.queueLength >= 2);
}

SystemPlaybackState systemPlaybackState(const HandlerReading& h, const PlaybackControlLabels& labels) {
  SystemPlaybackState state;
  const bool current = h.hasCurrent();
  // This is the wish to play, not sound coming out: an item still opening or buffering counts as
  // playing and gets the pause control. A failure or a throttled service turns it off.
  state.playing = current && h.wantsPlay && !h.failed && !h.throttled;
  const bool waiting = state.playing && (h.buffering || h.opening || !h.playerPlaying);

  using Kind = MediaControl::Kind;
  if (current) {
    if (canGoPrevious(h)) state.controls.push_back({Kind::previous, labels.previous, "", ""});
    if (state.playing) {
      state.controls.push_back({Kind::pause, labels.pause, "", ""});
    } else {
      state.controls.push_back({Kind::play, labels.play, "", ""});
    }
    if (canGoNext(h)) state.controls.push_back({Kind::next, labels.next, "", ""});
    if (h.controls) {
      if (h.controls->favourite) {
        state.controls.push_back({Kind::custom, labels.removeFavourite, "drawable/ic_favorite", "favorite"});
      } else {
        // Both variants carry the same action name; only the label and the icon tell the two
        // states apart.
        state.controls.push_back({Kind::custom, labels.addFavourite, "drawable/ic_favorite_border", "favorite"});
      }
    }
    if (h.currentHasDuration) state.systemActions.insert(SystemAction::seek);
  }
  // These two depend on the binding alone, so they are offered even without a current item.
  if (h.controls) {
    state.systemActions.insert(SystemAction::setShuffleMode);
    state.systemActions.insert(SystemAction::setRepeatMode);
  }
  // The indices point into controls, so this must run after the list is complete. Previous, pause,
  // next and favourite give 0, 1, 2; without previous, pause and next give 0, 1.
  for (size_t i = 0; i < state.controls.size(); ++i) {
    if (state.controls[i].kind != Kind::custom) state.compactActionIndices.push_back(static_cast<int>(i));
  }
  state.shuffleMode = h.controls && h.controls->shuffle ? SystemShuffleMode::all : SystemShuffleMode::none;
  state.repeatMode = h.repeatMode;
  // Loading and buffering are never published as such: speed 0 says the position stands still.
  state.processingState = current ? SystemProcessingState::ready : SystemProcessingState::idle;
  // Only a playing state that waits gets speed 0; a paused or failed one keeps 1 and is told apart
  // by playing being false.
  state.speed = waiting ? 0.0 : 1.0;
  state.updatePosition = h.position;
  state.bufferedPosition = h.buffered;
  if (h.queueIndex != -1) state.queueIndex = h.queueIndex;
  return state;
}

engine::EncodableValue PlaybackWidgetSnapshot::toPlatformMap() const {
  auto optional = [](const std::optional<std::string>& value) -> engine::EncodableValue {
    return value ? engine::EncodableValue(*value) : engine::EncodableValue();
  };
  engine::EncodableValue artworkPath;
  if (artworkUri) {
    // GLib returns null for anything but a valid file URI, which leaves the path null. The
    // returned string is ours to free once copied.
    if (gchar* path = g_filename_from_uri(artworkUri->c_str(), nullptr, nullptr)) {
      artworkPath = std::string(path);
      g_free(path);
    }
  }
  return engine::EncodableMap{
      {"title", optional(title)},
      {"artist", optional(artist)},
      {"artworkPath", artworkPath},
      {"playing", playing},
      {"canGoPrevious", canGoPrevious},
      {"canGoNext", canGoNext},
      {"playLabel", playLabel},
      {"pauseLabel", pauseLabel},
      {"previousLabel", previousLabel},
      {"nextLabel", nextLabel},
  };
}

PlaybackWidgetSnapshot playbackWidgetSnapshot(const std::optional<SystemMediaItem>& published,
                                              const HandlerReading& h, const PlaybackControlLabels& labels) {
  PlaybackWidgetSnapshot snapshot;
  if (published) {
    snapshot.title = published->title;
    snapshot.artist = published->artist;
    snapshot.artworkUri = published->artworkUri;
  }
  // Unlike the session's state, this ignores throttling, so the panel keeps showing play as wanted
  // while the service asks to wait. Without a published item all three flags are false, whatever
  // the queue holds.
  snapshot.playing = published.has_value() && h.wantsPlay && !h.failed;
  snapshot.canGoPrevious = published.has_value() && canGoPrevious(h);
  snapshot.canGoNext = published.has_value() && canGoNext(h);
  snapshot.playLabel = labels.play;
  snapshot.pauseLabel = labels.pause;
  snapshot.previousLabel = labels.previous;
  snapshot.nextLabel = labels.next;
  return snapshot;
}

// Leaves channel_ null, which is what makes the panel disabled and publish do nothing.
AndroidPlaybackWidget::AndroidPlaybackWidget() = default;

AndroidPlaybackWidget::AndroidPlaybackWidget(engine::BinaryMessenger& messenger)
    : channel_(std::make_unique<engine::MethodChannel>(messenger, "corvanta/playback_widget")) {}

AndroidPlaybackWidget::~AndroidPlaybackWidget() = default;

void AndroidPlaybackWidget::publish(const PlaybackWidgetSnapshot& snapshot) {
  if (!channel_) return;
  // Answers, errors and a missing native side alike change nothing here.
  channel_->invokeMethod("update", snapshot.toPlatformMap());
}

void SystemMediaSession::publishItem(std::optional<SystemMediaItem> item) {
  // Stored before the report, so a listener finds the new item in item() too. Equal values are not
  // filtered out: each publication is reported, as with the queue and the state.
  item_ = std::move(item);
  itemChanges.emit(item_);
}

void SystemMediaSession::publishQueue(std::vector<SystemMediaItem> queue) {
  queue_ = std::move(queue);
  queueChanges.emit(queue_);
}

void SystemMediaSession::publishState(SystemPlaybackState state) {
  state_ = std::move(state);
  stateChanges.emit(state_);
}

void SystemMediaPublisher::publishMediaItem(std::optional<SystemMediaItem> item, const HandlerReading& handler) {
  // Kept first, because the snapshot below and the later ones from notifySystem are built from it.
  publishedItem_ = std::move(item);
  session_.publishItem(publishedItem_);
  panel_.publish(playbackWidgetSnapshot(publishedItem_, handler, playbackControlLabels()));
}

void SystemMediaPublisher::notifySystem(const HandlerReading& handler) {
  const PlaybackControlLabels& labels = playbackControlLabels();
  session_.publishState(systemPlaybackState(handler, labels));
  panel_.publish(playbackWidgetSnapshot(publishedItem_, handler, labels));
}

namespace {

// Members are destroyed in reverse order, so the handler goes before the session it was created
// with.
struct AudioService {
  std::unique_ptr<SystemMediaSession> session;
  std::shared_ptr<AudioServiceHandler> handler;
  bool expected = false;
  std::vector<std::function<void()>> afterStart;
  // Never destroyed: a waiter left at the process's end is never resumed.
  async::WaiterList* started = new async::WaiterList();
};

AudioService& service() {
  static AudioService instance;
  return instance;
}

}  // namespace

SystemMediaSession& initializeAudioService(
    const std::string& channelName,
    const std::function<std::shared_ptr<AudioServiceHandler>(SystemMediaSession&)>& createHandler) {
  auto& s = service();
  if (s.handler) throw std::logic_error("the audio service has been started already");
  AudioServiceConfig config;
  config.notificationChannelId = std::string(config::BuildConstants::applicationId()) + ".playback";
  config.notificationChannelName = channelName;
  auto session = std::make_unique<SystemMediaSession>(std::move(config));
  // Both objects stay local until the handler exists: if createHandler throws or returns null, the
  // service is still unstarted and can be started again. Moving the unique_ptr afterwards leaves
  // the session at its address, so a reference taken by the handler stays valid.
  auto handler = createHandler(*session);
  if (!handler) throw std::logic_error("the audio service got no handler");
  s.session = std::move(session);
  s.handler = std::move(handler);
  return *s.session;
}

bool audioHandlerReady() { return service().handler != nullptr; }

AudioServiceHandler* audioHandler() { return service().handler.get(); }

SystemMediaSession* systemMediaSession() { return service().session.get(); }

void expectAudioService() { service().expected = true; }

void audioServiceSettled() {
  auto& s = service();
  if (!s.expected) return;
  // Cleared before the actions run, so one that calls whenAudioServiceStarted again runs its new
  // action at once instead of queueing it after the list was taken. A second call to this function
  // finds nothing expected and returns.
  s.expected = false;
  for (auto& action : std::exchange(s.afterStart, {})) action();
  s.started->resumeAll();
}

async::Task<void> audioServiceStarted() {
  if (!service().expected) co_return;
  // A start may end without a handler, so the caller still has to check audioHandler() after the
  // wait.
  co_await service().started->wait();
}

void whenAudioServiceStarted(std::function<void()> action) {
  auto& s = service();
  if (!s.expected) {
    action();
    return;
  }
  s.afterStart.push_back(std::move(action));
}

void resetAudioServiceForTests() {
  auto& s = service();
  s.expected = false;
  // Queued actions are dropped without running, while waiting coroutines are resumed so that they
  // do not hang.
  s.afterStart.clear();
  s.started->resumeAll();
  // The handler goes first, as it may still refer to the session.
  s.handler.reset();
  s.session.reset();
}

}  // namespace corvanta::playback
