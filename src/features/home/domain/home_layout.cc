/*
 * Turns the Home layout between JSON and HomeLayout, and answers questions about its shelves. A
 * body passes through parseHomeLayout, which builds each entry with readShelf;
 * encodeHomeLayoutSave writes a list of shelves back for a save. Kind, base key and group id are
 * not stored but worked out from the shelf's key on each call, so changing the key changes them
 * all.
 */
#include "features/home/domain/home_layout.h"

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"

namespace corvanta::home {

namespace {

bool endsWithVideo(std::string_view key) {
  // The length test must come first: on a shorter key the subtraction would wrap around and substr
  // would throw.
  return key.size() >= kVideoSuffix.size() && key.substr(key.size() - kVideoSuffix.size()) == kVideoSuffix;
}

HomeShelf readShelf(const json::JsonValue& value) {
  json::JsonObject object = value.asObject();
  HomeShelf shelf;
  shelf.key = object.requiredString("key");
  shelf.enabled = object.requiredBool("enabled");
  shelf.position = object.requiredTruncatedInt("position");
  // A shelf without this array keeps an empty list; the three fields above are required.
  if (auto ids = object.optionalArray("playlist_ids")) shelf.playlistIds = ids->strings();
  return shelf;
}

}  // namespace

std::string_view HomeShelf::baseKey() const {
  std::string_view whole(key);
  // The view points into this shelf's own key, so it must not outlive the shelf or a change to the
  // key.
  return endsWithVideo(whole) ? whole.substr(0, whole.size() - kVideoSuffix.size()) : whole;
}

library::MediaKind HomeShelf::kind() const {
  return endsWithVideo(key) ? library::MediaKind::video : library::MediaKind::audio;
}

bool HomeShelf::isPersonal() const { return std::string_view(key).starts_with(kPersonalPrefix); }

std::optional<std::string> HomeShelf::groupId() const {
  if (!isPersonal()) return std::nullopt;
  // Going through baseKey drops the video suffix first: "custom:42:video" gives "42", the same
  // group as "custom:42".
  return std::string(baseKey().substr(kPersonalPrefix.size()));
}

std::vector<HomeShelf> HomeLayout::enabled() const {
  std::vector<HomeShelf> out;
  for (const auto& shelf : shelves) {
    if (shelf.enabled) out.push_back(shelf);
  }
  return out;
}

std::int64_t HomeLayout::enabledCount() const {
  std::int64_t count = 0;
  for (const auto& shelf : shelves) count += shelf.enabled ? 1 : 0;
  return count;
}

std::vector<std::string> HomeLayout::playlistIdsFor(std::string_view key) const {
  std::vector<std::string> out;
  for (const auto& shelf : shelves) {
    // Whole keys are compared, so a shelf and its video variant stay apart. Ids that occur twice
    // are kept twice.
    if (shelf.key == key) out.insert(out.end(), shelf.playlistIds.begin(), shelf.playlistIds.end());
  }
  return out;
}

HomeLayout parseHomeLayout(std::string_view body) {
  json::JsonDocument document = json::JsonDocument::parse(body);
  json::JsonObject root = document.root().asObject();
  HomeLayout layout;
  for (const json::JsonValue& shelf : root.requiredArray("shelves")) layout.shelves.push_back(readShelf(shelf));
  layout.maxEnabled = root.requiredTruncatedInt("max_enabled");
  // Without a version the layout keeps kNoVersion.
  if (auto version = root.optionalString("version")) layout.version = std::move(*version);
  // An absent list stays nullopt, which differs from a list that is present but empty.
  if (auto chats = root.optionalArray("discovery_chat_ids")) layout.discoveryChatIds = chats->ints();
  return layout;
}

std::string encodeHomeLayoutSave(const std::vector<HomeShelf>& shelves, std::string_view version,
                                 const std::optional<std::vector<std::int64_t>>& discoveryChatIds) {
  json::JsonTextWriter writer;
  writer.beginObject();
  writer.field("version", version);
  // An empty list is still written; only nullopt leaves the field out.
  if (discoveryChatIds) writer.field("discovery_chat_ids", *discoveryChatIds);
  writer.key("shelves");
  writer.beginArray();
  // Position is not written, so callers must pass the shelves already in their new order.
  for (const auto& shelf : shelves) {
    writer.beginObject();
    writer.field("key", shelf.key);
    writer.field("enabled", shelf.enabled);
    writer.field("playlist_ids", shelf.playlistIds);
    writer.endObject();
  }
  writer.endArray();
  writer.endObject();
  return writer.take();
}

}  // namespace corvanta::home
