/*
 * Connects the audio handler with the desktop over a method channel, in both directions. Outward,
 * the subscriptions made in initialize keep the latest item, state and volume, and a change to one
 * of them sends a whole new map built by mprisPayload. Inward, handleSystemCommand puts each
 * command on a serial chain, where runCommand passes it to the handler, the player or the tray
 * callbacks, and the runner is answered when it ends. Sending state needs both a bound handler and
 * an attached channel; without either, publishing does nothing.
 */
#include "features/playback/application/media_bridge.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/async/awaiters.h"
#include "engine/method_channel.h"
#include "features/playback/data/corvanta_audio_handler.h"

namespace corvanta::playback {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

double clampUnit(double v) {
  if (!(v >= 0.0)) return 0.0;  // also NaN
  return std::min(v, 1.0);
}

// A number the runner sent (its volume steps are integers); none for anything else.
std::optional<double> numberOf(const EncodableValue& v) {
  if (const auto* d = v.getIf<double>()) {
    // A NaN step would pass through std::clamp unchanged and reach the player, and a NaN level
    // would become 0 and mute it.
    if (std::isnan(*d)) return std::nullopt;
    return *d;
  }
  if (const auto* i = v.getIf<int64_t>()) return static_cast<double>(*i);
  return std::nullopt;
}

}  // namespace

std::function<ControlsReading()> SystemControlsBinding::reading() const {
  // The callbacks are copied into the lambda, so it stays usable after the binding is gone. A
  // callback that was not set reads as false.
  return [shuffle = shuffle, isFavorite = isFavorite] {
    return ControlsReading{.favourite = isFavorite && isFavorite(), .shuffle = shuffle && shuffle()};
  };
}

const char* loopStatusName(PlaybackRepeatMode mode) {
  switch (mode) {
    case PlaybackRepeatMode::all:
      return "Playlist";
    case PlaybackRepeatMode::one:
      return "Track";
    case PlaybackRepeatMode::off:
      break;
  }
  return "None";
}

// The match is exact and case-sensitive. With none, runCommand leaves the repeat mode alone
// instead of switching it off.
std::optional<PlaybackRepeatMode> parseLoopStatus(const std::string& text) {
  if (text == "None") return PlaybackRepeatMode::off;
  if (text == "Playlist") return PlaybackRepeatMode::all;
  if (text == "Track") return PlaybackRepeatMode::one;
  return std::nullopt;
}

bool mprisPlaying(const SystemPlaybackState& state) { return state.playing && state.speed > 0.0; }

EncodableValue mprisPayload(bool canGoNext, bool canGoPrevious, const std::optional<SystemMediaItem>& item,
                            std::int64_t seekRevision, const SystemPlaybackState& state, const TrayBinding* tray,
                            double volume) {
  // An item of unknown length and no item at all both send 0; three seconds are sent as 3000000.
  const std::int64_t durationMicros =
      item && item->duration ? std::chrono::duration_cast<std::chrono::microseconds>(*item->duration).count() : 0;
  // Without an item the texts are empty, and "hasMedia" tells that case from an item with an empty
  // title.
  EncodableMap map{
      {"title", item ? item->title : std::string()},
      {"mediaId", item ? item->id : std::string()},
      {"artist", item && item->artist ? *item->artist : std::string()},
      {"album", item ? item->album : std::string()},
      {"hasMedia", item.has_value()},
      {"playing", mprisPlaying(state)},
      {"positionMicros", static_cast<int64_t>(state.updatePosition.count())},
      {"durationMicros", durationMicros},
      {"volume", clampUnit(volume)},
      {"seekRevision", seekRevision},
      {"artUrl", item && item->artworkUri ? *item->artworkUri : std::string()},
      {"canGoNext", canGoNext},
      {"canGoPrevious", canGoPrevious},
      {"isFavorite", tray && tray->isFavorite ? tray->isFavorite() : false},
      {"shuffle", tray && tray->shuffle ? tray->shuffle() : false},
      {"loopStatus", loopStatusName(tray && tray->repeat ? tray->repeat() : PlaybackRepeatMode::off)},
  };
  if (tray) {
    EncodableMap labels;
    for (const auto& [key, text] : tray->labels) labels.emplace_back(key, text);
    map.emplace_back("trayLabels", std::move(labels));
  }
  return map;
}

LinuxMprisBridge& LinuxMprisBridge::instance() {
  // Lives to the end of the process, like the handler it binds.
  static auto* bridge = new LinuxMprisBridge();
  return *bridge;
}

LinuxMprisBridge::LinuxMprisBridge() = default;

LinuxMprisBridge::~LinuxMprisBridge() { dispose(); }

