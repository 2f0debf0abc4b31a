/*
 * Turns media records into JSON and back by handing each record to MediaItem's own read and write
 * methods, and adds the array around them for lists.
 */
#include "features/library/domain/media_item_json.h"

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"

#include <nlohmann/json.hpp>

namespace corvanta::library {

nlohmann::ordered_json MediaItemJson::toJson(const MediaItem& item) { return item.toJson(); }

MediaItem MediaItemJson::fromJson(const json::JsonObject& object) { return MediaItem::fromJson(object); }

std::string MediaItemJson::encodeList(const std::vector<MediaItem>& items) {
  json::JsonTextWriter writer;
  writer.beginArray();
  for (const auto& item : items) item.writeJson(writer);
  writer.endArray();
  return writer.take();
}

std::vector<MediaItem> MediaItemJson::readList(const json::JsonValue& root) {
  std::vector<MediaItem> items;
  if (!root.isArray()) return items;
  json::JsonArray array = root.asArray();
  // The array's length is an upper bound, since skipped elements leave the result shorter.
  items.reserve(array.size());
  for (json::JsonValue element : array) {
    if (element.isObject()) items.push_back(MediaItem::fromJson(element.asObject()));
  }
  return items;
}

}  // namespace corvanta::library
