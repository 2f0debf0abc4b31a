#pragma once

// A short trace of what the player did. The audio handler, the offline cache and the stream proxy
// record each step of opening and playing an item; the last 20 events stay in memory for crash reports
// and feedback, and each one is written as a "corvanta_playback {...}" line on standard output.
//
//   using namespace corvanta::diagnostics;
//   playbackDiagnostics().record(PlaybackEvent::opened, {.source = PlaybackSource::local, .video = false});
//   playbackDiagnostics().record(PlaybackEvent::failed, {.fault = classifyPlayerFailure(message)});
//   playbackDiagnostics().record(PlaybackEvent::response,
//                                {.requestId = id, .source = PlaybackSource::transfer, .status = 206});

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::diagnostics {

enum class PlaybackEvent { selected, opened, progress, retry, paused, stopped, completed, failed, response, interrupted, stalled };
enum class PlaybackSource { local, transfer, remote };
enum class PlaybackFault { decoder, output, timeout, tls, network, player, other, gone, unauthorized, throttled, storage };

std::string_view playbackEventName(PlaybackEvent event);
std::string_view playbackSourceName(PlaybackSource source);
std::string_view playbackFaultName(PlaybackFault fault);

// What the caller knows of one event; each member is written only when given (and valid).
// Members in this order, so that designated initialisers read as the table of the trace.
struct PlaybackEventFields {
  std::optional<std::int64_t> attempt{};     // clamped to 0..100
  std::optional<std::int64_t> bufferedMs{};  // clamped to 0..2147483647
  std::optional<PlaybackFault> fault{};
  std::optional<std::int64_t> positionMs{};  // clamped to 0..2147483647
  std::optional<std::string> requestId{};    // kept only when 32 characters of 0-9 and a-f
  std::optional<PlaybackSource> source{};
  std::optional<std::int64_t> status{};      // kept only when 100..599
  std::optional<bool> video{};
};

class PlaybackDiagnostics {
 public:
  static constexpr std::size_t kCapacity = 20;

  void record(PlaybackEvent event, const PlaybackEventFields& fields = {});
  // Copies of the kept events as JSON object texts, oldest first.
  std::vector<std::string> snapshot() const;
  void clear() { ring_.clear(); }

  // Where the log lines go (standard output unless replaced; null restores it). For tests.
  static void setLineSinkForTesting(std::function<void(const std::string&)> sink);

 private:
  std::deque<std::string> ring_;
};

// The process-wide trace; main loop only.
PlaybackDiagnostics& playbackDiagnostics();

// 32 lower-case hexadecimal characters from 16 secure random bytes: the id media transfers send.
std::string newPlaybackRequestId();

// The kind of failure a player error message names.
PlaybackFault classifyPlayerFailure(std::string_view message);

}  // namespace corvanta::diagnostics