void LinuxMprisBridge::attachMessenger(engine::BinaryMessenger* messenger) {
  // Read before the channel is replaced: a handler bound earlier must have its command listener
  // set on the new channel, as the old one took its own with it.
  const bool wasBound = handler_ != nullptr;
  channel_.reset();
  if (!messenger) return;
  channel_ = std::make_unique<engine::MethodChannel>(*messenger, kMediaBridgeChannel);
  if (wasBound) listenForCommands();
}

void LinuxMprisBridge::listenForCommands() {
  if (!channel_) return;
  channel_->setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
    handleSystemCommand(call, std::move(r));
  });
}

async::Task<void> LinuxMprisBridge::initialize(CorvantaAudioHandler& handler, SystemMediaSession& session) {
  // Binding the same handler again would double its subscriptions. A different handler first goes
  // through dispose, so the old one's events stop.
  if (handler_ == &handler) co_return;
  dispose();
  handler_ = &handler;
  auto player = handler.player().player;
  // The player counts volume from 0 to 100, the bridge from 0 to 1, so 80 becomes 0.8. It is read
  // here so that the first map carries the real level and not the initial 1.0.
  volume_ = clampUnit(player->state().volume / 100.0);
  subscriptions_.push_back(player->streams.volume.listen([this](const double& reported) {
    volume_ = clampUnit(reported / 100.0);
    publishState();
  }));
  // Commands are accepted before the first state is sent, since that send waits for the runner's
  // answer.
  listenForCommands();
  // Both follow the session from its current value on; the first state is sent once, below.
  lastItem_ = session.item();
  subscriptions_.push_back(session.itemChanges.listen([this](const std::optional<SystemMediaItem>& item) {
    lastItem_ = item;
    publishState();
  }));
  lastState_ = session.state();
  subscriptions_.push_back(session.stateChanges.listen([this](const SystemPlaybackState& state) {
    lastState_ = state;
    publishState();
  }));
  co_await publishStateAndWait();
}

void LinuxMprisBridge::dispose() {
  // Dropping the subscriptions ends the callbacks into this object. The channel and the tray
  // binding stay, so a later initialize can use them again, and commands still queued find no
  // handler and end quietly.
  subscriptions_.clear();
  handler_ = nullptr;
  if (channel_) channel_->setMethodCallHandler({});
}

void LinuxMprisBridge::bindTray(std::shared_ptr<const TrayBinding> binding) {
  tray_ = std::move(binding);
  publishState();
}

void LinuxMprisBridge::unbindTray(const std::shared_ptr<const TrayBinding>& binding) {
  // Compares pointers, not contents: a frame that goes away late cannot remove the binding a newer
  // frame has put in its place.
  if (tray_ == binding) tray_.reset();
}

void LinuxMprisBridge::refreshTray() { publishState(); }

EncodableValue LinuxMprisBridge::payload() const {
  // Needs a bound handler, which both publishing methods check first. One reading serves both
  // questions, so next and previous describe the same moment.
  const HandlerReading reading = handler_->reading();
  return mprisPayload(canGoNext(reading), canGoPrevious(reading), lastItem_, handler_->seekRevision(), lastState_,
                      tray_.get(), volume_);
}

void LinuxMprisBridge::publishState() {
  if (!handler_ || !channel_) return;
  // A failed call is not repeated: the next change sends a complete map again.
  channel_->invokeMethod("updateState", payload());
}

async::Task<void> LinuxMprisBridge::publishStateAndWait() {
  if (!handler_ || !channel_) co_return;
  auto map = payload();
  std::exception_ptr failure;
  try {
    co_await invoke("updateState", std::move(map));
  } catch (const MediaBridgeException&) {
    // Just the runner's own error answers are absorbed; another exception still reaches the caller
    // of initialize.
    failure = std::current_exception();
  }
  // Not handled here either: the next change sends the whole state again.
  if (failure) g_debug("The runner refused the first media state");
}

async::Task<void> LinuxMprisBridge::invoke(std::string method, EncodableValue arguments) {
  if (!channel_) co_return;
  engine::MethodChannel* channel = channel_.get();
  // The references point at the parameters, which are held by value in this coroutine's frame and
  // so stay valid while it waits.
  auto start = [channel, &method, &arguments](async::Completion<engine::MethodResponse> done) {
    channel->invokeMethod(method, std::move(arguments),
                          [done](const engine::MethodResponse& response) { done.resolve(response); });
  };
  engine::MethodResponse response = co_await async::fromCallback<engine::MethodResponse>(start);
  // A runner that does not handle the channel answers "not implemented": nothing to do.
  if (response.kind == engine::MethodResponse::Kind::error)
    throw MediaBridgeException(response.code, response.message.value_or(""));
}

