#pragma once

// One media kind's queue as the saved queue file holds it: the reader of that object. The file
// outlives versions and crashes, so anything it does not hold in the written form is refused.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json_reader.h"
#include "features/library/domain/media_item.h"

namespace corvanta::playback {

struct StoredQueue {
  std::vector<library::MediaItem> items;
  int index = 0;
  std::chrono::microseconds position{0};
  std::vector<std::string> sourceOrder;
  std::optional<std::string> sourceLabel;
  std::int64_t revision = 0;
  bool offlineOnly = false;
};

// Throws json::JsonFormatError for a missing or wrongly typed value, or an index outside the items.
StoredQueue readQueueObject(const json::JsonObject& o);

}  // namespace corvanta::playback
