#pragma once

// The JSON form in which every local store writes media records (the saved queue, the offline
// library, the playlist cache, the Home snapshots): one object of 24 camel-case keys, always all
// present and in a fixed order, absent values written as null. The record side lives in
// MediaItem::fromJson / writeJson; this adds the list form the stores share.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "features/library/domain/media_item.h"

namespace corvanta::json {
class JsonValue;
}

namespace corvanta::library {

struct MediaItemJson {
  static nlohmann::ordered_json toJson(const MediaItem& item);
  // Throws json::JsonFormatError on a missing required key or a wrongly typed value.
  static MediaItem fromJson(const json::JsonObject& object);

  // A compact JSON array of the records, in order.
  static std::string encodeList(const std::vector<MediaItem>& items);
  // The elements of an array that are objects, each through fromJson, in order; elements of other
  // types are skipped, and anything but an array gives an empty list. A record that fails its read
  // fails the whole list (json::JsonFormatError).
  static std::vector<MediaItem> readList(const json::JsonValue& root);
};

}  // namespace corvanta::library