async::Task<void> LinuxMprisBridge::setKeepInTray(bool keep) { return invoke("setKeepInTray", keep); }

void LinuxMprisBridge::handleSystemCommand(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
  // The completion callback below holds the result by value; a unique_ptr there would make the
  // lambda impossible to copy.
  std::shared_ptr<engine::MethodResult> answer(std::move(result));
  if (!handler_) {
    // With nothing bound there is nothing to do, yet the runner still needs an answer to its call.
    answer->success();
    return;
  }
  // The method name and arguments are taken by value, because the command can outlive `call`.
  auto work = runCommand(this, call.method, call.arguments);
  async::spawn(scope_, commands_.run(std::move(work)), [answer](async::Outcome<void> outcome) {
    if (!outcome.error) {
      answer->success();
      return;
    }
    // Stays in place when what was thrown does not derive from std::exception.
    std::string message = "unknown error";
    try {
      std::rethrow_exception(outcome.error);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    answer->error("command_failed", message);
  });
}

// Static, with the bridge passed in as a pointer. A missing callback, an argument of the wrong
// type or an unknown method has no effect and ends normally, so the runner is told success.
async::Task<void> LinuxMprisBridge::runCommand(LinuxMprisBridge* self, std::string method, EncodableValue argument) {
  // The handler may have been let go while the command waited its turn.
  CorvantaAudioHandler* handler = self->handler_;
  if (!handler) co_return;
  const TrayBinding* tray = self->tray_.get();
  auto keepTray = self->tray_;  // the binding lives until its action has ended

  if (method == "play") {
    co_await handler->play();
  } else if (method == "pause") {
    co_await handler->pause();
  } else if (method == "playPause") {
    // What the desktop was told decides, also while the item failed, waits out a throttle or is
    // still loading (shown as not playing, so the command asks to play, as the app's own does).
    if (mprisPlaying(self->lastState_)) {
      co_await handler->pause();
    } else {
      co_await handler->play();
    }
  } else if (method == "next") {
    co_await handler->skipToNext();
  } else if (method == "previous") {
    co_await handler->skipToPrevious();
  } else if (method == "stop") {
    co_await handler->stop();
  } else if (method == "seek") {
    if (const auto* micros = argument.getIf<int64_t>()) {
      // The runner sends microseconds: 90000000 seeks to 90 s.
      const std::chrono::microseconds position(*micros);
      co_await handler->seek(position);
    }
  } else if (method == "setVolume") {
    // A level from 0 to 1, limited first and then scaled for the player: 0.5 sets 50, and 1.7 sets
    // 100.
    if (auto level = numberOf(argument)) co_await self->setPlayerVolume(clampUnit(*level) * 100.0);
  } else if (method == "adjustVolume") {
    if (auto step = numberOf(argument)) {
      // The step is in the player's own units and is added to its current volume, not to volume_,
      // which follows through a subscription. At 95, a step of 10 ends at 100.
      const double now = handler->player().player->state().volume;
      co_await self->setPlayerVolume(std::clamp(now + *step, 0.0, 100.0));
    }
  } else if (method == "toggleFavorite") {
    if (tray && tray->toggleFavorite) co_await tray->toggleFavorite();
  } else if (method == "setShuffle") {
    const bool* on = argument.getIf<bool>();
    if (tray && tray->setShuffle && on) co_await tray->setShuffle(*on);
  } else if (method == "setLoopStatus") {
    const auto* text = argument.getIf<std::string>();
    auto mode = text ? parseLoopStatus(*text) : std::nullopt;
    if (tray && tray->setRepeat && mode) co_await tray->setRepeat(*mode);
  } else if (method == "raise") {
    // Sent without waiting for an answer. The channel is checked again because it may have been
    // detached while the command was queued.
    if (self->channel_) self->channel_->invokeMethod("raiseWindow");
  } else if (method == "quit") {
    if (self->channel_) self->channel_->invokeMethod("quitApplication");
  }
}

async::Task<void> LinuxMprisBridge::setPlayerVolume(double volume) {
  // Needs a bound handler, as runCommand has checked. The player is fetched before the wait, so
  // nothing after it reads handler_, which dispose may have cleared.
  auto player = handler_->player().player;
  auto start = [player, volume](async::Completion<std::optional<std::string>> done) {
    player->setVolume(volume, [done](std::optional<std::string> error) { done.resolve(std::move(error)); });
  };
  auto refused = co_await async::fromCallback<std::optional<std::string>>(start);
  // A text from the player means it refused. Thrown here, it reaches the runner as
  // "command_failed" through handleSystemCommand.
  if (refused) throw PlayerCommandError(*refused);
}

}  // namespace corvanta::playback
