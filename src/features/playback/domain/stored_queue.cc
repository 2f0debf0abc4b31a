/*
 * Builds a StoredQueue from a JSON object, checking index and position before converting them and
 * giving absent optional numbers and flags a default.
 */
#include "features/playback/domain/stored_queue.h"

#include <limits>

#include "core/json/json_format_error.h"

namespace corvanta::playback {

StoredQueue readQueueObject(const json::JsonObject& o) {
  StoredQueue q;
  for (const auto& value : o.requiredArray("items")) q.items.push_back(library::MediaItem::fromJson(value.asObject()));
  const std::int64_t index = o.requiredInt("index");
  const std::int64_t positionMs = o.optionalInt("positionMs").value_or(0);
  // The position is kept in microseconds: a larger count would overflow on the way.
  constexpr std::int64_t kLargestPositionMs = std::numeric_limits<std::int64_t>::max() / 1000;
  // The items are read first because the index is checked against their number. An empty list
  // fails for every index, so a queue that is returned has at least one item. A bad position is
  // reported under "index" too.
  if (index < 0 || index >= static_cast<std::int64_t>(q.items.size()) || positionMs < 0 ||
      positionMs > kLargestPositionMs) {
    throw json::JsonFormatError("index", "Invalid queue position");
  }
  q.index = static_cast<int>(index);
  q.position = std::chrono::milliseconds(positionMs);
  if (auto order = o.optionalArray("sourceOrder")) {
    for (const auto& id : *order) q.sourceOrder.push_back(id.asString());
  }
  q.sourceLabel = o.optionalString("sourceLabel");
  q.revision = o.optionalInt("revision").value_or(0);
  q.offlineOnly = o.optionalBool("offlineOnly").value_or(false);
  return q;
}

}  // namespace corvanta::playback
