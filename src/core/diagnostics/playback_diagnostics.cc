/*
 * Turns playback events into JSON, keeps the latest in a ring for snapshot and writes each one as
 * a log line. record does both from one object: the ring gets the event alone, the line also gets
 * the build and commit. The other functions supply its inputs, namely the names of the
 * enumerators, request ids in the form record accepts, and a fault kind drawn from a player's
 * message.
 */
#include "core/diagnostics/playback_diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/async/clock.h"
#include "core/config/build_constants.h"
#include "core/time/date_time.h"
#include "core/time/secure_random.h"

namespace corvanta::diagnostics {
namespace {

using Json = nlohmann::ordered_json;

// These three tables are indexed by the enumerator's value, so they must keep the order of the
// enums in the header; a new enumerator needs its name at the same position.
constexpr std::string_view kEventNames[] = {"selected", "opened", "progress", "retry", "paused", "stopped",
                                            "completed", "failed", "response", "interrupted", "stalled"};
constexpr std::string_view kSourceNames[] = {"local", "transfer", "remote"};
constexpr std::string_view kFaultNames[] = {"decoder", "output", "timeout", "tls", "network", "player",
                                            "other", "gone", "unauthorized", "throttled", "storage"};

std::function<void(const std::string&)>& sink() {
  static auto* s = new std::function<void(const std::string&)>();
  return *s;
}

bool isRequestId(const std::string& id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Changes A to Z alone, so the result does not depend on the locale.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Reads the async module's current clock rather than the system clock directly, and cuts the time
// to whole microseconds.
std::string nowIso() {
  auto now = std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now());
  return time::toIso8601String(time::DateTime::utc(time::Instant(now.time_since_epoch())));
}

}  // namespace

std::string_view playbackEventName(PlaybackEvent event) { return kEventNames[static_cast<int>(event)]; }
std::string_view playbackSourceName(PlaybackSource source) { return kSourceNames[static_cast<int>(source)]; }
std::string_view playbackFaultName(PlaybackFault fault) { return kFaultNames[static_cast<int>(fault)]; }

void PlaybackDiagnostics::record(PlaybackEvent event, const PlaybackEventFields& f) {
  constexpr std::int64_t kMaxMs = 2147483647;
  Json object;
  object["at"] = nowIso();
  object["event"] = playbackEventName(event);
  if (f.source) object["source"] = playbackSourceName(*f.source);
  if (f.fault) object["fault"] = playbackFaultName(*f.fault);
  if (f.video) object["video"] = *f.video;
  // Out-of-range numbers are pulled to the nearest limit, so -5 is written as 0, whereas an
  // invalid status or request id is left out.
  if (f.positionMs) object["position_ms"] = std::clamp<std::int64_t>(*f.positionMs, 0, kMaxMs);
  if (f.bufferedMs) object["buffered_ms"] = std::clamp<std::int64_t>(*f.bufferedMs, 0, kMaxMs);
  if (f.attempt) object["attempt"] = std::clamp<std::int64_t>(*f.attempt, 0, 100);
  if (f.status && *f.status >= 100 && *f.status <= 599) object["status"] = *f.status;
  if (f.requestId && isRequestId(*f.requestId)) object["request_id"] = *f.requestId;

  // Stored before build and commit are added, so those two do not appear in snapshot. The 21st
  // event pushes out the oldest.
  ring_.push_back(object.dump());
  if (ring_.size() > kCapacity) ring_.pop_front();

  object["build"] = config::BuildConstants::buildNumber();
  object["commit"] = config::BuildConstants::commit();
  // The replace mode substitutes invalid UTF-8 in the build values; the default mode would throw.
  std::string line = "corvanta_playback " + object.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (sink()) {
    sink()(line);
  } else {
    // The newline joins the text so that one fwrite carries the whole line; a replaced sink gets
    // it without the newline.
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
}

std::vector<std::string> PlaybackDiagnostics::snapshot() const { return {ring_.begin(), ring_.end()}; }

void PlaybackDiagnostics::setLineSinkForTesting(std::function<void(const std::string&)> lineSink) {
  sink() = std::move(lineSink);
}

PlaybackDiagnostics& playbackDiagnostics() {
  static auto* diagnostics = new PlaybackDiagnostics();
  return *diagnostics;
}

std::string newPlaybackRequestId() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  // Each byte gives its high four bits first: 0x3f becomes "3", then "f".
  for (std::byte b : time::secureRandomBytes(16)) {
    auto v = std::to_integer<unsigned>(b);
    id.push_back(kDigits[v >> 4]);
    id.push_back(kDigits[v & 15]);
  }
  return id;
}

// The order of the tests decides when several words occur: "Connection timed out" is a timeout,
// not a network fault. A message with none of the words counts as player.
PlaybackFault classifyPlayerFailure(std::string_view message) {
  const std::string text = lowerAscii(message);
  auto has = [&text](std::string_view word) { return text.find(word) != std::string::npos; };
  if (has("codec") || has("decoder")) return PlaybackFault::decoder;
  if (has("output") || has("surface")) return PlaybackFault::output;
  if (has("timed out") || has("timeout")) return PlaybackFault::timeout;
  if (has("http") || has("connection") || has("network")) return PlaybackFault::network;
  return PlaybackFault::player;
}

}  // namespace corvanta::diagnostics
